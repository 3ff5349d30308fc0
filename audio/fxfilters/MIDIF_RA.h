#pragma once
// MIDIF_RA: the tempo-ramp MIDI filter, which plays a MIDI part from a start tempo to an end tempo
// (beats per minute); GetRampedMidiLength: the length of a MIDI part as its first ramp stretches
// it. The ramp's playback comes with the MIDI filters; the project model reads the two tempos to
// size the part.
//
// Defined in this header only, so that the project model may include it (and dynamic_cast to the
// filter) without linking this library, which would make a cycle.
//
// Copies are member-wise, as for EFFX; Clone keeps the kind.
//
// Threads: as EFFX for the filter; GetRampedMidiLength runs on whichever thread asks for the
// part's length (main, engine, renderer) and takes no lock, like the length rules.
#include <cstdint>
#include <memory>

#include "model/EFFX.h"
#include "model/PART.h"

class MIDIF_RA : public EFFX {
 public:
  MIDIF_RA() = default;
  MIDIF_RA(const MIDIF_RA& other) = default;
  MIDIF_RA& operator=(const MIDIF_RA& other) = default;
  ~MIDIF_RA() override = default;

  std::shared_ptr<EFFX> Clone() const override { return std::make_shared<MIDIF_RA>(*this); }

  // Beats per minute at the part's start and at its end; equal values leave the tempo alone.
  int32_t startTempo = 120;
  int32_t endTempo = 120;
};

// The part's content length (samples) as its tempo ramp stretches it, and the stretch factor in
// `ratio`: 0 (ratio 1) when the part has no MIDI payload; otherwise, for the first MIDIF_RA of
// the part's chain whose tempos a and b differ, (a / ((a + b) x 0.5)) x content length computed
// in single-precision floats and truncated; without such a filter the content length (ratio 1).
// A tempo of 0 or below is no tempo (it would shrink the part to nothing or divide by zero), and a
// product beyond 64 bits is no sample count: such a ramp leaves the content length as it is,
// ratio 1.
inline uint64_t GetRampedMidiLength(const PART& part, float& ratio) {
  ratio = 1.0f;
  if (!part.GetMidiData()) return 0;
  for (const auto& effect : part.effects) {
    const auto* ramp = dynamic_cast<const MIDIF_RA*>(effect.get());
    if (!ramp || ramp->startTempo == ramp->endTempo) continue;
    if (ramp->startTempo <= 0 || ramp->endTempo <= 0) break;
    const float mean = static_cast<float>(int64_t{ramp->startTempo} + ramp->endTempo) * 0.5f;
    const float r = static_cast<float>(ramp->startTempo) / mean;
    const float length = r * static_cast<float>(part.contentLength);
    if (!(length < 0x1p64f)) break;
    ratio = r;
    return static_cast<uint64_t>(length);
  }
  return part.contentLength;
}
