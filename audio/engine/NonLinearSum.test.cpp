#include "engine/NonLinearSum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The rule in its two-step form: shift both samples by 1, multiply when both are negative, else
// 2(a' + b') - a'b' - 2, and shift back.
double TwoStepSum(double a, double b) {
  const double a1 = a + 1;
  const double b1 = b + 1;
  const double z = (a1 < 1 && b1 < 1) ? a1 * b1 : 2 * (a1 + b1) - a1 * b1 - 2;
  return z - 1;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(NonLinearSum, GivesTheDocumentedValues) {
  struct Case {
    float a, b, expected;
  } cases[] = {
      {0.5f, 0.5f, 0.75f}, {-0.5f, -0.5f, -0.75f}, {0.5f, -0.5f, 0.25f}, {-0.5f, 0.5f, 0.25f},
      {1.0f, 1.0f, 1.0f},  {-1.0f, -1.0f, -1.0f},  {0.0f, 0.3f, 0.3f},   {-0.7f, 0.0f, -0.7f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NonLinearSum(c.a, c.b), c.expected) << c.a << " with " << c.b;
    EXPECT_EQ(NonLinearSum(double(c.a), double(c.b)), double(c.expected)) << c.a << " with " << c.b;
  }
}

TEST(NonLinearSum, EqualsTheTwoStepFormulaOverTheWholeRange) {
  for (int i = -20; i <= 20; ++i) {
    for (int j = -20; j <= 20; ++j) {
      const double a = i / 20.0;
      const double b = j / 20.0;
      EXPECT_NEAR(NonLinearSum(a, b), TwoStepSum(a, b), 1e-12) << a << " with " << b;
    }
  }
}

TEST(NonLinearSum, ZeroIsAnExactIdentityEvenForTinySamples) {
  for (float b : {1e-9f, -1e-9f, 0.1f, -0.3333f, 1e-30f}) {
    EXPECT_EQ(NonLinearSum(0.0f, b), b);
    EXPECT_EQ(NonLinearSum(b, 0.0f), b);
  }
}

TEST(SampleAccumulator, FollowsTheAccumulatorRule) {
  const std::vector<float> block{0.5f, -0.5f, 0.25f};
  struct Case {
    const char* label;
    std::vector<float> buffer;
    int32_t count;
    const float* samples;
    uint64_t n;
    float gain;
    uint64_t at;
    bool noCount;
    bool nanGuard;
    std::vector<float> expected;
    int32_t expectedCount;
  } cases[] = {
      {"first at unity is a copy", {9, 9, 9}, 0, block.data(), 3, 1.0f, 0, false, false,
       {0.5f, -0.5f, 0.25f}, 1},
      {"first within the dead band is a plain copy", {9, 9, 9}, 0, block.data(), 3, 1.005f, 0,
       false, false, {0.5f, -0.5f, 0.25f}, 1},
      {"first at half gain sums into the current content", {0.5f, 0.5f, 0.5f}, 0, block.data(), 3,
       0.5f, 0, false, false,
       {NonLinearSum(0.5f, 0.25f), NonLinearSum(0.5f, -0.25f), NonLinearSum(0.5f, 0.125f)}, 1},
      {"later contribution into zeroes is unchanged", {0, 0, 0}, 1, block.data(), 3, 1.0f, 0,
       false, false, {0.5f, -0.5f, 0.25f}, 2},
      {"later contribution sums", {0.5f, -0.5f, 0.5f}, 2, block.data(), 3, 1.0f, 0, false, false,
       {0.75f, -0.75f, NonLinearSum(0.5f, 0.25f)}, 3},
      {"later contribution within the band applies the gain", {0, 0, 0}, 1, block.data(), 3,
       1.005f, 0, false, false, {0.5f * 1.005f, -0.5f * 1.005f, 0.25f * 1.005f}, 2},
      {"first silence zeroes", {9, 9, 9}, 0, nullptr, 3, 1.0f, 0, false, false, {0, 0, 0}, 1},
      {"later silence leaves the buffer", {9, 9, 9}, 1, nullptr, 3, 1.0f, 0, false, false,
       {9, 9, 9}, 2},
      {"noCount keeps the count", {9, 9, 9}, 0, block.data(), 3, 1.0f, 0, true, false,
       {0.5f, -0.5f, 0.25f}, 0},
      {"offset writes only the range", {9, 9, 9, 9}, 0, block.data(), 2, 1.0f, 2, false, false,
       {9, 9, 0.5f, -0.5f}, 1},
      {"n = 0 does nothing", {9}, 0, block.data(), 0, 1.0f, 0, false, false, {9}, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    SampleAccumulator accumulator{c.buffer.data(), c.count};
    accumulator.Add(c.samples, c.n, c.gain, c.at, c.noCount, c.nanGuard);
    EXPECT_EQ(c.buffer, c.expected);
    EXPECT_EQ(accumulator.count, c.expectedCount);
  }
}

TEST(SampleAccumulator, NullTargetDoesNothing) {
  const float sample = 0.5f;
  SampleAccumulator accumulator;
  accumulator.Add(&sample, 1, 1.0f, 0, false, false);
  EXPECT_EQ(accumulator.count, 0);
}

TEST(SampleAccumulator, NanGuardReplacesExistingNanAndDropsIncomingNan) {
  const float incoming[3] = {0.5f, kNaN, 0.5f};
  float buffer[3] = {kNaN, 0.25f, 0.5f};
  SampleAccumulator guarded{buffer, 1};
  guarded.Add(incoming, 3, 1.0f, 0, false, true);
  EXPECT_EQ(buffer[0], 0.5f);
  EXPECT_EQ(buffer[1], 0.25f);
  EXPECT_EQ(buffer[2], 0.75f);

  float unguarded[2] = {kNaN, 0.25f};
  SampleAccumulator plain{unguarded, 1};
  plain.Add(incoming, 2, 1.0f, 0, false, false);
  EXPECT_TRUE(std::isnan(unguarded[0]));
  EXPECT_TRUE(std::isnan(unguarded[1]));
}

TEST(AccumulateSamples, SumsDoublesWithTheSameRule) {
  const double block[2] = {0.5, -0.5};
  double buffer[2] = {0.5, -0.5};
  int32_t count = 1;
  AccumulateSamples(buffer, count, block, 2, 1.0f, 0, false, false);
  EXPECT_EQ(buffer[0], 0.75);
  EXPECT_EQ(buffer[1], -0.75);
  EXPECT_EQ(count, 2);
}

TEST(NormalizeToPeak, ScalesToTheTargetOrOnlyAttenuates) {
  struct Case {
    const char* label;
    std::vector<float> samples;
    float target;
    bool attenuateOnly;
    std::vector<float> expected;
  } cases[] = {
      {"attenuate only, quieter than target", {0.5f, -0.25f}, 1.0f, true, {0.5f, -0.25f}},
      {"attenuate only, louder than target", {2.0f, -1.0f, 0.5f}, 1.0f, true, {1.0f, -0.5f, 0.25f}},
      {"attenuate only, within 1%", {1.005f}, 1.0f, true, {1.005f}},
      {"attenuate only, silent", {0, 0}, 1.0f, true, {0, 0}},
      {"scale up", {0.5f, -0.25f}, 1.0f, false, {1.0f, -0.5f}},
      {"scale, silent", {0, 0, 0}, 1.0f, false, {0, 0, 0}},
      {"long block", std::vector<float>(37, -4.0f), 1.0f, false, std::vector<float>(37, -1.0f)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(NormalizeToPeak(c.target, c.samples.data(), c.samples.size(), c.attenuateOnly),
              c.samples.size());
    EXPECT_EQ(c.samples, c.expected);
  }
  float untouched = 3.0f;
  EXPECT_EQ(NormalizeToPeak(1.0f, &untouched, 0, false), 0u);
  EXPECT_EQ(untouched, 3.0f);
}

}  // namespace
