#pragma once
// The track channel hand-off: how a track's rendered blocks reach its channel FIFOs.
//
// Within one device buffer every block that a channel receives lands in one region of its FIFO:
// the first writer appends the block (the FIFO grows by N samples once per device buffer), later
// writers sum into that open block with the non-linear sum (NonLinearSum.h). The level step at the
// end of the track's render reads the open block and resets its count, which closes it.
//
// HandOffTrackChannels runs after the part loop of a track's render, under the track's render
// mutex: overlap marks, tail effects on silence when no part sounded, the cross-fade of two
// overlapping parts, the contributions, the instruments' ringing output when no MIDI part was
// rendered, and the level and work buffer of each channel.
//
// Threads: the track's render thread, holding the track's render mutex
// (TrackRenderState::renderMutex). Appends take the FIFO's mutex; sums into the open block do not
// (only the track's own render writes into its FIFOs within one device buffer, and the mix reads
// them only after every track render of the buffer has ended). No allocation as long as the
// records were sized by TRACK::BufferOp(8) for at least N frames.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/NonLinearSum.h"
#include "fxfilters/REBUFFER.h"

class PART;
class TRACK;

// Adds `n` samples of `source` (null = silence) to `fifo` for the current device buffer, in the
// FIFO's sample type T (float for the 32-bit engine, double for the 64-bit engine); S is the
// source's type (a float source is widened into a double FIFO):
// - no open block of width T yet (count 0): under the FIFO's mutex, grow the data by n samples,
//   copy the source (or zeroes), open the block {first new sample, count 1}, set the event;
// - open block present and n > 0: sum the source into it without the mutex (nothing for silence),
//   then count + 1. A block whose pointer was dropped (Clear) takes nothing but is still counted.
template <typename T, typename S>
void HandOffSamples(REBUFFER& fifo, const S* source, size_t n) noexcept {
  RebufferOpenBlock<T>& open = fifo.OpenBlock<T>();
  if (open.count.load() == 0) {
    std::lock_guard lock(fifo.mutex);
    T* block = reinterpret_cast<T*>(fifo.GrowLocked(n * sizeof(T)));
    if (source) {
      for (size_t i = 0; i < n; ++i) {
        block[i] = static_cast<T>(source[i]);
      }
    } else if (n > 0) {
      std::memset(block, 0, n * sizeof(T));
    }
    open.block = block;
    open.count.store(1);
    fifo.SignalDataLocked();
    return;
  }
  if (n == 0) {
    return;
  }
  if (open.block) {
    SumSamplesInto(open.block, source, n);
  }
  open.count.fetch_add(1);
}

// HandOffSamples for a block of `n` samples in the engine's width: `bytesPerSample` 8 = doubles,
// anything else = floats. `source` may be null (silence).
void HandOffBlock(REBUFFER& fifo, const void* source, size_t n, uint32_t bytesPerSample) noexcept;

// The same for a block of float samples (instrument output), widened in the 64-bit engine.
void HandOffFloatBlock(REBUFFER& fifo, const float* source, size_t n,
                       uint32_t bytesPerSample) noexcept;

// What the instrument-tail step asks of the plug-in and MIDI render. The engine's part render
// supplies one; without it the step hands off silence.
class InstrumentTailSource {
 public:
  virtual ~InstrumentTailSource() = default;
  // Runs, for `track`, the hosted instrument instances that no render has run in this device
  // buffer and that the track's chain hosts (only called while playing and the track's `dm` is not
  // 2); true when one was processed.
  virtual bool RunPendingInstruments(TRACK& track) noexcept = 0;
  // The instrument buffer of `part` when it is a part that plays an instrument (MIDI data, not an
  // accompaniment-style part), else null. Its capacity must hold the block.
  virtual std::vector<float>* InstrumentBufferOf(PART& part) noexcept = 0;
  // Whether `part`'s fade-out is set (then its instruments are not collected).
  virtual bool FadeOutSet(PART& part) noexcept = 0;
  // Fills `out` (n floats, zeroed by the caller) with the instruments' output for channel
  // `channel` of `track` after part `last` (null = none); allPlugins: every instance of the
  // track, not only `last`'s.
  virtual void CollectInstrumentOutput(TRACK& track, PART* last, float* out, uint64_t n,
                                       uint32_t channel, bool allPlugins) noexcept = 0;
};

// The block whose hand-off HandOffTrackChannels performs.
struct TrackHandOffBlock {
  // R: the block's position (samples) and N: its length in frames.
  uint64_t position = 0;
  uint64_t frames = 0;
  // Whether any part / any MIDI part was rendered in the block.
  bool anyPartRendered = false;
  bool midiPartRendered = false;
  // Whether the application is playing (instrument instances are run only then).
  bool playing = false;
  // The device sample rate handed to the tail effects.
  uint32_t sampleRate = 0;
  // The engine's sample width (4 or 8 bytes).
  uint32_t bytesPerSample = 4;
  // The instrument side; null = no instrument (silence is handed off).
  InstrumentTailSource* instruments = nullptr;
};

// Runs the hand-off steps for `track` (see the header comment) on the contributions list of its
// TrackRenderState. Nothing happens for a track without engine state. Effects' exceptions are not
// caught here (ProcessBlock is noexcept). Level step: the level of a channel is the peak magnitude
// of the whole block it received; a channel that received nothing gets N x B zero bytes of work
// buffer and keeps its level.
void HandOffTrackChannels(TRACK& track, const TrackHandOffBlock& block);
