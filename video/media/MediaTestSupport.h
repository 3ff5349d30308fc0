#pragma once
// Helpers of the tests of the audio sink writers and of what writes through them (test use only):
// temporary file paths, audio media types and samples to hand a writer, a base for fake writers,
// and reading the written files back (WAV by its RIFF chunks, FLAC through libFLAC's decoder).
//
// Threads: test thread only.
#include <windows.h>

#include <FLAC/stream_decoder.h>
#include <gtest/gtest.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/Files.h"

// `prefix`, the process id and `suffix` in the temporary folder (tests run side by side).
inline std::wstring MediaTestPath(const wchar_t* prefix, const std::wstring& suffix) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + prefix + std::to_wstring(GetCurrentProcessId()) + suffix;
}

// The whole file; empty when it cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
  std::vector<unsigned char> bytes;
  if (!ReadFileToBuffer(path.c_str(), bytes)) bytes.clear();
  return bytes;
}

// Little-endian values at byte `at` (which must lie inside `bytes`).
inline uint32_t U32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}
inline uint16_t U16(const std::vector<uint8_t>& bytes, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, bytes.data() + at, 2);
  return v;
}

// The 16-bit conversion rule, written out: x 32768, clamp, round to nearest.
inline int32_t Expected16(double v) {
  return static_cast<int32_t>(std::lround(std::fmin(std::fmax(v * 32768.0, -32768.0), 32767.0)));
}

// Appends the bytes of `value` (as they lie in memory: little-endian) to `out`.
template <typename T>
void AppendBytes(std::vector<uint8_t>& out, const T& value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Appends what a WAV file of `bits` bits per sample holds for `v`: 16, the 16-bit integer of the
// conversion rule; else the float.
inline void AppendWavSample(std::vector<uint8_t>& out, double v, unsigned bits) {
  if (bits == 16) {
    AppendBytes(out, static_cast<int16_t>(Expected16(v)));
  } else {
    AppendBytes(out, static_cast<float>(v));
  }
}

// An audio media type with the given subtype, channel count, rate and bits per sample.
inline Microsoft::WRL::ComPtr<IMFMediaType> AudioType(const GUID& subtype, UINT32 channels,
                                                      UINT32 rate, UINT32 bits) {
  Microsoft::WRL::ComPtr<IMFMediaType> type;
  EXPECT_HRESULT_SUCCEEDED(MFCreateMediaType(&type));
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetGUID(MF_MT_SUBTYPE, subtype);
  type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels);
  type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
  type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, bits);
  return type;
}

// A sample of one memory buffer holding a copy of `bytes` bytes of `data` (0 bytes: an empty one).
inline Microsoft::WRL::ComPtr<IMFSample> SampleOf(const void* data, DWORD bytes) {
  Microsoft::WRL::ComPtr<IMFMediaBuffer> buffer;
  EXPECT_HRESULT_SUCCEEDED(MFCreateMemoryBuffer(bytes == 0 ? 1 : bytes, &buffer));
  BYTE* out = nullptr;
  EXPECT_HRESULT_SUCCEEDED(buffer->Lock(&out, nullptr, nullptr));
  if (bytes) std::memcpy(out, data, bytes);
  buffer->Unlock();
  buffer->SetCurrentLength(bytes);
  Microsoft::WRL::ComPtr<IMFSample> sample;
  EXPECT_HRESULT_SUCCEEDED(MFCreateSample(&sample));
  sample->AddBuffer(buffer.Get());
  return sample;
}

// A fake sink writer to derive from: the COM reference count (starting at one; the last Release
// deletes it) and E_NOTIMPL for every IMFSinkWriter operation it does not override.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FakeSinkWriter : public IMFSinkWriter {
 public:
  FakeSinkWriter() = default;
  FakeSinkWriter(const FakeSinkWriter&) = delete;
  FakeSinkWriter& operator=(const FakeSinkWriter&) = delete;
  virtual ~FakeSinkWriter() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IMFSinkWriter)) {
      *object = static_cast<IMFSinkWriter*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE AddStream(IMFMediaType*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetInputMediaType(DWORD, IMFMediaType*, IMFAttributes*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE BeginWriting() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE WriteSample(DWORD, IMFSample*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SendStreamTick(DWORD, LONGLONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PlaceMarker(DWORD, void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NotifyEndOfSegment(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Flush(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Finalize() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetServiceForStream(DWORD, REFGUID, REFIID, void**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetStatistics(DWORD, MF_SINK_WRITER_STATISTICS*) override {
    return E_NOTIMPL;
  }

 private:
  std::atomic<ULONG> refs_{1};
};
#pragma GCC diagnostic pop

// A WAV file read by its chunks: the "fmt " chunk's format, channels, rate and bits, and the data
// chunk (ok: a RIFF/WAVE file with a whole data chunk).
struct WavFile {
  bool ok = false;
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  std::vector<uint8_t> data;
};

inline WavFile ReadWav(const std::wstring& path) {
  WavFile wav;
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return wav;
  }
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = U32(bytes, at + 4);
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0) {
      wav.format = U16(bytes, at + 8);
      wav.channels = U16(bytes, at + 10);
      wav.rate = U32(bytes, at + 12);
      wav.bits = U16(bytes, at + 22);
    } else if (std::memcmp(bytes.data() + at, "data", 4) == 0 && at + 8 + size <= bytes.size()) {
      wav.data.assign(bytes.begin() + at + 8, bytes.begin() + at + 8 + size);
      wav.ok = true;
    }
    at += 8 + size + (size & 1);
  }
  return wav;
}

// A FLAC file decoded with libFLAC (MD5 checked): the stream information and the interleaved
// samples (ok: decoded to the end without an error).
struct FlacFile {
  bool ok = false;
  bool failed = false;
  unsigned channels = 0, bits = 0, rate = 0;
  uint64_t totalSamples = 0;
  std::vector<int32_t> samples;
};

inline FlacFile ReadFlac(const std::wstring& path) {
  FlacFile out;
  char utf8[MAX_PATH * 3] = {};
  WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8, sizeof(utf8), nullptr, nullptr);
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  FLAC__stream_decoder_set_md5_checking(decoder, true);
  auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                  const FLAC__int32* const buffer[], void* data) {
    auto* f = static_cast<FlacFile*>(data);
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
      for (unsigned c = 0; c < frame->header.channels; ++c) f->samples.push_back(buffer[c][i]);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  };
  auto metadata = [](const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data) {
    auto* f = static_cast<FlacFile*>(data);
    if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
      f->channels = block->data.stream_info.channels;
      f->bits = block->data.stream_info.bits_per_sample;
      f->rate = block->data.stream_info.sample_rate;
      f->totalSamples = block->data.stream_info.total_samples;
    }
  };
  auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
    static_cast<FlacFile*>(data)->failed = true;
  };
  if (FLAC__stream_decoder_init_file(decoder, utf8, write, metadata, error, &out) ==
      FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    out.ok = FLAC__stream_decoder_process_until_end_of_stream(decoder) &&
             FLAC__stream_decoder_finish(decoder) && !out.failed;
  }
  FLAC__stream_decoder_delete(decoder);
  return out;
}
