#pragma once
// POINTPATH: a path of points, the output pan path of a part (PART::outpan). This first form of the
// own audio processors library holds the record with its copy; drawing, editing and the pan
// evaluation come with the panner code.
//
// Threads: no lock; the path is changed on the main thread and read by the engine while the part
// is held still.
#include <vector>

class POINTPATH {
 public:
  struct Point {
    float x = 0;
    float y = 0;
  };

  POINTPATH() = default;
  // Copies every point.
  POINTPATH(const POINTPATH&) = default;
  POINTPATH& operator=(const POINTPATH&) = default;

  // A part writes "outpan" only when its path is not empty.
  bool empty() const noexcept { return points.empty(); }

  std::vector<Point> points;
};
