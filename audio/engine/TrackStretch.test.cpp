// Run-time track stretch, driven block by block as the track effects job drives it. The stretcher
// and the converter are not sample exact: the tests look at levels, lengths and what is left alone.
#include "engine/TrackStretch.h"

#include <gtest/gtest.h>

#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/TrackChannels.h"
#include "model/SceneTestSupport.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint64_t kBlock = 512;

// A block source: a 440 Hz sine of amplitude 0.5 (channel 1 negated), continued across blocks.
struct Sine {
  uint64_t frame = 0;
  void Fill(std::vector<std::vector<float>>& blocks) {
    for (uint64_t k = 0; k < kBlock; ++k, ++frame) {
      const float v = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * frame / kRate));
      for (size_t c = 0; c < blocks.size(); ++c) blocks[c][k] = (c % 2) ? -v : v;
    }
  }
};

double Rms(const std::vector<float>& block) {
  double sum = 0;
  for (float v : block) sum += double(v) * v;
  return std::sqrt(sum / block.size());
}

struct Blocks {
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
  explicit Blocks(uint32_t channels) : data(channels, std::vector<float>(kBlock)) {
    for (auto& d : data) pointers.push_back(d.data());
  }
};

TEST(TrackStretch, FactorsChooseTheRoad) {
  struct Case {
    const char* label;
    float rtf1, rtf2;
    bool timeStretch;
    float t;
    bool active;
  } cases[] = {{"both off", 1.0f, 1.0f, true, 1.0f, false},
               {"within a thousandth", 1.0005f, 1.0f, true, 1.0005f, false},
               {"time stretch", 2.0f, 1.0f, true, 2.0f, true},
               {"resample wins", 2.0f, 1.5f, false, 1.5f, true},
               {"resample factor within a thousandth", 1.5f, 1.0009f, true, 1.5f, true},
               {"slower", 0.5f, 1.0f, true, 0.5f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const TrackStretchChoice choice = ChooseTrackStretch(c.rtf1, c.rtf2);
    EXPECT_EQ(choice.timeStretch, c.timeStretch);
    EXPECT_FLOAT_EQ(choice.t, c.t);
    EXPECT_EQ(choice.active, c.active);
  }
}

TEST(TrackStretch, BlocksStayAsTheyAreWhenNothingApplies) {
  struct Case {
    const char* label;
    float rtf1, rtf2;
    bool playing;
    uint64_t prepared;  // block length the state was prepared for
  } cases[] = {{"transport stopped", 2.0f, 1.0f, false, kBlock},
               {"factor within a thousandth", 1.0005f, 1.0f, true, kBlock},
               {"block longer than prepared", 2.0f, 1.0f, true, kBlock / 2},
               {"resample road stopped", 1.0f, 1.5f, false, kBlock}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto state = MakeRuntimeStretchingTrack();
    ASSERT_HRESULT_SUCCEEDED(PrepareTrackStretch(*state, 2, c.prepared, kRate, c.rtf1, c.rtf2));
    Blocks blocks(2);
    Sine sine;
    for (int b = 0; b < 20; ++b) {
      sine.Fill(blocks.data);
      const auto before = blocks.data;
      StretchTrackBlock(*state, blocks.pointers.data(), 2, kBlock, c.rtf1, c.rtf2, c.playing, false);
      ASSERT_EQ(blocks.data, before) << "block " << b;
    }
  }
}

TEST(TrackStretch, UnpreparedStateLeavesTheBlock) {
  RUNTIME_STRETCHING_TRACK state;
  Blocks blocks(1);
  Sine sine;
  sine.Fill(blocks.data);
  const auto before = blocks.data;
  StretchTrackBlock(state, blocks.pointers.data(), 1, kBlock, 2.0f, 1.0f, true, false);
  EXPECT_EQ(blocks.data, before);
  EXPECT_EQ(PrepareTrackStretch(state, 0, kBlock, kRate, 2.0f, 1.0f), E_INVALIDARG);
}

// Both roads, faster and slower: the blocks keep the level of the sine, and what waits in the
// FIFOs stays bounded (a slower track must not grow them without end).
TEST(TrackStretch, RoadsKeepTheLevelAndBoundTheBacklog) {
  struct Case {
    const char* label;
    float rtf1, rtf2;
  } cases[] = {{"stretch faster", 1.5f, 1.0f},
               {"stretch slower", 0.5f, 1.0f},
               {"resample faster", 1.0f, 1.5f},
               {"resample slower", 1.0f, 0.5f}};
  const double sineRms = 0.5 / std::sqrt(2.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto state = MakeRuntimeStretchingTrack();
    ASSERT_HRESULT_SUCCEEDED(PrepareTrackStretch(*state, 2, kBlock, kRate, c.rtf1, c.rtf2));
    Blocks blocks(2);
    Sine sine;
    int judged = 0, inBand = 0;
    uint64_t largestBacklog = 0;
    for (int b = 0; b < 600; ++b) {
      sine.Fill(blocks.data);
      StretchTrackBlock(*state, blocks.pointers.data(), 2, kBlock, c.rtf1, c.rtf2, true, false);
      for (auto& fifo : state->fifos) largestBacklog = std::max(largestBacklog, fifo->Size() / 4);
      if (b < 100) continue;  // start-up
      ++judged;
      const double rms = Rms(blocks.data[0]);
      if (rms > sineRms * 0.6 && rms < sineRms * 1.4) ++inBand;
    }
    EXPECT_GT(inBand, judged * 8 / 10);
    EXPECT_LE(largestBacklog, 6 * kBlock);
  }
}

TEST(TrackStretch, SlowerStretchFeedsOnlyWhileFewerThanFourBlocksWait) {
  auto state = MakeRuntimeStretchingTrack();
  ASSERT_HRESULT_SUCCEEDED(PrepareTrackStretch(*state, 1, kBlock, kRate, 0.5f, 1.0f));
  Blocks blocks(1);
  Sine sine;
  int available = 0;
  for (int b = 0; b < 400; ++b) {
    sine.Fill(blocks.data);
    StretchTrackBlock(*state, blocks.pointers.data(), 1, kBlock, 0.5f, 1.0f, true, false);
    available = std::max(available, state->stretcher->available());
  }
  // One fed block adds about two blocks of output to what was below four blocks.
  EXPECT_GE(available, static_cast<int>(3 * kBlock));
  EXPECT_LT(available, static_cast<int>(8 * kBlock));
}

TEST(TrackStretch, InstrumentOutputIsQueuedAndTheBlockZeroedWhileStarting) {
  auto state = MakeRuntimeStretchingTrack();
  ASSERT_HRESULT_SUCCEEDED(PrepareTrackStretch(*state, 1, kBlock, kRate, 1.5f, 1.0f));
  Blocks blocks(1);
  Sine sine;
  sine.Fill(blocks.data);
  StretchTrackBlock(*state, blocks.pointers.data(), 1, kBlock, 1.5f, 1.0f, true, true);
  ASSERT_LT(state->stretcher->available(), static_cast<int>(kBlock)) << "still starting";
  EXPECT_EQ(blocks.data[0], std::vector<float>(kBlock, 0.0f));
}

TEST(TrackStretch, TrackStepUsesTheChannelRecords) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  auto window = RegisterWindowWith(scene);
  window->audioDevice.sampleRate = kRate;
  auto track = AddTrackTo(scene);
  track->forcedChannelCount = 2;
  track->BufferOp(kBufferResize, static_cast<int32_t>(kBlock));
  TrackRenderState* state = GetTrackRenderState(*track);
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(state->channels.size(), 2u);
  for (auto& channel : state->channels) channel.render.assign(kBlock * sizeof(float), 0);

  EXPECT_HRESULT_SUCCEEDED(PrepareTrackStretch(*window, *track, kBlock));
  EXPECT_FALSE(track->rts) << "no factor, no state";
  track->rtf2 = 1.5f;
  ASSERT_HRESULT_SUCCEEDED(PrepareTrackStretch(*window, *track, kBlock));
  ASSERT_TRUE(track->rts);
  EXPECT_EQ(track->rts->resamplers.size(), 2u);

  auto fill = [&](float v) {
    for (auto& channel : state->channels) {
      auto* f = reinterpret_cast<float*>(channel.render.data());
      std::fill(f, f + kBlock, v);
    }
  };
  window->playing = false;
  fill(0.25f);
  RunTrackStretch(*window, *track, kBlock, false);
  EXPECT_EQ(track->rts->fifos[0]->Size(), 0u) << "stopped: nothing happens";
  window->playing = true;
  RunTrackStretch(*window, *track, kBlock, false);
  EXPECT_NEAR(static_cast<double>(track->rts->fifos[1]->Size() / 4), kBlock / 1.5, 2.0);
}

}  // namespace
