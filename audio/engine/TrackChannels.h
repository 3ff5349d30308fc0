#pragma once
// The engine's per-channel render records of a track (TRACKCHANNEL), the per-track engine state
// that holds them (TrackRenderState, reached through TRACK::engineState), and the numbered buffer
// operations of TRACK::BufferOp with W::ReallocTrackBuffers, which size them to the block length.
//
// A track has one TRACKCHANNEL per audio channel: the channel FIFO that the mix reads, the input
// scratch block the device inputs and monitoring work on, the render and work buffers of the
// track's block, and the channel's last peak level. Records are made by operation 8 (Resize) and
// are owned by the track; their FIFO and block event are made once and survive later resizes, the
// buffers keep their capacity.
//
// Sample width B: 8 bytes (double) when the application's sample format flag (W::sampleFormat) is
// 1, else 4 bytes (float). Block length L: the device buffer size in frames
// (W::asioDriver.bufferSize) times the current scene's playing modifier when that differs from 1
// by 0.001 or more, truncated.
//
// Threads:
// - Operation 8 and W::ReallocTrackBuffers allocate: call them outside the audio callback (at
//   transport start, after a change of the device buffer or playing modifier) or, for a track's
//   own render, under its render mutex. Operation 8 makes the TrackRenderState on first use; that
//   first call must not race with a render of the track (make it before playback). Operation 8
//   holds the track's render mutex while it changes the records, so the track's own render and
//   hand-off never see a half-resized record; other users of the input blocks (device inputs)
//   run under the engine mutex, which the caller of a resize during playback holds.
// - The other operations never allocate; those that drop FIFO data take the FIFO's mutex, since
//   the mix may read it on another thread. The records themselves are not locked: the track's
//   render owns them during a device buffer.
#include <windows.h>

#include <any>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "fxfilters/REBUFFER.h"
#include "hosting/VSTZ.h"
#include "midi/PianoRoll.h"
#include "model/EFFX.h"

class PART;
class RESAMPLER;
class TRACK;
class W;

// The owner of one event handle (null when the system could not make it). Closes it.
struct AHANDLE {
  explicit AHANDLE(HANDLE handle) noexcept : h(handle) {}
  AHANDLE(const AHANDLE&) = delete;
  AHANDLE& operator=(const AHANDLE&) = delete;
  ~AHANDLE() {
    if (h) {
      CloseHandle(h);
    }
  }
  HANDLE h = nullptr;
};

// A block of samples of type T with the number of contributions it received in the current device
// buffer; contributions follow the accumulator rule (NonLinearSum.h, AccumulateSamples).
template <typename T>
struct ChannelInputBlock {
  T* block = nullptr;
  int32_t count = 0;
};

// One channel of a track's render (see the header comment).
struct TRACKCHANNEL {
  // A value set by operations 2 and 5 (the position they reset the channel to).
  uint64_t tag = 0;
  // The channel's output stream, read by the mix; made by operation 8 with at least 10000 bytes
  // reserved. Null before.
  std::shared_ptr<REBUFFER> fifo;
  // One block of the channel's input samples: L x B bytes after operation 8.
  std::vector<uint8_t> inputScratch;
  // The block of captured or monitored input the engine currently works on; operation 8 points
  // the block of the engine's width at the first byte of inputScratch (the other stays as it was).
  ChannelInputBlock<float> input32;
  ChannelInputBlock<double> input64;
  // An auto-reset event, not signalled when made; made by operation 8.
  std::shared_ptr<AHANDLE> blockEvent;
  // A second work vector of the engine; zeroed by operation 4.
  std::vector<uint32_t> work2;
  // Shared state of the engine; released by operations 1 and 3.
  std::shared_ptr<void> sharedState;
  // The copy of the render buffer that the track's effects process; zeroed by the part render at
  // the start of each block, set to zeroes by the hand-off when the channel received nothing,
  // emptied by operations 6 and 7. Operation 8 reserves L x B bytes.
  std::vector<uint8_t> work;
  // Set once the channel's captured input was read in the current device buffer; cleared by 7.
  uint8_t inputRead = 0;
  // The track's rendered block of this channel; zeroed by operations 0 and 4, emptied by 7.
  // Operation 8 reserves L x B bytes.
  std::vector<uint8_t> render;
  // The channel's last peak magnitude (set by the hand-off's level step).
  float level = 0;
  // ---- Device inputs, monitoring and link mixing (DeviceInputs.h, LinkMixing.h; mix thread) ----
  // The last samples of the channel's output, at most the track's clip-protection window
  // (TRACK::clipProtection) long; capacity grows once to window + buffer size.
  std::vector<float> clipHistory;
  // The channel's block brought back to the device buffer size while the play speed is not 1
  // (engine width), the float work area of that conversion, and its converter (made on first use).
  std::vector<uint8_t> resampled;
  std::vector<float> resampleWork;
  std::shared_ptr<RESAMPLER> resampler;
  // Set once `resampled` holds this buffer's block (cleared by the link walk before it starts), so
  // that a channel mixed by several links goes through its converter once per buffer.
  uint8_t resampledFresh = 0;
  // The monitored input of an armed track (engine width, one device buffer): kept apart from the
  // captured input block (input32 / input64), which the recording queue takes at the end of the
  // buffer.
  std::vector<uint8_t> monitorBlock;
};

// One entry of a track's contributions list: a part that sounded in the block, its offset, and a
// view of its rendered per-channel blocks (index = channel; each holds N x B bytes when the part
// sounded on that channel). Filled by the part render, in render order.
struct TrackContribution {
  PART* part = nullptr;
  uint64_t offset = 0;
  std::vector<uint8_t>* channelBlocks = nullptr;
  size_t channelCount = 0;
};

// ---- Track jobs, MIDI dispatch and MIDI preparation (TrackJobs.h, PreMix.h, MidiPreparation.h) ----
// The job block of a track: filled by the submitter before each submission to the engine's track
// pool (TrackJobs.h) and read by the pool's work callback. Written only by the thread that runs
// the device buffer, before the submission; read by the one worker that runs the job.
struct TrackJobBlock {
  W* app = nullptr;
  TRACK* track = nullptr;
  // Keeps the track alive while the job runs; released after every job of the buffer ended.
  std::shared_ptr<TRACK> keep;
  // Frames, input-pass flag and monitor mode of a job of the mix (the pre-mix step sets 0).
  int32_t frames = 0;
  int32_t inputFlag = 0;
  int32_t monitorMode = 0;
  // The track's index in its scene, the render job's frames and the play position (samples).
  uint64_t index = 0;
  uint64_t renderFrames = 0;
  uint64_t position = 0;
};

// The audio engine's per-track state, held by TRACK::engineState and made by operation 8. Only the
// audio engine reads and writes it.
struct TrackRenderState {
  // The track's render mutex: held for the whole part render and hand-off of a block, and by
  // operation 8 while it changes the records. Recursive, because the part render may resize its
  // own track's records.
  std::recursive_mutex renderMutex;
  // One record per channel (length = the track's channel count after operation 8).
  std::vector<TRACKCHANNEL> channels;
  // One pointer per channel handed to effects with each block (resized by operation 8).
  std::vector<void*> channelViews;
  // The two lists of per-channel block descriptors handed to effects (the block's first sample,
  // its size in bytes, the sample format flag); capacity for one entry per channel is reserved by
  // operation 8.
  std::vector<ChannelBuffer> effectBlocks;
  std::vector<ChannelSource> effectSources;
  // The instrument tail block (floats); operation 8 reserves L entries.
  std::vector<float> tailBuffer;
  // The parts that sounded in the current block, in render order. The part render empties and
  // fills it for every block (reserve it at transport start so that the render does not
  // allocate); the hand-off only reads it.
  std::vector<TrackContribution> contributions;
  // A per-track engine object released by operation 2 (before it resets the channels).
  std::shared_ptr<void> resetState;
  // ---- Track jobs, MIDI dispatch and MIDI preparation (TrackJobs.h, PreMix.h, MidiPreparation.h) ----
  // The track's job block (see TrackJobBlock).
  TrackJobBlock job;
  // The MIDI events of the current block that the per-track dispatch hands to the track's
  // instruments (offsets as deltas once ordered); its capacity is kept from block to block.
  std::vector<PluginMidiEvent> outgoingMidi;
  // Every event of the track's parts' active lists with the part start added to its time (samples
  // from the timeline start), ordered by time; rebuilt only by a collection in mode 0 or 2. The
  // cursor is all ones until the track render positions it.
  std::vector<PR::MIDI::MIDIITEM> mergedMidi;
  uint64_t mergedCursor = ~0ull;
  // Floats of the instruments' output that the render job collects while the track records.
  std::vector<float> instrumentScratch;
};

// The operation numbers of TRACK::BufferOp (each applied to every record of the track in order).
enum TrackBufferOperation : int32_t {
  kBufferZeroRender = 0,        // zero every byte of the render buffer (its size stays)
  kBufferReleaseShared = 1,     // release the shared state
  kBufferResetAt = 2,           // release resetState; drop the FIFO data, tag = argument (uint64_t)
  kBufferReleaseShared2 = 3,    // release the shared state (as 1)
  kBufferZeroRenderWork2 = 4,   // zero the render buffer and the second work vector
  kBufferDropAt = 5,            // drop the FIFO data, tag = argument (uint64_t)
  kBufferEmptyWork = 6,         // empty the work buffer
  kBufferEmptyAll = 7,          // empty work and render buffers, clear inputRead, drop FIFO data
                                // and close its open blocks
  kBufferResize = 8,            // size the records to the channel count and block length (int32_t)
  kBufferDropFifo = 9,          // drop the FIFO data
};

// The engine's sample width in bytes for the application object (8 when its sample format flag is
// 1, else 4; 4 when there is no application object). Any thread.
uint32_t EngineSampleBytes();

// The block length in frames for W `app`: the device buffer size times the current scene's
// playing modifier when |modifier - 1| >= 0.001, truncated. Any thread (reads plain fields).
int32_t TrackBlockLength(const W& app);

// The engine state of `track`, or null before its first operation 8. Any thread.
TrackRenderState* GetTrackRenderState(TRACK& track) noexcept;
