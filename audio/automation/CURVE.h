#pragma once
// CURVE::CURVE: a parameter curve, a list of points (position in samples from the part start,
// value). The automation-curve payload CURVEDATA and the DMX payload are curves. Only the points and
// their end time are here yet; evaluation, targets and editing come with the automation subsystem.
//
// Threads: user-interface thread; the engine reads the points while the curve is held still.
#include <cstdint>
#include <memory>
#include <vector>

namespace CURVE {

struct POINT {
  int64_t t = 0;     // samples from the part start
  float v = 0.0f;
};

class CURVE {
 public:
  CURVE();
  virtual ~CURVE();

  std::vector<POINT> points;

  // The largest time among the points (signed comparison); 0 when there is none.
  static int64_t GetEndTime(const CURVE& curve);
};

}  // namespace CURVE

// The automation-curve payload of a part (channel slot "curve").
class CURVEDATA : public CURVE::CURVE {
 public:
  CURVEDATA();
  ~CURVEDATA() override;

  uint8_t madeForPart = 0;  // set to 1 by the curve part made for another part
};
