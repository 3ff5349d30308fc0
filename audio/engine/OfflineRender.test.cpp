// The offline part render as a preview or an edit command calls it: a track's block rendered into
// the caller's float or 64-bit buffer (a mix-down of channels and parts), and without a buffer the
// real-time render into the channel FIFOs.
#include "engine/OfflineRender.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/EngineTestSupport.h"
#include "engine/FileAudio.h"
#include "engine/NonLinearSum.h"
#include "engine/TrackChannels.h"
#include "model/AUDIODATA.h"
#include "model/LINK.h"
#include "shell/W.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint64_t kFrames = 4800;
constexpr uint64_t kBlock = 512;

struct OfflineRenderTest : ::testing::Test {
  MediaFoundationScope mf;
  ModelStateGuard guard;
  TempWavFile wav;
  OfflineFileScene s;
  std::vector<float> buffer = std::vector<float>(kBlock, 9.0f);
  SampleAccumulator out{buffer.data(), 0};

  void TearDown() override {
    W::Windows().clear();
    s = OfflineFileScene{};
  }
  // A track with a staircase file part of `channels` channels at `pos`; routed when `route`.
  void Open(uint16_t channels, uint64_t pos, bool route) {
    ASSERT_HRESULT_SUCCEEDED(mf.started);
    ASSERT_TRUE(WriteStaircaseWav(wav.path, kRate, channels, kFrames));
    s = MakeOfflineFileScene(wav.path, kRate, pos);
    ASSERT_HRESULT_SUCCEEDED(s.reader);
    s.window->asioDriver.bufferSize = kBlock;
    ASSERT_HRESULT_SUCCEEDED(PrepareFileAudio(s.part.get(), s.window.get(), 4096));
    if (route) {
      s.scene->ModifyLinksNoResult([&](std::vector<LINK>& links) {
        LINK link;
        link.from.track = s.track;
        links.push_back(link);
      });
    }
  }
  // A part at `pos` whose one payload record holds `samples` in memory.
  std::shared_ptr<PART> AddMemoryPart(uint64_t pos, const std::vector<float>& samples) {
    auto part = AddPartAt(s.track, pos);
    auto channel = std::make_shared<CHANNEL>(part);
    channel->audio->samples.resize(samples.size() * sizeof(float));
    std::memcpy(channel->audio->samples.data(), samples.data(), channel->audio->samples.size());
    part->channels.push_back(channel);
    return part;
  }
  void RenderInto(uint64_t position, bool offline = true, std::shared_ptr<PART> only = nullptr) {
    s.window->RenderTrackBlock(s.track, position, kBlock, &out, offline, std::move(only), 0, nullptr, nullptr);
  }
};

TEST_F(OfflineRenderTest, WithoutCallerBuffersItIsTheRealTimeRender) {
  Open(1, 0, true);
  s.window->RenderTrackBlock(s.track, 0, kBlock, nullptr, true, nullptr, 0, nullptr, nullptr);
  REBUFFER& fifo = *GetTrackRenderState(*s.track)->channels[0].fifo;
  std::vector<float> got(fifo.Size() / sizeof(float));
  fifo.Read(got.data(), got.size() * sizeof(float), 0, 0);
  ASSERT_EQ(got.size(), kBlock);
  for (uint64_t k = 0; k < kBlock; ++k) {
    ASSERT_EQ(got[k], StaircaseValue(k, 0)) << k;
  }
}

TEST_F(OfflineRenderTest, PartStartingInsideTheBlockLeavesLeadingZeros) {
  Open(1, 100, true);
  RenderInto(0);
  EXPECT_EQ(out.count, 1);
  for (uint64_t k = 0; k < kBlock; ++k) {
    ASSERT_EQ(buffer[k], k < 100 ? 0.0f : StaircaseValue(k - 100, 0)) << k;
  }
}

TEST_F(OfflineRenderTest, StereoTrackIsSummedIntoOneBuffer) {
  Open(2, 0, true);
  RenderInto(0);
  EXPECT_EQ(out.count, 2);
  for (uint64_t k = 0; k < kBlock; ++k) {
    ASSERT_EQ(buffer[k], NonLinearSum(StaircaseValue(k, 0), StaircaseValue(k, 1))) << k;
  }
}

TEST_F(OfflineRenderTest, UnroutedTrackRendersOnlyWhenTheCallerSaysOffline) {
  for (const bool offline : {false, true}) {
    SCOPED_TRACE(offline ? "offline" : "not offline");
    Open(1, 0, false);
    buffer.assign(kBlock, 9.0f);
    out.count = 0;
    RenderInto(0, offline);
    EXPECT_EQ(out.count, offline ? 1 : 0);
    EXPECT_EQ(buffer[7], offline ? StaircaseValue(7, 0) : 9.0f);
    TearDown();
  }
}

TEST_F(OfflineRenderTest, VolumeAndPanAreNotAppliedButMuteIs) {
  Open(1, 0, true);
  s.part->volume = 0.5f;
  s.part->outpan.points = {{0.25f, 0}};
  RenderInto(0);
  EXPECT_EQ(buffer[9], StaircaseValue(9, 0));
  s.part->muted = true;
  out.count = 0;
  RenderInto(kBlock);
  EXPECT_EQ(out.count, 0);
}

TEST_F(OfflineRenderTest, OnlyPartLeavesTheOtherPartsOut) {
  Open(1, 0, true);
  const auto memory = AddMemoryPart(0, std::vector<float>(kBlock, 0.25f));
  RenderInto(0, true, memory);
  EXPECT_EQ(out.count, 1);
  EXPECT_EQ(buffer[0], 0.25f);
  EXPECT_EQ(buffer[kBlock - 1], 0.25f);
}

TEST_F(OfflineRenderTest, InMemoryPartIntoA64BitBufferAndReversed) {
  Open(1, 0, true);
  s.file->voa = 0;
  std::vector<float> ramp(kBlock);
  for (uint64_t k = 0; k < kBlock; ++k) {
    ramp[k] = static_cast<float>(k) / 1024.0f;
  }
  AddMemoryPart(0, ramp);
  std::vector<double> wide(kBlock, 9.0);
  SampleAccumulator64 wideOut{wide.data(), 0};
  s.window->RenderTrackBlock(s.track, 0, kBlock, nullptr, true, nullptr, 0, nullptr, &wideOut);
  EXPECT_EQ(wideOut.count, 1);
  EXPECT_EQ(wide[3], static_cast<double>(ramp[3]));
  s.window->reversePlay = true;
  wideOut.count = 0;
  const auto second = AddMemoryPart(kBlock, ramp);
  s.window->RenderTrackBlock(s.track, kBlock, kBlock, nullptr, true, second, 0, nullptr, &wideOut);
  EXPECT_EQ(wide[0], static_cast<double>(ramp[kBlock - 1]));
  EXPECT_EQ(wide[kBlock - 1], static_cast<double>(ramp[0]));
}

}  // namespace
