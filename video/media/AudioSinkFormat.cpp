// Reading audio media types for the program's own sink writers, and their sample conversion.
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
