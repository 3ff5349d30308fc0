#pragma once
// MackieControl: the state of the Mackie-protocol control surface that the application object
// drives (W::mackieControl): which button lamps the program last lit and the last values sent to
// the surface's displays. Sending to the surface comes with the control-surface output.
//
// Threads: main (window) thread.
#include <array>
#include <cstdint>
#include <map>

class MackieControl {
 public:
  // Per note number: 1 when the program last lit that button's lamp, 0 when it last turned it
  // off; a note not in the map counts as 0.
  std::map<int32_t, int32_t> ledState;
  // The last values sent to the surface's displays; -1 forces the next refresh to send.
  std::array<int64_t, 3> displayCache{-1, -1, -1};
};
