#pragma once
// The drum-loop grid of a drum-loop MIDI payload: rows of steps, played `num` times over the part,
// each step a 1/`bs` note. Only the grid shape that the part length needs is here yet; the cells,
// editing, drawing and event building come with the drum-loop editor.
//
// Threads: owned by its payload; user-interface thread, read by the engine while held still.
#include <cstdint>
#include <string>
#include <vector>

struct DrumBeat {};

struct DrumInstrument {
  std::wstring name;
  std::vector<DrumBeat> beats;  // the steps, left to right
};

class DrumEditor {
 public:
  std::vector<DrumInstrument> instruments;  // the rows, top to bottom
  int32_t num = 1;                          // repeats of the pattern over the part (saved as "num")
  int32_t bs = 16;                          // resolution: a step is a 1/bs note (saved as "bs")

  // Samples of the whole loop at `rate` and `tempo` (beats per minute): a step lasts
  // ((rate × 60) / tempo × 4) / bs samples, computed in signed 32-bit integers with each quotient
  // truncated, and the loop is step × (steps of the first row) × num. 0 when it cannot be computed:
  // no rows, a tempo or resolution of 0 or below (no division by zero), or a result of 0 or below.
  uint64_t LoopLength(uint32_t rate, int32_t tempo) const;
};
