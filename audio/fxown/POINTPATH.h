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
  // As an output pan each point is one channel: `x` its level (1.0 = unity), `y` a second value.
  // Neutral (the pan changes nothing): every point at level 1 and second value 0, within 0.001;
  // an empty path is neutral. Any thread.
  bool IsNeutral() const noexcept {
    for (const Point& point : points) {
      if (point.x < 0.999f || point.x > 1.001f || point.y < -0.001f || point.y > 0.001f) {
        return false;
      }
    }
    return true;
  }

  std::vector<Point> points;
};
