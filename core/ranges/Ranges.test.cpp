#include "ranges/FRACTION.h"
#include "ranges/RANGE.h"

#include <gtest/gtest.h>

#include <climits>

TEST(Range, SetEndBelowStartGivesNegativeLengthAndEndRoundTrips) {
  SAMPLERANGE r(1000, 50);
  EXPECT_EQ(r.End(), 1050);
  r.SetEnd(400);
  EXPECT_EQ(r.start, 1000);
  EXPECT_EQ(r.length, -600);
  EXPECT_EQ(r.End(), 400);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct FixedEnd : BYTERANGE {
  int64_t End() const override { return 7; }
};
#pragma GCC diagnostic pop

TEST(Range, EndIsVirtualThroughTheBase) {
  FixedEnd c;
  const RANGE& base = c;
  EXPECT_EQ(base.End(), 7);
}

TEST(Range, CurveRangesOverTheirOwnTypes) {
  TRANGE<float> f(0.5f, 0.25f);
  EXPECT_FLOAT_EQ(f.End(), 0.75f);
  TRANGE<int32_t> i(10, 5);
  i.SetEnd(3);
  EXPECT_EQ(i.length, -7);

  TRANGE2<int64_t, float> r2(100, 20, 0.5f, 0.5f);
  EXPECT_EQ(r2.End(), 120);
  EXPECT_FLOAT_EQ(r2.End2(), 1.0f);
  r2.SetEnd(90);
  r2.SetEnd2(0.25f);
  EXPECT_EQ(r2.length, -10);
  EXPECT_FLOAT_EQ(r2.length2, -0.25f);
  EXPECT_EQ(r2.start, 100);
  EXPECT_FLOAT_EQ(r2.start2, 0.5f);
}

struct ReduceCase {
  FRACTION in, out;
};

TEST(Fraction, Reduce) {
  const ReduceCase cases[] = {
      {{6, -4}, {-3, 2}},   {{0, 7}, {0, 1}},        {{-10, 5}, {-2, 1}},
      {{12, 18}, {2, 3}},   {{-12, -18}, {2, 3}},    {{5, 0}, {5, 0}},
      {{7, 1}, {7, 1}},     {{3, 9}, {1, 3}},        {{-1, -3}, {1, 3}},
      {{1, -1}, {-1, 1}},
      {{INT64_MIN, 2}, {INT64_MIN / 2, 1}}, {{INT64_MIN, -1}, {INT64_MIN, 1}},
      {{3, INT64_MIN}, {-3, INT64_MIN}},
  };
  for (const auto& c : cases) {
    FRACTION f = c.in;
    EXPECT_EQ(f.Reduce(), c.out) << c.in.numerator << "/" << c.in.denominator;
  }
}

TEST(Fraction, MakeCommonDenominator) {
  struct Case {
    FRACTION a, b, wantA, wantB;
  } const cases[] = {
      {{3, 8}, {5, 8}, {3, 8}, {5, 8}},      // same denominator: untouched
      {{2, 8}, {4, 8}, {2, 8}, {4, 8}},      // ... not even reduced
      {{2, 4}, {1, 3}, {3, 6}, {2, 6}},
      {{1, 2}, {1, 4}, {4, 8}, {2, 8}},      // product, not the least common multiple
      {{-1, 2}, {2, -6}, {-3, 6}, {-2, 6}},
  };
  for (const auto& c : cases) {
    FRACTION a = c.a, b = c.b;
    FRACTION::MakeCommonDenominator(a, b);
    EXPECT_EQ(a, c.wantA);
    EXPECT_EQ(b, c.wantB);
  }
}
