// Reading audio media types for the program's own sink writers, their sample conversion, and
// the IMFSinkWriter base they share.
#include "media/AudioSinkFormat.h"

#include <mfapi.h>
#include <mferror.h>

#include <cmath>
#include <cstring>

HRESULT ReadAudioStreamFormat(IMFMediaType* type, AudioStreamFormat& format) noexcept {
  if (type == nullptr) {
    return E_POINTER;
  }
  GUID major{};
  GUID subtype{};
  UINT32 channels = 0;
  UINT32 rate = 0;
  UINT32 bits = 0;
  if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Audio ||
      FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) ||
      FAILED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) ||
      FAILED(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) ||
      FAILED(type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits))) {
    return MF_E_INVALIDMEDIATYPE;
  }
  if (channels == 0 || channels > 0xFFFF || rate == 0 || bits == 0 || bits > 0xFFFF) {
    return MF_E_INVALIDMEDIATYPE;
  }
  AudioStreamFormat read;
  if (subtype == MFAudioFormat_PCM) {
    read.kind = AudioSampleKind::Pcm;
  } else if (subtype == MFAudioFormat_Float) {
    read.kind = AudioSampleKind::Float;
  } else if (subtype == MFAudioFormat_FLAC) {
    read.kind = AudioSampleKind::Flac;
  } else {
    return MF_E_INVALIDMEDIATYPE;
  }
  read.sampleRate = rate;
  read.channels = static_cast<uint16_t>(channels);
  read.bitsPerSample = static_cast<uint16_t>(bits);
  format = read;
  return S_OK;
}

bool CanConvertAudio(const AudioStreamFormat& input, const AudioStreamFormat& output) noexcept {
  if (input.sampleRate != output.sampleRate || input.channels != output.channels) {
    return false;
  }
  return (input.kind == AudioSampleKind::Float &&
          (input.bitsPerSample == 32 || input.bitsPerSample == 64)) ||
         (input.kind == AudioSampleKind::Pcm && input.bitsPerSample == 16);
}

HRESULT ReadAudioInputFormat(IMFMediaType* type, const AudioStreamFormat& output,
                             AudioStreamFormat& input) noexcept {
  AudioStreamFormat format;
  const HRESULT hr = ReadAudioStreamFormat(type, format);
  if (FAILED(hr)) {
    return hr;
  }
  if (!CanConvertAudio(format, output)) {
    return MF_E_INVALIDMEDIATYPE;
  }
  input = format;
  return S_OK;
}

double InputSampleAt(const uint8_t* data, const AudioStreamFormat& input, size_t index) noexcept {
  if (input.kind == AudioSampleKind::Pcm) {
    int16_t v = 0;
    std::memcpy(&v, data + index * 2, 2);
    return v / 32768.0;
  }
  if (input.bitsPerSample == 64) {
    double v = 0;
    std::memcpy(&v, data + index * 8, 8);
    return v;
  }
  float v = 0;
  std::memcpy(&v, data + index * 4, 4);
  return v;
}

int32_t SampleToInt16(double value) noexcept {
  if (std::isnan(value)) {
    return 0;
  }
  double scaled = value * 32768.0;
  if (scaled > 32767.0) {
    scaled = 32767.0;
  } else if (scaled < -32768.0) {
    scaled = -32768.0;
  }
  return static_cast<int32_t>(std::lround(scaled));
}

HRESULT STDMETHODCALLTYPE AudioSinkWriterBase::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  if (riid == __uuidof(IUnknown) || riid == __uuidof(IMFSinkWriter)) {
    *object = static_cast<IMFSinkWriter*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE AudioSinkWriterBase::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE AudioSinkWriterBase::Release() {
  const ULONG left = --refs_;
  if (left == 0) {
    delete this;
  }
  return left;
}

HRESULT STDMETHODCALLTYPE AudioSinkWriterBase::WriteSample(DWORD index, IMFSample* sample) {
  if (sample == nullptr) {
    return E_POINTER;
  }
  if (index != 0) {
    return MF_E_INVALIDSTREAMNUMBER;
  }
  IMFMediaBuffer* buffer = nullptr;
  HRESULT hr = sample->ConvertToContiguousBuffer(&buffer);
  if (FAILED(hr)) {
    return hr;
  }
  BYTE* bytes = nullptr;
  DWORD length = 0;
  hr = buffer->Lock(&bytes, nullptr, &length);
  if (SUCCEEDED(hr)) {
    hr = WriteSampleBytes(bytes, length);
    buffer->Unlock();
  }
  buffer->Release();
  return hr;
}

HRESULT STDMETHODCALLTYPE AudioSinkWriterBase::SendStreamTick(DWORD, LONGLONG) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE AudioSinkWriterBase::PlaceMarker(DWORD, void*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE AudioSinkWriterBase::NotifyEndOfSegment(DWORD) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE AudioSinkWriterBase::Flush(DWORD index) {
  return index == 0 || index == MF_SINK_WRITER_ALL_STREAMS ? S_OK : MF_E_INVALIDSTREAMNUMBER;
}

HRESULT STDMETHODCALLTYPE AudioSinkWriterBase::GetServiceForStream(DWORD, REFGUID, REFIID,
                                                                   void** object) {
  if (object != nullptr) {
    *object = nullptr;
  }
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE AudioSinkWriterBase::GetStatistics(DWORD, MF_SINK_WRITER_STATISTICS*) {
  return E_NOTIMPL;
}
