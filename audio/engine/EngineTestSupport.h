#pragma once
// Fixtures of the engine tests: 32-bit float WAV files of known content written to the temporary
// folder (constant value, or a staircase whose value tells the frame it came from), read back
// through Media Foundation, and a small offline scene (window, scene, one track, one file part)
// that refers to such a file. The scene builders are the model's (SceneTestSupport.h); this file
// only adds the file payload and the reader.
//
// Staircase values are frame / 65536 (channel 0) and its negation (channel 1): exact in float for
// every frame below 2^24, so a test can tell from any sample which frame it is.
//
// Threads: test thread only. Media Foundation must be started (MediaFoundationScope) before a
// reader is opened.
#include <windows.h>

#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/CHANNEL.h"
#include "model/SceneTestSupport.h"
#include "model/VIDEODATA.h"

// COM (multi-threaded) and Media Foundation for the lifetime of the object.
struct MediaFoundationScope {
  MediaFoundationScope() {
    com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    started = MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET);
  }
  ~MediaFoundationScope() {
    if (SUCCEEDED(started)) MFShutdown();
    if (SUCCEEDED(com)) CoUninitialize();
  }
  MediaFoundationScope(const MediaFoundationScope&) = delete;
  MediaFoundationScope& operator=(const MediaFoundationScope&) = delete;
  HRESULT com = E_FAIL;
  HRESULT started = E_FAIL;
};

// The value of the staircase test signal at `frame` on `channel` (channel 1 is negated; further
// channels repeat the first two).
inline float StaircaseValue(uint64_t frame, uint32_t channel) {
  const float v = static_cast<float>(frame) * (1.0f / 65536.0f);
  return (channel % 2) ? -v : v;
}

// A file in the temporary folder with a name of its own; deleted when the object goes.
class TempWavFile {
 public:
  TempWavFile() {
    static std::atomic<uint32_t> counter{0};
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    path = std::wstring(folder) + L"orbelle-engine-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter.fetch_add(1)) + L".wav";
  }
  ~TempWavFile() { DeleteFileW(path.c_str()); }
  TempWavFile(const TempWavFile&) = delete;
  TempWavFile& operator=(const TempWavFile&) = delete;
  std::wstring path;
};

// Writes a 32-bit float WAV (format tag 3; the extensible form above two channels) of `frames` frames and `channels` channels at `rate`,
// sample (frame, channel) = value(frame, channel). False when the file cannot be written.
inline bool WriteFloatWav(const std::wstring& path, uint32_t rate, uint16_t channels, uint64_t frames,
                          const std::function<float(uint64_t, uint32_t)>& value) {
  std::vector<float> data(static_cast<size_t>(frames) * channels);
  for (uint64_t f = 0; f < frames; ++f)
    for (uint32_t c = 0; c < channels; ++c) data[static_cast<size_t>(f) * channels + c] = value(f, c);
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (!file) return false;
  // More than two channels need the extensible form with a channel mask, or decoders refuse them.
  const bool extensible = channels > 2;
  const uint32_t bytes = static_cast<uint32_t>(data.size() * sizeof(float));
  const uint16_t blockAlign = static_cast<uint16_t>(channels * 4);
  const uint32_t fmtSize = extensible ? 40 : 16;
  std::vector<uint8_t> header;
  auto put = [&header](const void* p, size_t n) {
    header.insert(header.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  auto put16 = [&put](uint16_t v) { put(&v, 2); };
  auto put32 = [&put](uint32_t v) { put(&v, 4); };
  put("RIFF", 4);
  put32(4 + 8 + fmtSize + 8 + bytes);
  put("WAVEfmt ", 8);
  put32(fmtSize);
  put16(extensible ? 0xFFFE : 3);
  put16(channels);
  put32(rate);
  put32(rate * blockAlign);
  put16(blockAlign);
  put16(32);
  if (extensible) {
    put16(22);
    put16(32);
    put32((1u << channels) - 1);
    // The IEEE float subformat {00000003-0000-0010-8000-00AA00389B71}.
    const uint8_t subformat[16] = {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
    put(subformat, 16);
  }
  put("data", 4);
  put32(bytes);
  bool ok = fwrite(header.data(), header.size(), 1, file) == 1;
  if (bytes) ok = ok && fwrite(data.data(), bytes, 1, file) == 1;
  return fclose(file) == 0 && ok;
}

inline bool WriteConstantWav(const std::wstring& path, uint32_t rate, uint16_t channels, uint64_t frames,
                             float value) {
  return WriteFloatWav(path, rate, channels, frames, [value](uint64_t, uint32_t) { return value; });
}

inline bool WriteStaircaseWav(const std::wstring& path, uint32_t rate, uint16_t channels, uint64_t frames) {
  return WriteFloatWav(path, rate, channels, frames, StaircaseValue);
}

// Opens `path` as the audio reader of `file`: the first audio stream only, decoded to 32-bit
// float; fills decodedChannels, waveFormat (of the decoded output), sourceDuration and fil_name.
inline HRESULT OpenFloatAudioReader(FILEVIDEODATA& file, const std::wstring& path) {
  IMFSourceReader* reader = nullptr;
  HRESULT hr = MFCreateSourceReaderFromURL(path.c_str(), nullptr, &reader);
  if (FAILED(hr)) return hr;
  file.SetAudioReader(reader);
  reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
  reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM), TRUE);
  IMFMediaType* type = nullptr;
  if (FAILED(hr = MFCreateMediaType(&type))) return hr;
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float);
  hr = reader->SetCurrentMediaType(static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM), nullptr, type);
  type->Release();
  if (FAILED(hr)) return hr;
  IMFMediaType* current = nullptr;
  hr = reader->GetCurrentMediaType(static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM), &current);
  if (FAILED(hr)) return hr;
  UINT32 channels = 0, rate = 0;
  current->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels);
  current->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
  current->Release();
  file.decodedChannels = static_cast<uint16_t>(channels);
  file.waveFormat = WAVEFORMATEX{};
  file.waveFormat.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  file.waveFormat.nChannels = static_cast<WORD>(channels);
  file.waveFormat.nSamplesPerSec = rate;
  file.waveFormat.wBitsPerSample = 32;
  file.waveFormat.nBlockAlign = static_cast<WORD>(channels * 4);
  file.waveFormat.nAvgBytesPerSec = rate * channels * 4;
  PROPVARIANT duration;
  PropVariantInit(&duration);
  if (SUCCEEDED(reader->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE),
                                                 MF_PD_DURATION, &duration)) &&
      duration.vt == VT_UI8)
    file.sourceDuration = duration.uhVal.QuadPart;
  PropVariantClear(&duration);
  file.fil_name = path;
  return S_OK;
}

// Moves the reader of `file` to `hns` (100-ns units) and records it as the pending seek target,
// as the payload's owner does when playback jumps.
inline HRESULT SeekFileAudio(FILEVIDEODATA& file, int64_t hns) {
  PROPVARIANT position;
  PropVariantInit(&position);
  position.vt = VT_I8;
  position.hVal.QuadPart = hns;
  const HRESULT hr = file.AudioReader()->SetCurrentPosition(GUID{}, position);
  if (SUCCEEDED(hr)) file.seekTarget = hns;
  return hr;
}

// A window (registered, device rate `rate`, 32-bit engine) with one scene, one track and one
// part at `pos` whose first payload record holds a file payload (voa 1, the scene's rate) reading
// `path`. `reader` is the result of opening the file. Use inside a ModelStateGuard.
struct OfflineFileScene {
  std::shared_ptr<W> window;
  std::shared_ptr<AE> scene;
  std::shared_ptr<TRACK> track;
  std::shared_ptr<PART> part;
  std::shared_ptr<FILEVIDEODATA> file;
  HRESULT reader = E_FAIL;
};

inline OfflineFileScene MakeOfflineFileScene(const std::wstring& path, uint32_t rate = 48000,
                                             uint64_t pos = 0) {
  OfflineFileScene s;
  s.scene = std::make_shared<AE>();
  s.window = RegisterWindowWith(s.scene);
  s.window->audioDevice.sampleRate = rate;
  s.window->sampleFormat = 0;
  s.track = AddTrackTo(s.scene);
  s.part = AddPartAt(s.track, pos);
  s.part->channels.push_back(std::make_shared<CHANNEL>(s.part));
  s.file = std::make_shared<FILEVIDEODATA>();
  s.file->voa = 1;
  s.file->sampleRate = static_cast<int32_t>(rate);
  s.part->channels[0]->video = s.file;
  s.reader = OpenFloatAudioReader(*s.file, path);
  return s;
}
