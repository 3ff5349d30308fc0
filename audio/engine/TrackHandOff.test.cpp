#include "engine/TrackHandOff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/TrackChannels.h"
#include "model/SceneTestSupport.h"

namespace {

// A window with a scene holding one track of `channels` channels whose records are sized for
// `frames` frames in the engine width `bytes` (4 or 8).
struct HandOffFixture {
  HandOffFixture(int32_t channels, uint64_t frames, uint32_t bytes)
      : scene(std::make_shared<AE>()), window(RegisterWindowWith(scene)), track(AddTrackTo(scene)) {
    window->sampleFormat = bytes == 8 ? 1 : 0;
    track->forcedChannelCount = channels;
    track->BufferOp(kBufferResize, static_cast<int32_t>(frames));
    block.frames = frames;
    block.bytesPerSample = bytes;
    block.sampleRate = 48000;
  }
  TrackRenderState& State() { return *track->engineState; }
  REBUFFER& Fifo(size_t c) { return *State().channels.at(c).fifo; }
  // The FIFO's pending samples of channel c, widened to double.
  std::vector<double> Samples(size_t c) {
    REBUFFER& fifo = Fifo(c);
    std::vector<double> values(fifo.data.size() / block.bytesPerSample);
    for (size_t i = 0; i < values.size(); ++i) {
      if (block.bytesPerSample == 8) {
        std::memcpy(&values[i], fifo.data.data() + i * 8, 8);
      } else {
        float value;
        std::memcpy(&value, fifo.data.data() + i * 4, 4);
        values[i] = value;
      }
    }
    return values;
  }
  // A block of the engine's width holding `values` (one per frame).
  std::vector<uint8_t> Block(const std::vector<double>& values) const {
    std::vector<uint8_t> bytes(values.size() * block.bytesPerSample);
    for (size_t i = 0; i < values.size(); ++i) {
      if (block.bytesPerSample == 8) {
        std::memcpy(bytes.data() + i * 8, &values[i], 8);
      } else {
        const float value = static_cast<float>(values[i]);
        std::memcpy(bytes.data() + i * 4, &value, 4);
      }
    }
    return bytes;
  }
  void Contribute(PART* part, std::vector<std::vector<uint8_t>>& channelBlocks) {
    State().contributions.push_back({part, 0, channelBlocks.data(), channelBlocks.size()});
  }

  ModelStateGuard guard;
  std::shared_ptr<AE> scene;
  std::shared_ptr<W> window;
  std::shared_ptr<TRACK> track;
  TrackHandOffBlock block;
};

// An effect that rings out: on every block it writes `value` into each channel.
class RingingEffect : public EFFX {
 public:
  HRESULT CheckInstance() const override { return S_OK; }
  HRESULT CanProcess64Bit() const noexcept override { return supports64 ? S_OK : E_NOTIMPL; }
  uint64_t ProcessBlock(uint32_t, std::vector<ChannelBuffer>& channels, std::vector<ChannelSource>&,
                        std::span<void* const>, uint32_t) noexcept override {
    for (ChannelBuffer& channel : channels) {
      if (channel.format == 1) {
        std::fill_n(static_cast<double*>(channel.samples), channel.bytes / 8, double(value));
      } else {
        std::fill_n(static_cast<float*>(channel.samples), channel.bytes / 4, value);
      }
    }
    ++calls;
    return channels.empty() ? 0 : channels[0].bytes;
  }
  float value = 0.25f;
  bool supports64 = true;
  int calls = 0;
};

// The instrument side: writes `value` + channel / 8 into the block unless told not to.
class FakeInstruments : public InstrumentTailSource {
 public:
  bool RunPendingInstruments(TRACK&) noexcept override {
    ++runs;
    return processes;
  }
  std::vector<float>* InstrumentBufferOf(PART& part) noexcept override {
    return &part == instrumentPart ? &partBuffer : nullptr;
  }
  bool FadeOutSet(PART& part) noexcept override { return &part == fadingPart; }
  void CollectInstrumentOutput(TRACK&, PART* last, float* out, uint64_t n, uint32_t channel,
                               bool allPlugins) noexcept override {
    lastPart = last;
    lastAllPlugins = allPlugins;
    if (writes) {
      std::fill_n(out, n, value + channel / 8.0f);
    }
  }
  PART* instrumentPart = nullptr;
  PART* fadingPart = nullptr;
  std::vector<float> partBuffer;
  bool processes = false;
  bool writes = true;
  float value = 0.5f;
  int runs = 0;
  PART* lastPart = nullptr;
  bool lastAllPlugins = false;
};

TEST(ChannelHandOff, BlocksOfOneDeviceBufferShareOneRegion) {
  for (const uint32_t width : {4u, 8u}) {
    SCOPED_TRACE(width);
    HandOffFixture f(1, 4, width);
    REBUFFER& fifo = f.Fifo(0);
    const std::vector<uint8_t> first = f.Block({0.5, -0.5, 0.25, 0});
    const std::vector<uint8_t> second = f.Block({0.5, -0.5, -0.5, 0.3});
    HandOffBlock(fifo, first.data(), 4, width);
    EXPECT_TRUE(fifo.DataSignalled());
    HandOffBlock(fifo, second.data(), 4, width);
    HandOffBlock(fifo, nullptr, 4, width);
    EXPECT_EQ(fifo.Size(), 4u * width);
    const int32_t count = width == 8 ? fifo.open64.count.load() : fifo.open32.count.load();
    EXPECT_EQ(count, 3);
    const std::vector<double> sum = f.Samples(0);
    EXPECT_EQ(sum[0], 0.75);
    EXPECT_EQ(sum[1], -0.75);
    EXPECT_EQ(sum[2], 0.25 - 0.5 + 0.125);
    EXPECT_NEAR(sum[3], 0.3, 1e-7);
  }
}

TEST(ChannelHandOff, FloatInstrumentOutputIsWidenedInTheDoubleEngine) {
  HandOffFixture f(1, 2, 8);
  const float samples[2] = {0.5f, -0.125f};
  HandOffFloatBlock(f.Fifo(0), samples, 2, 8);
  HandOffFloatBlock(f.Fifo(0), samples, 2, 8);
  EXPECT_EQ(f.Samples(0), (std::vector<double>{0.75, NonLinearSum(-0.125, -0.125)}));
}

TEST(ChannelHandOff, BlockDroppedByClearTakesNothingAndTheNextBufferStartsAfresh) {
  HandOffFixture f(1, 2, 4);
  REBUFFER& fifo = f.Fifo(0);
  const std::vector<uint8_t> block = f.Block({0.5, 0.5});
  HandOffBlock(fifo, block.data(), 2, 4);
  fifo.Clear();
  HandOffBlock(fifo, block.data(), 2, 4);
  EXPECT_EQ(fifo.Size(), 0u);
  EXPECT_EQ(fifo.open32.count.load(), 2);

  f.State().channels[0].level = 0.9f;
  f.block.midiPartRendered = true;
  HandOffTrackChannels(*f.track, f.block);
  EXPECT_EQ(f.State().channels[0].level, 0.0f);
  EXPECT_EQ(fifo.open32.count.load(), 0);
  HandOffBlock(fifo, block.data(), 2, 4);
  EXPECT_EQ(f.Samples(0), (std::vector<double>{0.5, 0.5}));
}

TEST(TrackHandOff, ContributionsAreSummedIntoOneBlockPerDeviceBuffer) {
  for (const uint32_t width : {4u, 8u}) {
    SCOPED_TRACE(width);
    HandOffFixture f(2, 4, width);
    auto first = AddPartAt(f.track, 0);
    auto second = AddPartAt(f.track, 0);
    std::vector<std::vector<uint8_t>> firstBlocks{f.Block({0.5, 0.5, 0.5, 0.5}),
                                                  f.Block({0.25, 0, -0.5, 0})};
    std::vector<std::vector<uint8_t>> secondBlocks{f.Block({0.5, -0.5, 0, 0.5}),
                                                   f.Block({0.25, 0.5, -0.5, 0})};
    // A block of the wrong size is left out for its channel only.
    secondBlocks[1].resize(3 * width);
    f.Contribute(first.get(), firstBlocks);
    f.Contribute(second.get(), secondBlocks);
    f.block.anyPartRendered = true;
    f.block.midiPartRendered = true;
    HandOffTrackChannels(*f.track, f.block);

    EXPECT_EQ(f.Samples(0), (std::vector<double>{0.75, 0.25, 0.5, 0.75}));
    EXPECT_EQ(f.Samples(1), (std::vector<double>{0.25, 0, -0.5, 0}));
    EXPECT_EQ(f.State().channels[0].level, 0.75f);
    EXPECT_EQ(f.State().channels[1].level, 0.5f);
    EXPECT_EQ(f.Fifo(0).OpenBlock<float>().count.load(), 0);
    EXPECT_EQ(f.Fifo(0).OpenBlock<double>().count.load(), 0);
    EXPECT_EQ(first->fadeoff, 2);
    EXPECT_EQ(second->fadeoff, 2);

    // The next device buffer appends a block of its own.
    HandOffTrackChannels(*f.track, f.block);
    EXPECT_EQ(f.Fifo(0).Size(), 8u * width);
  }
}

TEST(TrackHandOff, OnePartKeepsItsFadeMark) {
  HandOffFixture f(1, 2, 4);
  auto part = AddPartAt(f.track, 0);
  std::vector<std::vector<uint8_t>> blocks{f.Block({0.5, 0.5})};
  f.Contribute(part.get(), blocks);
  f.block.midiPartRendered = true;
  HandOffTrackChannels(*f.track, f.block);
  EXPECT_EQ(part->fadeoff, 1);
}

TEST(TrackHandOff, CrossFadesTwoOverlappingPartsWhenTheFirstAsks) {
  struct Case {
    const char* label;
    uint64_t secondStart;
    int32_t acf;
    bool fades;
  } cases[] = {
      {"overlap, first asks", 1000, 1, true},
      {"overlap, first does not ask", 1000, 0, false},
      {"no overlap", 2000, 1, false},
  };
  constexpr uint64_t kFrames = 512;
  constexpr uint64_t kPosition = 1500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HandOffFixture f(1, kFrames, 4);
    auto first = AddPartAt(f.track, 0);
    first->cachedLength = 2000;
    first->acf = c.acf;
    auto second = AddPartAt(f.track, c.secondStart);
    second->cachedLength = 5000;
    std::vector<std::vector<uint8_t>> firstBlocks{f.Block(std::vector<double>(kFrames, 1.0))};
    std::vector<std::vector<uint8_t>> secondBlocks{f.Block(std::vector<double>(kFrames, 1.0))};
    f.Contribute(first.get(), firstBlocks);
    f.Contribute(second.get(), secondBlocks);
    f.block.position = kPosition;
    f.block.anyPartRendered = true;
    f.block.midiPartRendered = true;
    HandOffTrackChannels(*f.track, f.block);

    const auto* out = reinterpret_cast<const float*>(firstBlocks[0].data());
    const auto* in = reinterpret_cast<const float*>(secondBlocks[0].data());
    const std::vector<double> mixed = f.Samples(0);
    for (uint64_t k : {0u, 1u, 250u, 499u, 500u, 511u}) {
      SCOPED_TRACE(k);
      const double x = c.fades ? std::min(1.0, (kPosition + k - 1000.0) / 1000.0) : 0.0;
      const float expectedOut = c.fades ? static_cast<float>(1.0f * (1.0 - x)) : 1.0f;
      const float expectedIn = c.fades ? static_cast<float>(1.0f * x) : 1.0f;
      EXPECT_EQ(out[k], expectedOut);
      EXPECT_EQ(in[k], expectedIn);
      EXPECT_EQ(mixed[k], NonLinearSum(expectedOut, expectedIn));
    }
    if (c.fades) {
      EXPECT_EQ(out[0], 0.5f);
      EXPECT_EQ(in[0], 0.5f);
      EXPECT_EQ(out[500], 0.0f);
      EXPECT_EQ(in[500], 1.0f);
    }
  }
}

TEST(TrackHandOff, TrackWithNothingLeftStillGetsOneSilentBlockPerBuffer) {
  HandOffFixture f(2, 8, 4);
  auto ended = AddPartAt(f.track, 0);
  ended->cachedLength = 100;
  f.block.position = 1000;
  HandOffTrackChannels(*f.track, f.block);
  HandOffTrackChannels(*f.track, f.block);
  for (size_t c = 0; c < 2; ++c) {
    EXPECT_EQ(f.Samples(c), std::vector<double>(16, 0.0));
    EXPECT_EQ(f.State().channels[c].level, 0.0f);
    EXPECT_TRUE(f.State().channels[c].work.empty());
  }
}

TEST(TrackHandOff, LevelCoversTheWholeBlock) {
  struct Case {
    const char* label;
    std::vector<double> samples;
    float level;
  } cases[] = {
      {"peak late in the block", [] {
         std::vector<double> v(512, 0.125);
         v[400] = -0.75;
         return v;
       }(),
       0.75f},
      {"three samples", {0.25, -0.5, 0.125}, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HandOffFixture f(1, c.samples.size(), 4);
    std::vector<std::vector<uint8_t>> blocks{f.Block(c.samples)};
    f.Contribute(nullptr, blocks);
    f.block.midiPartRendered = true;
    f.State().channels[0].level = 0.9f;
    HandOffTrackChannels(*f.track, f.block);
    EXPECT_EQ(f.State().channels[0].level, c.level);
  }
}

TEST(TrackHandOff, ChannelThatReceivedNothingGetsAZeroWorkBufferAndKeepsItsLevel) {
  for (const uint32_t width : {4u, 8u}) {
    HandOffFixture f(1, 16, width);
    f.State().channels[0].level = 0.3f;
    f.State().channels[0].work.assign(5, 0xFF);
    f.block.midiPartRendered = true;
    HandOffTrackChannels(*f.track, f.block);
    EXPECT_EQ(f.State().channels[0].work, std::vector<uint8_t>(16 * width, 0));
    EXPECT_EQ(f.State().channels[0].level, 0.3f);
    EXPECT_EQ(f.Fifo(0).Size(), 0u);
  }
}

TEST(TrackHandOff, SkippedInstrumentTailHandsOffSilenceNotTheLastBlock) {
  for (const bool partInstrument : {false, true}) {
    SCOPED_TRACE(partInstrument ? "part's instrument buffer" : "track's tail buffer");
    HandOffFixture f(2, 4, 4);
    auto ended = AddPartAt(f.track, 0);
    ended->cachedLength = 100;
    FakeInstruments instruments;
    instruments.partBuffer.reserve(4);
    if (partInstrument) {
      instruments.instrumentPart = ended.get();
    }
    f.block.instruments = &instruments;
    f.block.position = 1000;
    HandOffTrackChannels(*f.track, f.block);
    EXPECT_EQ(instruments.lastPart, ended.get());
    EXPECT_EQ(f.Samples(0), std::vector<double>(4, 0.5));
    EXPECT_EQ(f.Samples(1), std::vector<double>(4, 0.625));
    EXPECT_EQ(f.State().channels[1].level, 0.625f);

    // The part now fades out: its instruments are not collected, and the block is silent.
    instruments.fadingPart = ended.get();
    f.Fifo(0).Clear();
    f.Fifo(1).Clear();
    HandOffTrackChannels(*f.track, f.block);
    EXPECT_EQ(f.Samples(0), std::vector<double>(4, 0.0));
    EXPECT_EQ(f.Samples(1), std::vector<double>(4, 0.0));

    // An instrument that writes nothing gives silence too.
    instruments.fadingPart = nullptr;
    instruments.writes = false;
    f.Fifo(0).Clear();
    HandOffTrackChannels(*f.track, f.block);
    EXPECT_EQ(f.Samples(0), std::vector<double>(4, 0.0));
  }
}

TEST(TrackHandOff, PendingInstrumentsRunOnlyWhilePlayingAndNotMonitoringWithInserts) {
  struct Case {
    bool playing;
    uint32_t dm;
    bool processes;
    int runs;
    bool allPlugins;
  } cases[] = {
      {true, 0, true, 1, true},
      {true, 1, false, 1, false},
      {true, 2, true, 0, false},
      {false, 0, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "playing " << c.playing << " dm " << c.dm);
    HandOffFixture f(2, 4, 4);
    f.track->dm = c.dm;
    FakeInstruments instruments;
    instruments.processes = c.processes;
    f.block.instruments = &instruments;
    f.block.playing = c.playing;
    HandOffTrackChannels(*f.track, f.block);
    EXPECT_EQ(instruments.runs, c.runs);
    EXPECT_EQ(instruments.lastAllPlugins, c.allPlugins);
    EXPECT_EQ(instruments.lastPart, nullptr);
  }
}

TEST(TrackHandOff, TailEffectsRingOutWhenNoPartSounded) {
  struct Case {
    const char* label;
    uint32_t width;
    bool anyPartRendered;
    uint32_t bypass;
    bool muted;
    bool supports64;
    bool effectBypassed;
    bool runs;
  } cases[] = {
      {"32-bit", 4, false, 0, false, true, false, true},
      {"64-bit", 8, false, 0, false, true, false, true},
      {"64-bit, effect without 64-bit", 8, false, 0, false, false, false, false},
      {"a part sounded", 4, true, 0, false, true, false, false},
      {"track effects bypassed", 4, false, 1, false, true, false, false},
      {"MIDI dispatch off only", 4, false, 2, false, true, false, true},
      {"track muted", 4, false, 0, true, true, false, false},
      {"effect bypassed", 4, false, 0, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HandOffFixture f(2, 8, c.width);
    auto effect = std::make_shared<RingingEffect>();
    effect->supports64 = c.supports64;
    effect->bypass = c.effectBypassed ? 1 : 0;
    f.track->effects.push_back(effect);
    f.track->bypass = c.bypass;
    f.track->muted = c.muted ? 1 : 0;
    f.block.anyPartRendered = c.anyPartRendered;
    HandOffTrackChannels(*f.track, f.block);
    EXPECT_EQ(effect->calls, c.runs ? 1 : 0);
    const double expected = c.runs ? 0.25 : 0.0;
    EXPECT_EQ(f.Samples(0), std::vector<double>(8, expected));
    EXPECT_EQ(f.Samples(1), std::vector<double>(8, expected));
  }
}

TEST(TrackHandOff, TailEffectsDoNotRunOnInputBlocksTooSmallForTheBlock) {
  HandOffFixture f(1, 4, 4);
  auto effect = std::make_shared<RingingEffect>();
  f.track->effects.push_back(effect);
  f.block.frames = 8;
  HandOffTrackChannels(*f.track, f.block);
  EXPECT_EQ(effect->calls, 0);
  EXPECT_EQ(f.Samples(0), std::vector<double>(8, 0.0));
}

TEST(TrackHandOff, TrackWithoutEngineStateIsLeftAlone) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  RegisterWindowWith(scene);
  auto track = AddTrackTo(scene);
  TrackHandOffBlock block;
  block.frames = 4;
  HandOffTrackChannels(*track, block);
  EXPECT_EQ(track->engineState, nullptr);
}

}  // namespace
