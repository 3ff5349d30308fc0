#pragma once
// Fixtures of the engine tests and the engine benchmark, built on the model's scene builders
// (SceneTestSupport.h).
//
// Files: 32-bit float WAV files of known content written to the temporary folder (constant value,
// or a staircase whose value tells the frame it came from), read back through Media Foundation,
// file parts that refer to such a file, and a small offline scene (window, scene, one track, one
// file part).
//
// Engine: a window's device (buffer size, channel counts, sample width) and its engine state with
// the buffers the engine itself prepares for that device, tracks whose engine records are sized
// for the device buffer, routing links between tracks and the device's ports, engine samples read
// and written at either width, MIDI parts and list items, and a counting effect that halves its
// blocks.
//
// Staircase values are frame / 65536 (channel 0) and its negation (channel 1): exact in float for
// every frame below 2^24, so a test can tell from any sample which frame it is.
//
// Threads: test thread only (the effect's ProcessBlock runs where the engine calls it). Media
// Foundation must be started (MediaFoundationScope) before a reader is opened.
#include <windows.h>

#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <any>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "creation/MediaImport.h"
#include "engine/EngineState.h"
#include "engine/TrackChannels.h"
#include "engine/Transport.h"
#include "midi/MIDIDATA.h"
#include "mixer/LINKDEVICE.h"
#include "model/CHANNEL.h"
#include "model/EFFX.h"
#include "model/LINK.h"
#include "model/SceneTestSupport.h"
#include "model/VIDEODATA.h"
#include "shell/W.h"

// COM (multi-threaded) and Media Foundation for the lifetime of the object.
// Wine's media pipeline finishes tearing a released source reader down on threads of its own,
// which may still run after MFShutdown has returned; a test process that exits meanwhile can crash
// in that teardown after every check passed. The scope therefore ends with a short wait once
// Media Foundation has been shut down (the readers are released before the scope ends).
struct MediaFoundationScope {
  static constexpr DWORD kTeardownWaitMs = 500;
  MediaFoundationScope() {
    com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    started = MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET);
  }
  ~MediaFoundationScope() {
    if (SUCCEEDED(started)) {
      MFShutdown();
      Sleep(kTeardownWaitMs);
    }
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

// Opens `path` as the audio reader of `file` the way the media import does (first audio stream,
// decoded to 32-bit float; decodedChannels, waveFormat, sourceDuration and fil_name filled).
inline HRESULT OpenFloatAudioReader(FILEVIDEODATA& file, const std::wstring& path) {
  return OpenMediaFileAudio(file, path);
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

// A part at `pos` on `track` whose first payload record holds a file payload (voa 1, sample rate
// `rate`) with no reader yet (OpenFloatAudioReader opens one).
struct FilePart {
  std::shared_ptr<PART> part;
  std::shared_ptr<FILEVIDEODATA> file;
};

inline FilePart AddFilePartAt(const std::shared_ptr<TRACK>& track, uint64_t pos, uint32_t rate) {
  FilePart p;
  p.part = AddPartAt(track, pos);
  p.part->channels.push_back(std::make_shared<CHANNEL>(p.part));
  p.file = std::make_shared<FILEVIDEODATA>();
  p.file->voa = 1;
  p.file->sampleRate = static_cast<int32_t>(rate);
  p.part->channels[0]->video = p.file;
  return p;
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
  const FilePart filePart = AddFilePartAt(s.track, pos, rate);
  s.part = filePart.part;
  s.file = filePart.file;
  s.reader = OpenFloatAudioReader(*s.file, path);
  return s;
}

// Gives `app` the device the driver reports (`frames` per buffer, `inputs` and `outputs`
// channels, 48 kHz, the 64-bit engine when `wide`) and makes its engine state.
inline AudioEngineState& SetUpEngineDevice(W& app, int32_t frames, uint32_t inputs = 0, uint32_t outputs = 0,
                                           bool wide = false) {
  app.asioDriver.bufferSize = frames;
  app.audioDevice.inputChannels = inputs;
  app.audioDevice.outputChannels = outputs;
  app.audioDevice.sampleRate = 48000;
  app.sampleFormat = wide ? 1 : 0;
  return EnsureEngineState(app);
}

// A track of `channels` channels added to `scene`, its engine records sized for `frames`-frame
// device buffers.
// Links channel `channel` of `track` to output `output` of the window's open driver (its routing
// device, rebuilt first) in the current scene; false when the device has no such output.
inline bool LinkToOutput(W& app, const std::shared_ptr<TRACK>& track, uint64_t channel, uint64_t output) {
  app.BuildRoutingDevices();
  for (const auto& device : app.routingDevices) {
    if (!device || device->kind != kLinkDeviceAudio) {
      continue;
    }
    for (const auto& port : device->ports) {
      if (port && port->output && port->index == output) {
        LINK link = MakeLink();
        link.from.track = track;
        link.from.ci = channel;
        link.to.device = device;
        link.to.port = port;
        app.GetCurrentAE()->ModifyLinksNoResult([&link](std::vector<LINK>& links) { links.push_back(link); });
        return true;
      }
    }
  }
  return false;
}

// A new track of `scene` with one part of `file`, written as 2 s of the constant `value` (mono,
// 48 kHz), linked to output 0 of the window's driver; then the transport prepared and playing from
// position 0. False when a step failed.
inline bool PlayConstantPart(W& app, const std::shared_ptr<AE>& scene, const TempWavFile& file, float value) {
  if (!WriteConstantWav(file.path, 48000, 1, 96000, value)) {
    return false;
  }
  auto track = AddTrackTo(scene);
  if (FAILED(OpenFloatAudioReader(*AddFilePartAt(track, 0, 48000).file, file.path)) ||
      !LinkToOutput(app, track, 0, 0)) {
    return false;
  }
  app.PrepareTransport();
  app.playPosition = 0;
  app.CollectPlaybackMidi(0, 0);
  app.playing.store(true);
  return true;
}

inline std::shared_ptr<TRACK> AddEngineTrack(const std::shared_ptr<AE>& scene, uint64_t channels, int32_t frames) {
  auto track = AddTrackTo(scene);
  track->forcedChannelCount = static_cast<int32_t>(channels);
  track->BufferOp(kBufferResize, std::any(frames));
  return track;
}

// Sample `k` of a block of engine samples: doubles when `wide`, else floats (widened).
inline double EngineSample(const std::vector<uint8_t>& block, bool wide, size_t k) {
  if (wide) {
    double value;
    std::memcpy(&value, block.data() + 8 * k, 8);
    return value;
  }
  float value;
  std::memcpy(&value, block.data() + 4 * k, 4);
  return value;
}

// Writes `value` as sample `k` of a block of engine samples (narrowed to float unless `wide`).
inline void SetEngineSample(std::vector<uint8_t>& block, bool wide, size_t k, double value) {
  if (wide) {
    std::memcpy(block.data() + 8 * k, &value, 8);
  } else {
    const auto narrow = static_cast<float>(value);
    std::memcpy(block.data() + 4 * k, &narrow, 4);
  }
}

// A window with a scene, its device (`inputs` + `outputs` channels, `frames` per buffer, 48 kHz,
// 64-bit engine when `wide`) and engine state with the engine's own buffers prepared for that
// device (PrepareEngineBuffers: the channel-buffer map, device records, mix scratch, input
// flags), and an audio routing device whose ports stand for the device channels. The guard
// resets the model state when the fixture goes.
struct EngineDeviceFixture {
  EngineDeviceFixture(uint32_t inputs, uint32_t outputs, int32_t frames, bool wide = false)
      : scene(std::make_shared<AE>()), app(RegisterWindowWith(scene)), frames(frames), wide(wide) {
    state = &SetUpEngineDevice(*app, frames, inputs, outputs, wide);
    PrepareEngineBuffers(*app);
    device = MakeLinkDevice();
    device->kind = kLinkDeviceAudio;
  }
  EngineDeviceFixture(const EngineDeviceFixture&) = delete;
  EngineDeviceFixture& operator=(const EngineDeviceFixture&) = delete;

  // A port of device channel `index` (an output port when `output`, else an input port).
  static std::shared_ptr<LINKPORT> Port(bool output, uint64_t index) {
    auto port = MakeLinkPort();
    port->output = output ? 1 : 0;
    port->index = index;
    return port;
  }
  std::shared_ptr<TRACK> Track(uint64_t channels) { return AddEngineTrack(scene, channels, frames); }
  LINK InputToTrack(uint64_t input, const std::shared_ptr<TRACK>& track, uint64_t channel) {
    LINK link = MakeLink();
    link.from.device = device;
    link.from.port = Port(false, input);
    link.to.track = track;
    link.to.ci = channel;
    return link;
  }
  LINK TrackToOutput(const std::shared_ptr<TRACK>& track, uint64_t channel, uint64_t output, float wet = 1.0f) {
    LINK link = MakeLink();
    link.from.track = track;
    link.from.ci = channel;
    link.to.device = device;
    link.to.port = Port(true, output);
    link.wet = wet;
    return link;
  }
  // The channel-buffer entry of device output `output`.
  EngineChannelBuffer& Output(uint32_t output) {
    return state->channelBuffers[static_cast<int32_t>(app->audioDevice.inputChannels + output)];
  }
  // Sample `k` of what the mix put into output `output`, and how many blocks it summed there.
  double Out(uint32_t output, size_t k) { return EngineSample(Output(output).a, wide, k); }
  int32_t OutCount(uint32_t output) { return wide ? Output(output).acc64.count : Output(output).acc32.count; }

  ModelStateGuard guard;
  std::shared_ptr<AE> scene;
  std::shared_ptr<W> app;
  AudioEngineState* state = nullptr;
  int32_t frames;
  bool wide;
  std::shared_ptr<LINKDEVICE> device;
};

// An effect that halves every sample of every channel (32-bit blocks) and counts its runs; it
// answers CheckInstance with S_OK, as a working instance does.
class HalfEffect final : public EFFX {
 public:
  HRESULT CheckInstance() const override { return S_OK; }
  uint64_t ProcessBlock(uint32_t, std::vector<ChannelBuffer>& channels, std::vector<ChannelSource>&,
                        std::span<void* const>, uint32_t) noexcept override {
    for (ChannelBuffer& channel : channels) {
      auto* samples = static_cast<float*>(channel.samples);
      for (size_t i = 0; i < channel.bytes / 4; ++i) samples[i] *= 0.5f;
    }
    ++runs;
    return 1;
  }
  int runs = 0;
};

// A MIDI part at `pos` on `track`: one payload record holding an empty MIDI payload.
inline std::shared_ptr<PART> AddMidiPartAt(const std::shared_ptr<TRACK>& track, uint64_t pos) {
  auto part = AddPartAt(track, pos);
  std::shared_ptr<CHANNEL> channel;
  MakeChannel(channel, part);
  channel->midi = std::make_shared<MIDIDATA>();
  part->channels.push_back(channel);
  return part;
}

// A MIDI list item at `samples` from the part start (and `ticks`): the short message
// status | key << 8 | velocity << 16.
inline PR::MIDI::MIDIITEM MidiItem(uint64_t samples, uint32_t status, uint32_t key, uint32_t velocity,
                                   uint64_t ticks = 0) {
  PR::MIDI::MIDIITEM item;
  item.sampleTime = samples;
  item.time = ticks;
  item.message = status | (key << 8) | (velocity << 16);
  return item;
}
