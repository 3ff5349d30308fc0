#pragma once
// PR::POSITION: a musical position of the piano roll, the markers and the score: bar (measure) `m`
// counted from 0 (all bits set = no position) and the offset n/d of a whole note inside the bar
// (it may run past the bar line; it is then counted on in beats). Saved as the attributes m, n and d
// of a position element.
//
// Threads: a value; any thread, no sharing.
#include <cstdint>

#include "ranges/FRACTION.h"

namespace PR {

struct POSITION {
  uint64_t m = 0;
  int64_t n = 0;
  int64_t d = 1;
  // Travels with the position; no conversion reads or sets it (the piano roll's cursor keeps the
  // key of the clicked row in it). Not saved.
  int32_t word = 0;

  FRACTION Fraction() const noexcept { return FRACTION{n, d}; }
};

}  // namespace PR
