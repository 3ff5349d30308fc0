#include "automation/CURVE.h"

#include <algorithm>

namespace CURVE {

CURVE::CURVE() = default;
CURVE::~CURVE() = default;

int64_t CURVE::GetEndTime(const CURVE& curve) {
  if (curve.points.empty()) return 0;
  int64_t end = curve.points.front().t;
  for (const auto& p : curve.points) end = std::max(end, p.t);
  return end;
}

}  // namespace CURVE

CURVEDATA::CURVEDATA() = default;
CURVEDATA::~CURVEDATA() = default;
