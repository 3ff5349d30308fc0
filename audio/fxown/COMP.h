#pragma once
// COMP: the frequency-band processor that an effect can carry as its frequency mask (`fmr`). The
// effect offers every audio block to it first; when the processor reports that it handled the
// block, the effect's own processing is skipped for that block.
//
// The band model itself (bands, their filters, the declipper) is not part of this library yet, so
// this processor has no bands and declines every block: Process answers false ("nothing done"),
// which lets the effect process the block itself. Process is virtual so that a processor with
// bands can take this one's place behind the same pointer.
//
// Members: the dry level (mix of the unprocessed signal, 0 = none) and the declip switch, both
// kept with the effect in the project ("dry", "declip").
//
// Threads: Process runs on the audio engine's threads; it must not allocate, wait or throw. The
// settings are changed on the main thread.
#include <cstdint>
#include <vector>

struct ChannelBuffer;
class EFFX;

class COMP {
 public:
  COMP() = default;
  COMP(const COMP&) = default;
  COMP& operator=(const COMP&) = default;
  virtual ~COMP() = default;

  // Runs one block of `effect` through the bands: `channels` holds the block in place, one record
  // per channel, at `sampleRate` Hz. True when the block was processed, false when nothing was
  // done (no channel, 64-bit samples in the first channel, no active band and neither a dry level
  // above 0 nor declipping). Without bands it never processes.
  virtual bool Process(uint32_t sampleRate, std::vector<ChannelBuffer>& channels,
                       EFFX* effect) noexcept {
    (void)sampleRate;
    (void)channels;
    (void)effect;
    return false;
  }

  float dry = 0.0f;    // dry level; written to the project only when above 0
  int32_t declip = 0;  // non-zero: declipping on
};

// The frequency mask of an effect is a COMP.
using fmr = COMP;
