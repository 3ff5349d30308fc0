#include "fxfilters/REBUFFER.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

bool EventSet(REBUFFER& buffer) { return buffer.DataSignalled(); }

std::vector<float> Floats(REBUFFER& buffer) {
  std::vector<float> values(buffer.data.size() / sizeof(float));
  std::memcpy(values.data(), buffer.data.data(), values.size() * sizeof(float));
  return values;
}

TEST(Rebuffer, NewQueueIsEmptyWithEventNotSignalled) {
  auto buffer = CreateRebuffer();
  ASSERT_NE(buffer, nullptr);
  ASSERT_NE(buffer->dataReady, nullptr);
  EXPECT_EQ(buffer->Size(), 0u);
  EXPECT_FALSE(EventSet(*buffer));
  EXPECT_EQ(buffer->open32.block, nullptr);
  EXPECT_EQ(buffer->open32.count.load(), 0);
  EXPECT_EQ(buffer->open64.count.load(), 0);
}

TEST(Rebuffer, AppendAppliesGainOnlyOutsideTheDeadBandAndReportsThePeak) {
  const std::vector<float> source{0.5f, -0.25f, 0.125f};
  struct Case {
    const char* label;
    const float* samples;
    float gain;
    std::vector<float> expected;
    float peak;
  } cases[] = {
      {"unity", source.data(), 1.0f, {0.5f, -0.25f, 0.125f}, 0.5f},
      {"inside band high", source.data(), 1.01f, {0.5f, -0.25f, 0.125f}, 0.5f},
      {"inside band low", source.data(), 0.99f, {0.5f, -0.25f, 0.125f}, 0.5f},
      {"half", source.data(), 0.5f, {0.25f, -0.125f, 0.0625f}, 0.25f},
      {"negative gain", source.data(), -2.0f, {-1.0f, 0.5f, -0.25f}, 1.0f},
      {"silence", nullptr, 0.5f, {0.0f, 0.0f, 0.0f}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto buffer = CreateRebuffer();
    float peakOut = -1;
    EXPECT_EQ(buffer->Append(c.samples, 3 * sizeof(float), &peakOut, c.gain), c.peak);
    EXPECT_EQ(peakOut, c.peak);
    EXPECT_EQ(Floats(*buffer), c.expected);
    EXPECT_TRUE(EventSet(*buffer));
    EXPECT_EQ(buffer->open32.count.load(), 1);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(buffer->open32.block), buffer->data.data());
  }
}

TEST(Rebuffer, AppendOpensTheNewestBlockAndZeroBytesDoNothing) {
  auto buffer = CreateRebuffer();
  const float first[2] = {1, 2};
  const float second[2] = {3, 4};
  buffer->Append(first, sizeof(first), nullptr, 1.0f);
  buffer->open32.count.store(5);
  buffer->Append(second, sizeof(second), nullptr, 1.0f);
  EXPECT_EQ(buffer->open32.count.load(), 1);
  EXPECT_EQ(buffer->open32.block[0], 3.0f);
  EXPECT_EQ(buffer->Append(second, 0, nullptr, 1.0f), 0.0f);
  EXPECT_EQ(buffer->Size(), sizeof(first) + sizeof(second));
}

TEST(Rebuffer, ReadTakesFromTheFrontAndResetsTheEventWhenEmpty) {
  auto buffer = CreateRebuffer();
  const float samples[4] = {1, 2, 3, 4};
  buffer->Append(samples, sizeof(samples), nullptr, 1.0f);
  float out[4] = {};
  EXPECT_EQ(buffer->Read(out, 3 * sizeof(float), 0, 0), 3 * sizeof(float));
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[2], 3.0f);
  EXPECT_TRUE(EventSet(*buffer));
  EXPECT_EQ(buffer->Size(), sizeof(float));
  EXPECT_EQ(buffer->Read(out, sizeof(out), 0, 0), sizeof(float));
  EXPECT_EQ(out[0], 4.0f);
  EXPECT_FALSE(EventSet(*buffer));
  EXPECT_EQ(buffer->Read(out, sizeof(out), 0, 0), 0u);
}

TEST(Rebuffer, AWaiterWakesWhenDataArrivesAndTimesOutOnAnEmptyQueue) {
  auto buffer = CreateRebuffer();
  EXPECT_FALSE(buffer->WaitForData(20));
  std::thread producer([&buffer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const float sample = 0.5f;
    buffer->Append(&sample, sizeof(sample), nullptr, 1.0f);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(buffer->WaitForData(5000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  producer.join();
  // Data that is already there is seen without waiting; once drained, a wait times out again.
  EXPECT_TRUE(buffer->WaitForData(0));
  float out = 0;
  EXPECT_EQ(buffer->Read(&out, sizeof(out), 0, 0), sizeof(out));
  EXPECT_FALSE(buffer->WaitForData(20));
  // A read with a timeout waits for data in the same way.
  std::thread later([&buffer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const float sample = 0.25f;
    buffer->Append(&sample, sizeof(sample), nullptr, 1.0f);
  });
  EXPECT_EQ(buffer->Read(&out, sizeof(out), 5000, 0), sizeof(out));
  EXPECT_EQ(out, 0.25f);
  later.join();
}

TEST(Rebuffer, ReadWithFlagsTakesNothingAndNullDestinationDiscards) {
  auto buffer = CreateRebuffer();
  const float samples[2] = {1, 2};
  buffer->Append(samples, sizeof(samples), nullptr, 1.0f);
  float out = 0;
  EXPECT_EQ(buffer->Read(&out, sizeof(out), 0, 1), 0u);
  EXPECT_EQ(buffer->Size(), sizeof(samples));
  EXPECT_EQ(buffer->Read(nullptr, sizeof(float), 0, 0), sizeof(float));
  EXPECT_EQ(Floats(*buffer), std::vector<float>{2.0f});
}

TEST(Rebuffer, ReadWaitsForDataUpToTheTimeOut) {
  auto buffer = CreateRebuffer();
  float out = 0;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(buffer->Read(&out, sizeof(out), 30, 0), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));

  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const float value = 7;
    buffer->Append(&value, sizeof(value), nullptr, 1.0f);
  });
  EXPECT_EQ(buffer->Read(&out, sizeof(out), 10000, 0), sizeof(out));
  writer.join();
  EXPECT_EQ(out, 7.0f);
}

TEST(Rebuffer, OpenBlocksFollowGrowthAndReadsAndClearDropsThem) {
  auto buffer = CreateRebuffer();
  const float samples[2] = {1, 2};
  buffer->Append(samples, sizeof(samples), nullptr, 1.0f);
  const float opened[2] = {5, 6};
  buffer->Append(opened, sizeof(opened), nullptr, 1.0f);
  {
    std::lock_guard lock(buffer->mutex);
    // Far beyond any capacity so far: the vector must move its data.
    buffer->GrowLocked(1 << 20);
    buffer->open64.block = reinterpret_cast<double*>(buffer->data.data() + (1 << 20));
  }
  ASSERT_NE(buffer->open32.block, nullptr);
  EXPECT_EQ(buffer->open32.block[0], 5.0f);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(buffer->open32.block), buffer->data.data() + 8);

  EXPECT_EQ(buffer->Read(nullptr, sizeof(float), 0, 0), sizeof(float));
  ASSERT_NE(buffer->open32.block, nullptr);
  EXPECT_EQ(buffer->open32.block[1], 6.0f);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(buffer->open32.block), buffer->data.data() + 4);

  // Consuming the open block itself leaves no pointer into data the queue gave up.
  EXPECT_EQ(buffer->Read(nullptr, 3 * sizeof(float), 0, 0), 3 * sizeof(float));
  EXPECT_EQ(buffer->open32.block, nullptr);
  EXPECT_EQ(buffer->open32.count.load(), 1);
  EXPECT_NE(buffer->open64.block, nullptr);

  buffer->Clear();
  EXPECT_EQ(buffer->Size(), 0u);
  EXPECT_EQ(buffer->open64.block, nullptr);
  EXPECT_FALSE(EventSet(*buffer));
}

TEST(Rebuffer, ReserveGrowsCapacityButNeverShrinksIt) {
  auto buffer = CreateRebuffer();
  buffer->Reserve(10000);
  EXPECT_EQ(buffer->data.capacity(), 10000u);
  buffer->Reserve(20000);
  buffer->Reserve(10000);
  EXPECT_EQ(buffer->data.capacity(), 20000u);
}

}  // namespace
