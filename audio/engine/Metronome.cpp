// The metronome's sounds, schedule and click slice (see Metronome.h).
#include "engine/Metronome.h"

#include <windows.h>

#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/EngineState.h"
#include "fxown/RESAMPLER.h"
#include "midi/POSITION.h"
#include "model/AE.h"
#include "model/MARKER.h"
#include "shell/W.h"

namespace {

constexpr uint32_t kBuiltInRate = 48000;

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Releases a COM pointer when the scope ends.
template <typename T>
struct ComRelease {
  T* p = nullptr;
  ComRelease() = default;
  ComRelease(const ComRelease&) = delete;
  ComRelease& operator=(const ComRelease&) = delete;
  ~ComRelease() {
    if (p) p->Release();
  }
};

// The first channel of the file at `path`, decoded by Media Foundation as 32-bit float, and its
// rate. Empty when the file cannot be opened or decoded. Starts and ends COM and Media Foundation
// for the call (both are counted, so an application that has them running keeps them).
std::vector<float> DecodeMediaFileFirstChannel(const std::wstring& path, uint32_t& rate) {
  std::vector<float> samples;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const HRESULT started = MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET);
  if (SUCCEEDED(started)) {
    ComRelease<IMFSourceReader> reader;
    ComRelease<IMFMediaType> wanted;
    ComRelease<IMFMediaType> actual;
    const DWORD audio = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
    UINT32 channels = 0;
    UINT32 samplesPerSecond = 0;
    bool ready = SUCCEEDED(MFCreateSourceReaderFromURL(path.c_str(), nullptr, &reader.p)) &&
                 SUCCEEDED(reader.p->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE)) &&
                 SUCCEEDED(reader.p->SetStreamSelection(audio, TRUE)) &&
                 SUCCEEDED(MFCreateMediaType(&wanted.p)) &&
                 SUCCEEDED(wanted.p->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio)) &&
                 SUCCEEDED(wanted.p->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float)) &&
                 SUCCEEDED(reader.p->SetCurrentMediaType(audio, nullptr, wanted.p)) &&
                 SUCCEEDED(reader.p->GetCurrentMediaType(audio, &actual.p)) &&
                 SUCCEEDED(actual.p->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) &&
                 SUCCEEDED(actual.p->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &samplesPerSecond)) &&
                 channels > 0 && samplesPerSecond > 0;
    while (ready) {
      DWORD stream = 0;
      DWORD flags = 0;
      LONGLONG time = 0;
      ComRelease<IMFSample> sample;
      if (FAILED(reader.p->ReadSample(audio, 0, &stream, &flags, &time, &sample.p))) {
        samples.clear();
        break;
      }
      if (sample.p) {
        ComRelease<IMFMediaBuffer> buffer;
        BYTE* data = nullptr;
        DWORD length = 0;
        if (SUCCEEDED(sample.p->ConvertToContiguousBuffer(&buffer.p)) &&
            SUCCEEDED(buffer.p->Lock(&data, nullptr, &length))) {
          const size_t frames = length / (sizeof(float) * channels);
          const size_t at = samples.size();
          samples.resize(at + frames);
          for (size_t f = 0; f < frames; ++f) {
            std::memcpy(&samples[at + f], data + f * channels * sizeof(float), sizeof(float));
          }
          buffer.p->Unlock();
        }
      }
      if (flags & MF_SOURCE_READERF_ENDOFSTREAM) break;
    }
    rate = samplesPerSecond;
    MFShutdown();
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return samples;
}

// The built-in sound `name` of the running program, at 48000 Hz; empty when the resource cannot
// be found, loaded or decoded.
std::vector<float> LoadBuiltInClick(const wchar_t* name) {
  std::vector<float> samples;
  HRSRC resource = FindResourceW(nullptr, name, L"DATA");
  if (!resource) return samples;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  const DWORD bytes = SizeofResource(nullptr, resource);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  uint32_t rate = 0;
  if (!data || !DecodeWaveImage(static_cast<const uint8_t*>(data), bytes, samples, rate) || rate == 0) {
    samples.clear();
    return samples;
  }
  return samples;
}

// A custom sound at the project rate; empty when the path is empty, the file is missing or it
// cannot be decoded.
std::vector<float> LoadCustomClick(const std::wstring& path, uint32_t projectRate) {
  if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  uint32_t rate = 0;
  const std::vector<float> decoded = DecodeMediaFileFirstChannel(path, rate);
  if (decoded.empty()) return {};
  return ResampleClick(decoded, rate, projectRate);
}

std::vector<double> Widen(const std::vector<float>& samples) {
  return std::vector<double>(samples.begin(), samples.end());
}

uint64_t SamplesPerBeat(uint32_t rate, double tempo) {
  return static_cast<uint64_t>(static_cast<double>(rate) * 60.0 / tempo);
}

}  // namespace

bool ReadWholeFileAsFloats(const std::wstring& path, std::vector<float>& samples) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool complete = GetFileSizeEx(file, &size) != 0 && size.QuadPart >= 0;
  if (complete) {
    const uint64_t bytes = static_cast<uint64_t>(size.QuadPart);
    samples.assign(static_cast<size_t>(bytes / sizeof(float)), 0.0f);
    // Only whole floats are read: a trailing partial float would run past the vector.
    const uint64_t wanted = samples.size() * sizeof(float);
    uint8_t* target = reinterpret_cast<uint8_t*>(samples.data());
    uint64_t done = 0;
    while (done < wanted) {
      const DWORD piece = static_cast<DWORD>(std::min<uint64_t>(wanted - done, 1u << 30));
      DWORD read = 0;
      if (!ReadFile(file, target + done, piece, &read, nullptr) || read == 0) break;
      done += read;
    }
    complete = done == wanted && wanted == bytes;
  }
  CloseHandle(file);
  return complete;
}

bool DecodeWaveImage(const uint8_t* data, size_t bytes, std::vector<float>& samples, uint32_t& rate) {
  if (!data || bytes < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    return false;
  }
  uint16_t format = 0;
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint32_t samplesPerSecond = 0;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= bytes) {
    const uint8_t* chunk = data + at;
    const uint32_t size = Read32(chunk + 4);
    const size_t body = at + 8;
    const size_t available = std::min<size_t>(size, bytes - body);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && available >= 16) {
      format = Read16(data + body);
      channels = Read16(data + body + 2);
      samplesPerSecond = Read32(data + body + 4);
      bits = Read16(data + body + 14);
      // The extensible form carries the real format tag at the start of its sub-format GUID.
      if (format == 0xFFFE && available >= 26) format = Read16(data + body + 24);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && haveFormat && channels > 0) {
      const bool pcm16 = format == 1 && bits == 16;
      const bool float32 = format == 3 && bits == 32;
      if (!pcm16 && !float32) return false;
      const size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
      const size_t frames = available / frameBytes;
      std::vector<float> decoded(frames);
      for (size_t f = 0; f < frames; ++f) {
        const uint8_t* p = data + body + f * frameBytes;
        if (pcm16) {
          decoded[f] = static_cast<float>(static_cast<int16_t>(Read16(p))) / 32768.0f;
        } else {
          std::memcpy(&decoded[f], p, sizeof(float));
        }
      }
      samples = std::move(decoded);
      rate = samplesPerSecond;
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

std::vector<float> ResampleClick(const std::vector<float>& samples, uint32_t from, uint32_t to) {
  if (from == 0 || to == 0) return {};
  if (from == to || samples.empty()) return samples;
  RESAMPLER resampler;
  const double ratio = static_cast<double>(to) / static_cast<double>(from);
  if (!resampler.SetRatio(ratio, 0, 1)) return {};
  std::vector<float> out(static_cast<size_t>(std::ceil(static_cast<double>(samples.size()) * ratio)) + 64);
  size_t produced = 0;
  long input = static_cast<long>(samples.size());
  const float* source = samples.data();
  // The converter holds back its filter's delay until the end is marked; drain it with empty
  // calls until it produces nothing more.
  for (int pass = 0; pass < 64 && produced < out.size(); ++pass) {
    const long made = resampler.Process(source, input, out.data() + produced,
                                        static_cast<long>(out.size() - produced), true);
    if (made < 0) return {};
    produced += static_cast<size_t>(made);
    if (input == 0 && made == 0) break;
    source = samples.data() + samples.size();
    input = 0;
  }
  out.resize(produced);
  return out;
}

void W::PrepareMetronome() {
  AudioEngineState& state = EnsureEngineState(*this);
  const std::shared_ptr<AE> scene = currentScene;
  uint32_t rate = GetAudioDeviceSampleRate(audioDevice);
  if (rate == 0) rate = scene ? scene->GetSampleRate() : kBuiltInRate;
  const uint32_t projectRate = scene ? scene->GetSampleRate() : rate;

  if (state.accent32.empty() || state.click32.empty()) {
    if (auto accent = LoadCustomClick(customMetronome2, projectRate); !accent.empty()) {
      state.accent32 = std::move(accent);
    }
    if (auto click = LoadCustomClick(customMetronome1, projectRate); !click.empty()) {
      state.click32 = std::move(click);
    }
    if (state.accent32.empty() || state.click32.empty()) {
      if (auto accent = ResampleClick(LoadBuiltInClick(L"METRONOME2"), kBuiltInRate, projectRate);
          !accent.empty()) {
        state.accent32 = std::move(accent);
      }
      if (auto click = ResampleClick(LoadBuiltInClick(L"METRONOME1"), kBuiltInRate, projectRate);
          !click.empty()) {
        state.click32 = std::move(click);
      }
    }
    state.accent64 = Widen(state.accent32);
    state.click64 = Widen(state.click32);
  }

  // The schedule. Markers only: the project keeps no beat map.
  std::vector<MetronomeSegment> schedule;
  double tempo = 120;
  uint64_t beatsPerBar = 4;
  if (scene) {
    for (const auto& marker : scene->markers) {
      if (!marker) continue;
      const uint64_t markerBeats = marker->beat.numerator > 0 ? static_cast<uint64_t>(marker->beat.numerator) : 0;
      double segmentTempo = tempo;
      uint64_t start = 0;
      if (marker->Tempo > 0) {
        if (markerBeats != 0) beatsPerBar = markerBeats;
        segmentTempo = marker->Tempo;
        start = scene->BeatToSample(scene->PositionToBeat(marker->pos));
      } else if (markerBeats != 0) {
        beatsPerBar = markerBeats;
        start = scene->BeatToSample(scene->PositionToBeat(marker->pos));
      } else if (marker->ToTempo != 0) {
        start = scene->BeatToSample(std::floor(scene->PositionToBeat(marker->pos)) + 1);
      } else {
        continue;
      }
      schedule.push_back({start, beatsPerBar, SamplesPerBeat(rate, segmentTempo), 0});
      tempo = segmentTempo;
    }
  }
  std::stable_sort(schedule.begin(), schedule.end(),
                   [](const MetronomeSegment& a, const MetronomeSegment& b) { return a.start < b.start; });
  if (schedule.empty() || schedule.front().start != 0) {
    schedule.insert(schedule.begin(), MetronomeSegment{0, 4, SamplesPerBeat(rate, 120), 0});
  }
  state.schedule = std::move(schedule);
  state.click = ClickInProgress{};
}

ClickSlice W::ComputeClickSlice() {
  ClickSlice slice;
  AudioEngineState* state = engine.get();
  const int32_t bufferSize = asioDriver.bufferSize;
  if (!state || bufferSize <= 0) return slice;
  const bool countIn = state->countInRemaining.load() > 0;
  if (!((metronome != 0 || countIn) && playing.load())) return slice;
  const uint64_t b = static_cast<uint64_t>(bufferSize);

  ClickInProgress& click = state->click;
  if (click.framesLeft > 0 && click.read32) {
    const uint64_t count = std::min(click.framesLeft, b);
    click.framesLeft -= count;
    slice = {click.read32, click.read64, 0, static_cast<uint32_t>(count)};
    if (click.framesLeft > 0) {
      click.read32 += count;
      if (click.read64) click.read64 += count;
    } else {
      click = ClickInProgress{};
    }
    return slice;
  }

  const uint64_t p = playPosition;
  const MetronomeSegment* segment = nullptr;
  for (const MetronomeSegment& candidate : state->schedule) {
    if (candidate.start > p || candidate.samplesPerBeat == 0) break;
    segment = &candidate;
  }
  if (!segment) return slice;
  const uint64_t s = segment->start;
  const uint64_t l = segment->samplesPerBeat;
  const uint64_t r = (p - s) % l;
  const uint64_t e = (p + b - s) % l;
  if (!(r == 0 || (e < r && e != 0))) return slice;

  const auto beatIndex = static_cast<uint32_t>((p + b - s) / l);
  const bool accent = segment->beatsPerBar != 0 && beatIndex % segment->beatsPerBar == 0;
  const std::vector<float>& sound32 = accent ? state->accent32 : state->click32;
  const std::vector<double>& sound64 = accent ? state->accent64 : state->click64;
  if (sound32.empty()) return slice;
  const uint64_t length = sound32.size();
  const float* start32 = sound32.data();
  const double* start64 = sound64.size() == sound32.size() ? sound64.data() : nullptr;

  const uint64_t w = r == 0 ? 0 : l - r;
  if (w < b) {
    const uint64_t count = std::min(length, b - w);
    click.framesLeft = length - count;
    slice = {start32, start64, static_cast<uint32_t>(w), static_cast<uint32_t>(count)};
    if (click.framesLeft > 0) {
      click.read32 = start32 + count;
      click.read64 = start64 ? start64 + count : nullptr;
    }
  } else if (w == b) {
    click.framesLeft = length;
    click.read32 = start32;
    click.read64 = start64;
    slice = {start32, start64, 0, 0};
  }
  return slice;
}
