// Track jobs as the pre-mix step and the mix call them: the track pool, the effects job's passes
// and skips, the three modes of the mix's effects jobs, the shared effects and the render job of
// a recording track.
#include "engine/TrackJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineState.h"
#include "engine/EngineTestSupport.h"
#include "engine/TrackChannels.h"
#include "hosting/VSTEFF.h"
#include "hosting/VV.h"
#include "model/LINK.h"
#include "model/SceneTestSupport.h"
#include "model/TIMELINE.h"
#include "shell/W.h"

namespace {

constexpr int32_t kFrames = 64;

// An effect that multiplies every sample of every block it is given by `gain` and notes each
// call: the number of calls and, of the last call, the sample pointers of its blocks.
class GainEffect final : public EFFX {
 public:
  explicit GainEffect(float g, bool wide = true) : gain(g), can64(wide) {}
  uint64_t ProcessBlock(uint32_t, std::vector<ChannelBuffer>& channels, std::vector<ChannelSource>&,
                        std::span<void* const>, uint32_t) noexcept override {
    ++calls;
    seen.clear();
    for (ChannelBuffer& block : channels) {
      seen.push_back(block.samples);
      if (block.format == 1) {
        auto* samples = static_cast<double*>(block.samples);
        for (uint64_t i = 0; i < block.bytes / 8; ++i) samples[i] *= gain;
      } else {
        auto* samples = static_cast<float*>(block.samples);
        for (uint64_t i = 0; i < block.bytes / 4; ++i) samples[i] *= gain;
      }
    }
    return channels.empty() ? 0 : channels[0].bytes;
  }
  HRESULT CanProcess64Bit() const noexcept override { return can64 ? S_OK : E_NOTIMPL; }
  float gain;
  bool can64;
  std::atomic<int> calls{0};
  std::vector<void*> seen;
};

// A plug-in effect whose instance takes MIDI (an instrument for the effects job); it has no host,
// so running it changes nothing.
std::shared_ptr<VSTEFF> Instrument(W& app) {
  auto instance = std::make_shared<VV>();
  instance->midiInputs = 1;
  return std::make_shared<VSTEFF>(&app, instance);
}

std::atomic<int> poolRuns{0};
void CALLBACK CountingWork(PTP_CALLBACK_INSTANCE, PVOID, PTP_WORK) {
  Sleep(1);
  ++poolRuns;
}

struct TrackJobsTest : ::testing::Test {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<W> app;
  std::vector<LINK> links;

  void SetUp() override {
    app = RegisterWindowWith(scene);
    SetUpEngineDevice(*app, kFrames, 0, 2);
    app->playing = true;
  }
  void TearDown() override { W::Windows().clear(); }

  // A stereo track with channel records, linked at both channels.
  std::shared_ptr<TRACK> Track() {
    auto track = AddEngineTrack(scene, 2, kFrames);
    for (uint64_t c = 0; c < 2; ++c) {
      LINK link;
      link.from.track = track;
      link.from.ci = c;
      links.push_back(link);
    }
    return track;
  }
  static TrackRenderState& State(TRACK& track) { return *GetTrackRenderState(track); }
  // Fills the render buffer of each channel with value(c, i) (engine width B).
  template <typename T>
  void FillRender(TRACK& track, float base) {
    for (size_t c = 0; c < State(track).channels.size(); ++c) {
      std::vector<uint8_t>& render = State(track).channels[c].render;
      render.assign(kFrames * sizeof(T), 0);
      for (int32_t i = 0; i < kFrames; ++i) {
        const T v = static_cast<T>(base + static_cast<float>(c) * 0.25f + static_cast<float>(i) / 128.0f);
        SetEngineSample(render, sizeof(T) == 8, static_cast<size_t>(i), v);
      }
    }
  }
  // Puts one block of value(c, i) into each channel's FIFO (the mix reads it into the render
  // buffer).
  void FillFifo(TRACK& track, float base) {
    for (size_t c = 0; c < State(track).channels.size(); ++c) {
      std::vector<float> block(kFrames);
      for (int32_t i = 0; i < kFrames; ++i) {
        block[i] = base + static_cast<float>(c) * 0.25f + static_cast<float>(i) / 128.0f;
      }
      State(track).channels[c].fifo->Append(block.data(), block.size() * 4, nullptr, 1.0f);
    }
  }
  static float RenderAt(TRACK& track, size_t c, int32_t i) {
    return static_cast<float>(EngineSample(State(track).channels[c].render, false, static_cast<size_t>(i)));
  }
};

TEST(TrackEffectsPoolTest, MaximumThreadsFollowTheProcessorCount) {
  const struct {
    int processors;
    int threads;
  } rows[] = {{1, 1}, {2, 2}, {3, 1}, {4, 2}, {8, 6}};
  for (const auto& row : rows) {
    EXPECT_EQ(TrackEffectsPoolMaxThreads(row.processors), row.threads) << row.processors;
  }
}

TEST(TrackEffectsPoolTest, WaitAllReturnsAfterEverySubmittedItemRan) {
  auto pool = MakeTrackEffectsPool(TrackEffectsPoolMaxThreads(8));
  ASSERT_TRUE(pool);
  TrackJobBlock job;
  for (int round = 0; round < 2; ++round) {
    poolRuns = 0;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(pool->Submit(job, &CountingWork));
    pool->WaitAll();
    EXPECT_EQ(poolRuns.load(), 20) << round;
  }
}

// Every mode gives the same render buffers: effects run for monitored tracks that hold an
// instrument, in chain order, on the block read from the track's FIFO.
TEST_F(TrackJobsTest, EffectsModesGiveBitIdenticalRenderBuffers) {
  std::vector<std::vector<float>> results;
  for (int32_t mode : {0, 1, 2}) {
    W::Windows().clear();
    scene = std::make_shared<AE>();
    links.clear();
    SetUp();
    app->thread_effects = mode;
    std::vector<std::shared_ptr<TRACK>> tracks;
    for (int t = 0; t < 4; ++t) {
      auto track = Track();
      track->dm = 2;
      track->AddEffect(track, Instrument(*app));
      track->AddEffect(track, std::make_shared<GainEffect>(0.5f + 0.125f * static_cast<float>(t)));
      track->AddEffect(track, std::make_shared<GainEffect>(3.0f));
      FillFifo(*track, 0.01f * static_cast<float>(t));
      tracks.push_back(track);
    }
    app->RunTrackEffectJobs(links, kFrames);
    std::vector<float> all;
    for (auto& track : tracks) {
      for (size_t c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < kFrames; ++i) all.push_back(RenderAt(*track, c, i));
      }
    }
    results.push_back(all);
  }
  ASSERT_EQ(results[0].size(), 4u * 2u * kFrames);
  // Track 1, channel 1, frame 8: (0.01 + 0.25 + 8/128) x 0.625 x 3.
  const float expected = ((0.01f + 0.25f + 8.0f / 128.0f) * 0.625f) * 3.0f;
  EXPECT_EQ(results[0][1 * 2 * kFrames + 1 * kFrames + 8], expected);
  EXPECT_EQ(0, std::memcmp(results[0].data(), results[1].data(), results[0].size() * 4));
  EXPECT_EQ(0, std::memcmp(results[0].data(), results[2].data(), results[0].size() * 4));
}

TEST_F(TrackJobsTest, PoolModeSubmitsJobsOnlyForTracksWithWork) {
  const struct {
    const char* label;
    bool effect;
    float rtf2;
    bool job;
  } rows[] = {
      {"empty chain, no factor", false, 1.0f, false},
      {"empty chain, speed 1.5", false, 1.5f, true},
      {"one effect", true, 1.0f, true},
  };
  app->thread_effects = 2;
  for (const auto& row : rows) {
    auto track = Track();
    track->rtf2 = row.rtf2;
    if (row.effect) track->AddEffect(track, std::make_shared<GainEffect>(1.0f));
    State(*track).job.app = nullptr;
    app->RunTrackEffectJobs(links, kFrames);
    EXPECT_EQ(State(*track).job.app != nullptr, row.job) << row.label;
    scene->tracks.clear();
    links.clear();
  }
}

TEST_F(TrackJobsTest, MonoTrackLinkedAtChannelZeroGetsItsEffects) {
  auto track = AddEngineTrack(scene, 1, kFrames);
  track->dm = 2;
  track->AddEffect(track, Instrument(*app));
  auto gain = std::make_shared<GainEffect>(2.0f);
  track->AddEffect(track, gain);
  LINK link;
  link.from.track = track;
  links.push_back(link);
  FillFifo(*track, 0.25f);
  app->RunTrackEffectJobs(links, kFrames);
  EXPECT_EQ(gain->calls.load(), 1);
  EXPECT_EQ(RenderAt(*track, 0, 4), (0.25f + 4.0f / 128.0f) * 2.0f);
}

// The main pass and the input pass: which effects run, on which blocks.
TEST_F(TrackJobsTest, EffectsJobRunsOnlyTheEffectsItMay) {
  enum Setup { kPlain, kOtherView, kNoInstrument, kRecordingEffect, kShared, kWide, kWideUnable };
  const struct {
    const char* label;
    Setup setup;
    bool inputPass;
    int32_t monitorMode;
    bool runs;
  } rows[] = {
      {"plain effect while playing", kPlain, false, 0, true},
      {"monitor mode 2", kPlain, false, 2, false},
      {"timeline in another view", kOtherView, false, 0, false},
      {"monitoring with inserts, no instrument", kNoInstrument, false, 0, false},
      {"wrec effect, main pass", kRecordingEffect, false, 0, false},
      {"wrec effect, input pass", kRecordingEffect, true, 0, true},
      {"plain effect, input pass", kPlain, true, 0, false},
      {"shared-audio effect", kShared, false, 0, false},
      {"64-bit engine, effect able", kWide, false, 0, true},
      {"64-bit engine, effect unable", kWideUnable, false, 0, false},
  };
  for (const auto& row : rows) {
    scene->tracks.clear();
    scene->timelines.clear();
    app->sampleFormat = row.setup == kWide || row.setup == kWideUnable ? 1 : 0;
    auto track = Track();
    auto gain = std::make_shared<GainEffect>(2.0f, row.setup != kWideUnable);
    if (row.setup == kOtherView) {
      scene->timelines.push_back(std::make_shared<TIMELINE>());
      scene->timelines[0]->vpm = 1;
    }
    if (row.setup == kNoInstrument) {
      track->dm = 2;
    }
    if (row.setup == kRecordingEffect) gain->applyWhileRecording = 1;
    if (row.setup == kShared) gain->sharedAudio = 5;
    track->AddEffect(track, gain);
    if (app->sampleFormat == 1) {
      FillRender<double>(*track, 0.5f);
    } else {
      FillRender<float>(*track, 0.5f);
    }
    EXPECT_EQ(app->TrackEffectsJob(track.get(), kFrames, row.inputPass, nullptr, 0, row.monitorMode), 1);
    EXPECT_EQ(gain->calls.load(), row.runs ? 1 : 0) << row.label;
    if (!row.runs || gain->seen.size() != 2) continue;
    TRACKCHANNEL& first = State(*track).channels[0];
    if (row.inputPass) {
      EXPECT_EQ(gain->seen[0], static_cast<void*>(first.input32.block)) << row.label;
    } else {
      EXPECT_EQ(gain->seen[0], static_cast<void*>(first.work.data())) << row.label;
      if (app->sampleFormat == 0) {
        EXPECT_EQ(RenderAt(*track, 0, 2), (0.5f + 2.0f / 128.0f) * 2.0f) << row.label;
      }
    }
  }
  app->sampleFormat = 0;
}

TEST_F(TrackJobsTest, ChannelMapRunsOverMappedChannelsAndTheNextEffectSeesEveryChannel) {
  auto track = Track();
  auto mapped = std::make_shared<GainEffect>(2.0f);
  mapped->portMap.manual = 1;
  mapped->portMap.entries.push_back({0, 1, 1, nullptr});
  mapped->portMap.entries.push_back({1, 0, 0, nullptr});
  auto next = std::make_shared<GainEffect>(1.0f);
  track->AddEffect(track, mapped);
  track->AddEffect(track, next);
  FillRender<float>(*track, 0.5f);
  app->TrackEffectsJob(track.get(), kFrames, false, nullptr, 0, 0);
  ASSERT_EQ(mapped->seen.size(), 1u);
  EXPECT_EQ(mapped->seen[0], State(*track).channels[1].work.data());
  ASSERT_EQ(next->seen.size(), 2u);
  EXPECT_EQ(next->seen[0], State(*track).channels[0].work.data());
  EXPECT_EQ(RenderAt(*track, 0, 3), 0.5f + 3.0f / 128.0f);
  EXPECT_EQ(RenderAt(*track, 1, 3), (0.75f + 3.0f / 128.0f) * 2.0f);
}

TEST_F(TrackJobsTest, SharedEffectRunsOnceOverTheChannelsOfEveryTrackFirstTrackFirst) {
  auto first = Track();
  auto second = Track();
  auto a = std::make_shared<GainEffect>(1.0f);
  auto b = std::make_shared<GainEffect>(1.0f);
  a->sharedAudio = 9;
  b->sharedAudio = 9;
  first->AddEffect(first, a);
  second->AddEffect(second, b);
  app->RunSharedEffects(kFrames);
  EXPECT_EQ(a->calls.load(), 1);
  EXPECT_EQ(b->calls.load(), 0);
  ASSERT_EQ(a->seen.size(), 4u);
  EXPECT_EQ(a->seen[0], State(*first).channels[0].work.data());
  EXPECT_EQ(a->seen[1], State(*first).channels[1].work.data());
  EXPECT_EQ(a->seen[2], State(*second).channels[0].work.data());
  EXPECT_EQ(a->seen[3], State(*second).channels[1].work.data());
  app->RunSharedEffects(kFrames);
  EXPECT_EQ(a->calls.load(), 2);
  EXPECT_EQ(b->calls.load(), 0);
}

// While recording, the render job of an armed track leaves the captured input in the FIFO for the
// record writer; a track that does not record renders its block (an unrouted track drops it).
TEST_F(TrackJobsTest, RenderJobOfARecordingTrackLeavesTheFifoToTheWriter) {
  const struct {
    const char* label;
    uint8_t recording;
    uint8_t armed;
    size_t left;
  } rows[] = {
      {"armed while recording", 1, 1, kFrames * 4u},
      {"not armed", 1, 0, 0},
      {"not recording", 0, 1, 0},
  };
  for (const auto& row : rows) {
    scene->tracks.clear();
    auto track = AddEngineTrack(scene, 2, kFrames);
    track->armed = row.armed;
    app->recording = row.recording;
    FillFifo(*track, 0.5f);
    app->TrackRenderJob(track, kFrames, 0, 0);
    EXPECT_EQ(State(*track).channels[0].fifo->Size(), row.left) << row.label;
  }
  app->recording = 0;
}

}  // namespace
