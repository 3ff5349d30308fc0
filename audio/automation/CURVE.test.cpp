#include "automation/CURVE.h"

#include <gtest/gtest.h>

namespace {

TEST(Curve, EndTimeIsTheLargestPointTime) {
  struct Case {
    const char* label;
    std::vector<CURVE::POINT> points;
    int64_t end;
  } cases[] = {
      {"no points", {}, 0},
      {"unsorted", {{500, 1}, {96000, 0}, {12, 0.5f}}, 96000},
      {"negative times compare signed", {{-10, 0}, {-5, 0}}, -5},
  };
  for (const auto& c : cases) {
    CURVEDATA curve;
    curve.points = c.points;
    EXPECT_EQ(CURVE::CURVE::GetEndTime(curve), c.end) << c.label;
  }
}

}  // namespace
