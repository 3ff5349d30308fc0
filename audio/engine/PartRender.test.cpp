// The part render as the track job calls it: blocks of a routed track rendered one after another
// from file parts (constant and staircase WAV files read through Media Foundation), compared with
// what the channel FIFOs receive, sample by sample, against the formulas of fades, volume and pan,
// latency, placement inside a block and the cross-fade of two overlapping parts.
#include "engine/PartRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/EngineTestSupport.h"
#include "engine/FileAudio.h"
#include "engine/NonLinearSum.h"
#include "engine/TrackChannels.h"
#include "model/LINK.h"
#include "shell/W.h"
#include "transitions/TRANSITION.h"

namespace {

// An effect that halves every sample of a float block.
class HalvingEffect final : public EFFX {
 public:
  uint64_t ProcessChannel(uint32_t, ChannelBuffer channel, ChannelSource, void*, uint32_t, size_t,
                          size_t) noexcept override {
    auto* samples = static_cast<float*>(channel.samples);
    for (uint64_t i = 0; i < channel.bytes / sizeof(float); ++i) {
      samples[i] *= 0.5f;
    }
    return channel.bytes;
  }
};

constexpr uint32_t kRate = 48000;
// 100 ms: a length that Media Foundation reports exactly in 100-ns units.
constexpr uint64_t kFrames = 4800;

struct PartRenderTest : ::testing::Test {
  MediaFoundationScope mf;
  ModelStateGuard guard;
  TempWavFile wav;
  TempWavFile wav2;
  OfflineFileScene s;

  void TearDown() override {
    W::Windows().clear();
    s = OfflineFileScene{};
  }

  // A routed track with one file part at `pos` reading a file that `write` makes.
  void Open(const std::function<bool(const std::wstring&)>& write, uint64_t pos = 0, int32_t format = 0) {
    ASSERT_HRESULT_SUCCEEDED(mf.started);
    ASSERT_TRUE(write(wav.path));
    s = MakeOfflineFileScene(wav.path, kRate, pos);
    ASSERT_HRESULT_SUCCEEDED(s.reader);
    s.window->sampleFormat = format;
    s.window->asioDriver.bufferSize = 512;
    ASSERT_HRESULT_SUCCEEDED(PrepareFileAudio(s.part.get(), s.window.get(), 4096));
    Route(0);
  }
  void OpenConstant(uint16_t channels, float value, uint64_t pos = 0, int32_t format = 0) {
    Open([&](const std::wstring& p) { return WriteConstantWav(p, kRate, channels, kFrames, value); }, pos,
         format);
  }
  void OpenStaircase(uint64_t pos = 0) {
    Open([&](const std::wstring& p) { return WriteStaircaseWav(p, kRate, 1, kFrames); }, pos);
  }
  // A second file part on the same track.
  std::shared_ptr<PART> AddConstantPart(uint64_t pos, float value) {
    EXPECT_TRUE(WriteConstantWav(wav2.path, kRate, 1, kFrames, value));
    auto part = AddPartAt(s.track, pos);
    part->channels.push_back(std::make_shared<CHANNEL>(part));
    auto file = std::make_shared<FILEVIDEODATA>();
    file->voa = 1;
    file->sampleRate = kRate;
    part->channels[0]->video = file;
    EXPECT_HRESULT_SUCCEEDED(OpenFloatAudioReader(*file, wav2.path));
    EXPECT_HRESULT_SUCCEEDED(PrepareFileAudio(part.get(), s.window.get(), 4096));
    return part;
  }
  void Route(uint64_t channel) {
    s.scene->ModifyLinksNoResult([&](std::vector<LINK>& links) {
      LINK link;
      link.from.track = s.track;
      link.from.ci = channel;
      links.push_back(link);
    });
  }
  REBUFFER& Fifo(size_t channel) { return *GetTrackRenderState(*s.track)->channels[channel].fifo; }

  // Renders [from, to) in blocks of `block` and returns what channel `channel`'s FIFO received
  // (the other channels' FIFOs are drained too).
  template <typename T = float>
  std::vector<T> Render(uint64_t from, uint64_t to, uint64_t block, size_t channel = 0,
                        std::vector<T>* other = nullptr) {
    std::vector<T> out;
    for (uint64_t at = from; at < to; at += block) {
      s.window->RenderTrackParts(s.track, at, std::min(block, to - at));
      for (size_t c = 0; c < GetTrackRenderState(*s.track)->channels.size(); ++c) {
        std::vector<T> got(Fifo(c).Size() / sizeof(T));
        Fifo(c).Read(got.data(), got.size() * sizeof(T), 0, 0);
        if (c == channel) {
          out.insert(out.end(), got.begin(), got.end());
        } else if (other) {
          other->insert(other->end(), got.begin(), got.end());
        }
      }
    }
    return out;
  }
};

TEST_F(PartRenderTest, FadeInAndFadeOutFollowTheirShapesSampleBySample) {
  OpenConstant(1, 0.5f);
  s.part->fades.fin = 10;   // 480 samples
  s.part->fades.fout = 5;   // 240 samples
  const std::vector<float> out = Render(0, kFrames, 512);
  ASSERT_EQ(out.size(), kFrames);
  for (uint64_t t = 0; t < kFrames; ++t) {
    float expected = 0.5f;
    if (t < 480) {
      expected = 0.5f * static_cast<float>(static_cast<double>(t) / 480.0);
    } else if (t >= kFrames - 240) {
      expected = 0.5f * (1.0f - static_cast<float>(t - (kFrames - 240)) / 240.0f);
    }
    ASSERT_EQ(out[t], expected) << "sample " << t;
  }
  EXPECT_EQ(out[0], 0.0f);
}

TEST_F(PartRenderTest, FadeAppliesOnlyToAudioOrEverything) {
  struct Case {
    const char* label;
    int32_t applyTo;
    bool fades;
  } cases[] = {{"everything", 0, true}, {"audio", 1, true}, {"video only", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpenConstant(1, 0.5f);
    s.part->fades.fin = 10;
    s.part->fades.fadeapplytol = c.applyTo;
    const std::vector<float> out = Render(0, 240, 240);
    EXPECT_EQ(out[120], c.fades ? 0.5f * 0.25f : 0.5f);
    TearDown();
  }
}

TEST_F(PartRenderTest, VolumeAndOutputPanScaleEachChannel) {
  struct Case {
    const char* label;
    float volume;
    std::vector<POINTPATH::Point> pan;
    float left;
    float right;
  } cases[] = {
      {"unity, no pan", 1.0f, {}, 0.5f, 0.5f},
      {"volume in the dead band", 1.0005f, {}, 0.5f, 0.5f},
      {"half volume, pan of another point count", 0.5f, {{0.2f, 0}, {0.3f, 0}, {0.4f, 0}}, 0.25f, 0.25f},
      {"pan levels per channel, clamped", 0.8f, {{0.5f, 0}, {1.5f, 0}}, 0.5f * (0.8f * 0.5f), 0.5f * 0.8f},
      {"neutral pan, half volume", 0.5f, {{1.0f, 0}, {1.0f, 0}}, 0.25f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpenConstant(2, 0.5f);
    s.part->volume = c.volume;
    s.part->outpan.points = c.pan;
    std::vector<float> right;
    const std::vector<float> left = Render(0, 256, 256, 0, &right);
    ASSERT_EQ(left.size(), 256u);
    ASSERT_EQ(right.size(), 256u);
    EXPECT_EQ(left[7], c.left);
    EXPECT_EQ(right[7], c.right);
    TearDown();
  }
}

TEST_F(PartRenderTest, SixtyFourBitEngineScalesDoubles) {
  OpenConstant(1, 0.5f, 0, 1);
  s.part->volume = 0.5f;
  const std::vector<double> out = Render<double>(0, 128, 128);
  ASSERT_EQ(out.size(), 128u);
  EXPECT_EQ(out[5], 0.25);
}

TEST_F(PartRenderTest, LatencyDelaysTheTrack) {
  OpenStaircase();
  s.track->latency = 1000;
  s.window->RenderTrackParts(s.track, 488, 512);
  EXPECT_EQ(GetTrackRenderState(*s.track), nullptr) << "a block before the latency renders nothing";
  const std::vector<float> out = Render(1000, 1512, 512);
  ASSERT_EQ(out.size(), 512u);
  for (uint64_t k = 0; k < 512; ++k) {
    ASSERT_EQ(out[k], StaircaseValue(k, 0)) << k;
  }
}

TEST_F(PartRenderTest, PartStartingInsideTheBlockIsWrittenFromItsOffset) {
  OpenStaircase(100);
  const std::vector<float> out = Render(0, 512, 512);
  ASSERT_EQ(out.size(), 512u);
  for (uint64_t k = 0; k < 512; ++k) {
    ASSERT_EQ(out[k], k < 100 ? 0.0f : StaircaseValue(k - 100, 0)) << k;
  }
}

TEST_F(PartRenderTest, MutedPartGivesZerosAndKeepsItsReaderInStep) {
  OpenStaircase();
  s.part->muted = true;
  const std::vector<float> muted = Render(0, 512, 512);
  ASSERT_EQ(muted.size(), 512u);
  EXPECT_TRUE(std::all_of(muted.begin(), muted.end(), [](float v) { return v == 0.0f; }));
  s.part->muted = false;
  const std::vector<float> next = Render(512, 1024, 512);
  ASSERT_EQ(next.size(), 512u);
  EXPECT_EQ(next[0], StaircaseValue(512, 0));
  EXPECT_EQ(next[511], StaircaseValue(1023, 0));
}

TEST_F(PartRenderTest, FilePartWithoutAudioUseNeverContributes) {
  OpenConstant(1, 0.5f);
  s.file->voa = 0;
  const std::vector<float> out = Render(0, 256, 256);
  ASSERT_EQ(out.size(), 256u);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
  EXPECT_TRUE(GetTrackRenderState(*s.track)->contributions.empty());
}

TEST_F(PartRenderTest, UnroutedTrackRendersNothingAndEmptiesItsFifos) {
  OpenConstant(1, 0.5f);
  s.scene->ModifyLinksNoResult([](std::vector<LINK>& links) { links.clear(); });
  s.window->ReallocTrackBuffers(s.track, true);
  const float stale[4] = {1, 1, 1, 1};
  Fifo(0).Append(stale, sizeof(stale), nullptr, 1.0f);
  s.window->RenderTrackParts(s.track, 0, 256);
  EXPECT_EQ(Fifo(0).Size(), 0u);
  EXPECT_TRUE(GetTrackRenderState(*s.track)->contributions.empty());
}

TEST_F(PartRenderTest, OverlappingPartsCrossFadeFromTheSampleWhereTheyMeet) {
  OpenConstant(1, 0.5f);
  s.part->acf = 1;
  constexpr uint64_t kMeet = 2500;
  AddConstantPart(kMeet, 0.25f);
  const std::vector<float> out = Render(0, kFrames, 480);
  ASSERT_EQ(out.size(), kFrames);
  const double span = static_cast<double>(kFrames - kMeet);
  for (uint64_t t = 0; t < kFrames; ++t) {
    float expected = 0.5f;
    if (t >= kMeet) {
      const double x = static_cast<double>(t - kMeet) / span;
      expected = NonLinearSum(static_cast<float>(0.5f * (1.0 - x)), static_cast<float>(0.25f * x));
    }
    ASSERT_EQ(out[t], expected) << "sample " << t;
  }
  EXPECT_EQ(out[kMeet], 0.5f);
}

TEST_F(PartRenderTest, PartAndTrackEffectsRunUnlessBypassedOrSilenced) {
  struct Case {
    const char* label;
    bool onPart;
    bool onTrack;
    bool effectBypassed;
    uint32_t trackBypass;
    bool trackMuted;
    float expected;
  } cases[] = {
      {"part effect", true, false, false, 0, false, 0.25f},
      {"part then track effect", true, true, false, 0, false, 0.125f},
      {"bypassed effect", true, false, true, 0, false, 0.5f},
      {"track bypasses its effects", true, true, false, 1, false, 0.5f},
      {"silenced track", true, true, false, 0, true, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OpenConstant(1, 0.5f);
    if (c.onPart) {
      auto effect = std::make_shared<HalvingEffect>();
      effect->bypass = c.effectBypassed ? 1 : 0;
      s.part->AddEffect(s.part, effect);
    }
    if (c.onTrack) {
      s.track->AddEffect(s.track, std::make_shared<HalvingEffect>());
    }
    s.track->bypass = c.trackBypass;
    s.track->muted = c.trackMuted ? 1 : 0;
    const std::vector<float> out = Render(0, 256, 256);
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(out[100], c.expected);
    TearDown();
  }
}

TEST_F(PartRenderTest, PreviousPartsTransitionFadesTheNextPartInOverHalfItsLength) {
  OpenConstant(1, 0.5f);
  auto fade = std::make_shared<TRS_FADE>();
  fade->SetDurationMs(20, kRate);  // 960 samples: each side fades over 480
  s.part->AddEffect(s.part, fade);
  AddConstantPart(kFrames, 0.25f);
  const std::vector<float> out = Render(0, 2 * kFrames, 480);
  ASSERT_EQ(out.size(), 2 * kFrames);
  for (uint64_t t = 0; t < 2 * kFrames; ++t) {
    float expected = t < kFrames ? 0.5f : 0.25f;
    if (t >= kFrames - 480 && t < kFrames) {
      expected = 0.5f * (1.0f - static_cast<float>(t - (kFrames - 480)) / 480.0f);
    } else if (t >= kFrames && t < kFrames + 480) {
      expected = 0.25f * static_cast<float>(static_cast<double>(t - kFrames) / 480.0);
    }
    ASSERT_EQ(out[t], expected) << "sample " << t;
  }
}

TEST_F(PartRenderTest, PreparedTrackRendersWithoutGrowingItsBlocks) {
  OpenConstant(2, 0.5f);
  AddConstantPart(2500, 0.25f);
  PreparePartRender(*s.window, s.track, 1024);
  std::vector<const uint8_t*> before;
  for (const auto& part : s.track->parts) {
    for (const auto& block : part->channelBlocks) {
      before.push_back(block.data());
    }
  }
  const size_t contributions = GetTrackRenderState(*s.track)->contributions.capacity();
  Render(0, kFrames, 1024);
  std::vector<const uint8_t*> after;
  for (const auto& part : s.track->parts) {
    for (const auto& block : part->channelBlocks) {
      after.push_back(block.data());
    }
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(GetTrackRenderState(*s.track)->contributions.capacity(), contributions);
}

}  // namespace
