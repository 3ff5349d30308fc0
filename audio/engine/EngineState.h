#pragma once
// The audio engine's per-application state: everything the per-buffer road keeps between device
// buffers that is not a member of the project model (tracks, parts, buses hold their own). The
// application object W holds one AudioEngineState through W::engine; EnsureEngineState makes it.
//
// The device itself is described by W: buffer size W::asioDriver.bufferSize (frames), channel
// counts W::audioDevice.inputChannels / outputChannels, rate GetAudioDeviceSampleRate, the driver
// W::asioDriver.instance (may be null: offline harness and tests), sample width W::sampleFormat
// (1 = 64-bit double processing, else 32-bit float). EngineDevice() reads them in one place.
//
// Process-wide values: the engine mutex (recursive; held by W::OnAsioBuffer for the whole buffer
// and by W::SetPlayingSpeed), the MIDI dispatch mutex (taken after the engine mutex), the audio
// thread id, the rethrow and peak-skip switches, the stop-notification countdown and the
// buffer-done event.
//
// Threads:
// - EnsureEngineState, PrepareEngineBuffers: main thread (or the offline render thread before its
//   first buffer), never inside a device buffer: they allocate.
// - Every member below the "per buffer" line is read and written only by the thread that runs the
//   current device buffer (driver callback thread or offline render thread) while it holds the
//   engine mutex, except where a member's comment says otherwise.
// - Transport members written by the main thread (loop, stop position, count-in, requests) are
//   atomics or are written only while the engine mutex is held.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "asio/AsioInterface.h"
#include "engine/NonLinearSum.h"
#include "files/FMAP.h"
#include "model/EFFX.h"

class AE;
class EFFX;
class MARKER;
class PART;
class TRACK;
class ThreadPool;
class TrackEffectsPool;
class W;
struct LINK;

// ---- Process-wide engine values ----

// The engine mutex: recursive, held by W::OnAsioBuffer for a whole device buffer and by the change
// of the playing speed. Never taken by the track jobs.
std::recursive_mutex& EngineMutex() noexcept;
// The MIDI dispatch mutex: taken after the engine mutex while MIDI is handed to plug-ins.
std::mutex& MidiDispatchMutex() noexcept;
// The thread id of the thread that runs the current device buffer (0 before the first buffer).
extern std::atomic<DWORD> AudioThreadId;
// 1 = the audio thread's catch-all handlers rethrow instead of ending the buffer (debugging).
extern std::atomic<int32_t> EngineRethrowSwitch;
// 1 = input, track and channel peaks are not measured.
extern std::atomic<int32_t> PeakSkipSwitch;
// Set by W::Stop to 3; the mix posts message 1475 (kStopNotificationMessage) to the main window on
// each of the next buffers while it is positive and the transport stays stopped.
extern std::atomic<int32_t> StopNotificationCountdown;
// An event signalled after every device buffer when not null (tests and the render wait on it).
extern std::atomic<HANDLE> BufferDoneEvent;

inline constexpr UINT kStopNotificationMessage = 1475;
inline constexpr UINT kMarkerWindowMessage = 1765;

// The device as the engine sees it, read from W's fields in one place.
struct EngineDeviceView {
  int32_t bufferSize = 0;   // frames per device buffer
  uint32_t inputs = 0;      // device input channels
  uint32_t outputs = 0;     // device output channels
  uint32_t sampleRate = 0;  // device rate (Hz)
  bool wide = false;        // 64-bit double processing
  uint32_t width = 4;       // bytes per sample: 8 when wide, else 4
  IAsioDriver* driver = nullptr;
};
EngineDeviceView EngineDevice(const W& app) noexcept;

// One device channel's record (inputs first, then outputs: output e has index inputs + e).
struct DeviceChannelRecord {
  // The driver's sample type of the channel (ASIO: 16 int16, 17 int24, 18 int32, 19 float32).
  int32_t sampleType = 18;
  // Input gain in dB (0 = none).
  float inputGainDb = 0.0f;
  // The last peak of the channel's block (input peak or output peak).
  float level = 0.0f;
  // Set when the channel took part in the buffer.
  uint8_t inUse = 0;
  // Copies of the channel's last block in the engine's width (sized to the buffer size).
  std::vector<float> copy32;
  std::vector<double> copy64;
  // Output channels: effects run over the channel's block by the output stage, and its gain.
  std::vector<std::shared_ptr<EFFX>> outputEffects;
  float gain = 1.0f;
};

// One entry of the channel-buffer map (key = device channel index, inputs first). Vector `a` is
// the mix destination of an output channel (the accumulators point at its data); vector `b`
// receives the converted samples of an input channel. Each is buffer size x width bytes.
struct EngineChannelBuffer {
  std::vector<uint8_t> a;
  std::vector<uint8_t> b;
  SampleAccumulator acc32;
  SampleAccumulator64 acc64;
  const float* Input32() const noexcept { return reinterpret_cast<const float*>(b.data()); }
  const double* Input64() const noexcept { return reinterpret_cast<const double*>(b.data()); }
};

// One record of the metronome's click schedule.
struct MetronomeSegment {
  uint64_t start = 0;           // sample position where the segment begins
  uint64_t beatsPerBar = 4;
  uint64_t samplesPerBeat = 0;
  uint64_t source = 0;          // 1 = from the beat map, 0 = from the markers or the default
};

// The metronome's slice of one device buffer: `count` samples of the click from `source32` /
// `source64` go at `offset` in the block. All zero when nothing sounds.
struct ClickSlice {
  const float* source32 = nullptr;
  const double* source64 = nullptr;
  uint32_t offset = 0;
  uint32_t count = 0;
};

// A click that started in an earlier buffer and still sounds.
struct ClickInProgress {
  uint64_t framesLeft = 0;
  const float* read32 = nullptr;
  const double* read64 = nullptr;
};

// The engine's state (see the header comment).
struct AudioEngineState {
  AudioEngineState() = default;
  AudioEngineState(const AudioEngineState&) = delete;
  AudioEngineState& operator=(const AudioEngineState&) = delete;
  ~AudioEngineState();

  // ---- Device side (written by the driver host when buffers are created; tests fill them) ----
  int32_t inputLatency = 0;
  int32_t outputLatency = 0;
  // The driver's buffer descriptors, one per channel, inputs first.
  std::vector<AsioBufferInfo> bufferInfos;
  // The per-channel records (inputs then outputs); resized to inputs + outputs every buffer.
  std::vector<DeviceChannelRecord> deviceChannels;

  // ---- Transport (written by the main thread's transport operations) ----
  std::atomic<bool> loop{false};
  // The loop range is the current scene's play range (AE::range3).
  std::atomic<uint64_t> stopPosition{0};           // 0 = none
  std::atomic<int64_t> countInRemaining{0};        // frames; 0 = no count-in running
  std::atomic<uint64_t> countInReturn{0};
  std::shared_ptr<MARKER> nextMarkerAction;        // under the engine mutex
  uint64_t nextMarkerPosition = ~0ull;
  // The MIDI re-collection request: 0 idle, 1 requested (W::RequestMidiRecollect; the handler
  // starts a staged collection), 2 staged lists ready (the handler swaps them in).
  std::atomic<int32_t> reprepareRequest{0};
  std::atomic<int64_t> afterStopTail{0};           // frames
  std::atomic<bool> scriptParts{false};
  std::atomic<int32_t> renderWaitState{0};
  HANDLE renderWaitEvent = nullptr;                // owned; made by EnsureEngineState

  // ---- Per buffer (audio thread, engine mutex held) ----
  AsioTime currentTime{};
  AsioTime previousTime{};
  std::map<int32_t, EngineChannelBuffer> channelBuffers;
  std::vector<int32_t> inputFetched;
  // Buffer size floats (twice as many in 64-bit mode): silence for the mix.
  std::vector<float> mixScratch;
  // Per device output: the links that end at it in this buffer, and how many outputs have any.
  std::vector<int32_t> outputLinkCounts;
  size_t linkedOutputs = 0;

  // Pools of the track jobs (made on first use, kept for the application's life).
  std::shared_ptr<ThreadPool> threadPool;
  std::vector<std::future<int>> pendingJobs;
  std::shared_ptr<TrackEffectsPool> trackEffectsPool;

  // Shared effects of the mix: descriptors, byte ranges, outputs and participants.
  std::vector<ChannelBuffer> sharedBlocks;
  std::vector<ChannelSource> sharedRanges;
  std::vector<void*> sharedOutputs;
  std::vector<std::vector<uint8_t>> sharedOutputBuffers;
  std::vector<std::pair<uint64_t, TRACK*>> sharedParticipants;
  // The effects already taken into a shared effect's run in this buffer (their per-buffer
  // participation; emptied before the shared effects run). Track jobs (TrackJobs.h).
  std::vector<EFFX*> sharedCounted;

  // Visual feeds: the output master strip's buffer (output feed) and the input master strip's
  // buffer (input feed), pointed at every buffer by the handler.
  SampleAccumulator outputFeed32;
  SampleAccumulator64 outputFeed64;
  SampleAccumulator inputFeed32;
  SampleAccumulator64 inputFeed64;
  // The open output-feed windows' handles (a feed is taken by the first visible one).
  std::vector<HWND> outputFeedWindows;
  // True while a visualiser window is visible (the input feed is filled then).
  bool visualiserVisible = false;
  // Spectrum feed: switch, buffer, accumulator, requested bins (written by the video thread),
  // the picture, and the play position of the last spectrum.
  std::atomic<uint8_t> spectrumSwitch{0};
  std::vector<float> spectrumBuffer;
  SampleAccumulator spectrumFeed;
  std::atomic<int32_t> spectrumBins{0};
  std::vector<uint32_t> spectrumPicture;
  std::vector<uint32_t> waveformPicture;
  uint64_t lastSpectrumPosition = ~0ull;

  // Metronome (prepared on the main thread before playback; the click step reads it).
  std::vector<float> accent32;
  std::vector<float> click32;
  std::vector<double> accent64;
  std::vector<double> click64;
  std::vector<MetronomeSegment> schedule;
  ClickInProgress click;

  // Master recording to a file: flag, target, one raw file per recorded output (FMAP's file
  // handle, null while the file is not open; its size and path; the view is not used).
  std::atomic<bool> masterRecording{false};
  std::wstring masterRecordingPath;
  std::map<int32_t, std::shared_ptr<FMAP>> masterFiles;
};

// Makes app.engine when it is null (with its render-wait event) and returns it. Main thread.
AudioEngineState& EnsureEngineState(W& app);
// The engine state of `app`, or null before EnsureEngineState. Any thread.
AudioEngineState* GetEngineState(const W& app) noexcept;
