#include "engine/LinkMixing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/AUX.h"
#include "engine/EngineState.h"
#include "engine/EngineTestSupport.h"
#include "engine/NonLinearSum.h"
#include "engine/TrackChannels.h"
#include "fxown/AutoInputLevel.h"
#include "mixer/LINKDEVICE.h"
#include "model/LINK.h"

namespace {

// The device fixture with tracks whose render blocks hold a constant, buses with their routing
// devices, and device inputs holding a constant.
struct LinkFixture : EngineDeviceFixture {
  LinkFixture(uint32_t inputs, uint32_t outputs, int32_t frames, bool wide = false)
      : EngineDeviceFixture(inputs, outputs, frames, wide) {}
  // A track of `channels` channels whose render blocks hold `renderFrames` (0: a device buffer)
  // samples of `value`.
  std::shared_ptr<TRACK> Track(uint64_t channels, float value, int32_t renderFrames = 0) {
    auto track = EngineDeviceFixture::Track(channels);
    const int32_t n = renderFrames ? renderFrames : frames;
    for (TRACKCHANNEL& channel : track->engineState->channels) {
      channel.render.assign(static_cast<size_t>(n) * (wide ? 8 : 4), 0);
      for (int32_t k = 0; k < n; ++k) Put(channel.render, static_cast<size_t>(k), value);
    }
    return track;
  }
  void Put(std::vector<uint8_t>& block, size_t k, double value) const { SetEngineSample(block, wide, k, value); }
  double Get(const std::vector<uint8_t>& block, size_t k) const { return EngineSample(block, wide, k); }
  std::shared_ptr<AUX> Bus() {
    auto bus = MakeAux();
    scene->aux.push_back(bus);
    auto busDevice = MakeLinkDevice();
    busDevice->kind = kLinkDeviceAux;
    busDevice->g = bus->g;
    busDevices.push_back(busDevice);
    return bus;
  }
  LINK TrackToBus(const std::shared_ptr<TRACK>& track, uint64_t channel, size_t bus, uint64_t busChannel) {
    LINK link = MakeLink();
    link.from.track = track;
    link.from.ci = channel;
    link.to.device = busDevices.at(bus);
    link.to.port = Port(false, busChannel);
    link.to.ci = busChannel;
    return link;
  }
  void SetInput(uint32_t input, float value) {
    EngineChannelBuffer& entry = state->channelBuffers[static_cast<int32_t>(input)];
    for (int32_t k = 0; k < frames; ++k) Put(entry.b, static_cast<size_t>(k), value);
  }
  // The first block the bus channel received in this buffer, as floats.
  static std::vector<float> BusInput(const AUX& bus, size_t channel, size_t index = 0) {
    const std::vector<uint8_t>& bytes = bus.busChannels.at(channel).inputs.at(index);
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), bytes.size());
    return samples;
  }

  std::vector<std::shared_ptr<LINKDEVICE>> busDevices;
};

TEST(LinkMixing, TheTrackGainIsTheFaderTimesTheClampedLinkGain) {
  struct Case {
    const char* label;
    float fader;
    float wet;
    std::vector<float> outputGains;
    float gain;  // the gain the block must arrive with
  } cases[] = {
      {"fader 0.5, link 1.5", 0.5f, 1.5f, {}, 0.5f},
      {"unity copies", 1.0f, 1.0f, {}, 1.0f},
      {"link 0.25", 1.0f, 0.25f, {}, 0.25f},
      {"output gain of the port", 0.5f, 1.0f, {1.0f, 0.5f}, 0.25f},
      {"track gain clamped at 1", 1.0f, 1.0f, {1.0f, 3.0f}, 1.0f},
  };
  for (bool wide : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.label << (wide ? " 64-bit" : " 32-bit"));
      LinkFixture f(0, 2, 8, wide);
      auto track = f.Track(1, 0.8f);
      track->mixerStrip.fader = c.fader;
      track->outputGains = c.outputGains;
      f.app->MixLinks({f.TrackToOutput(track, 0, 1, c.wet)}, 8, 0);
      const double expected = wide ? static_cast<double>(c.gain) * static_cast<double>(0.8f) : static_cast<double>(c.gain * 0.8f);
      EXPECT_EQ(f.Out(1, 5), expected);
      EXPECT_EQ(f.OutCount(1), 1);
      EXPECT_EQ(f.state->deviceChannels[1].inUse, 1);
      EXPECT_EQ(f.Out(0, 5), 0.0);
    }
  }
}

TEST(LinkMixing, ThreeTracksMeetOnOneOutputInLinkOrderWithTheNonLinearSum) {
  LinkFixture f(0, 2, 4);
  auto a = f.Track(1, 0.5f);
  auto b = f.Track(1, -0.25f);
  auto c = f.Track(1, 0.125f);
  f.app->MixLinks({f.TrackToOutput(a, 0, 0), f.TrackToOutput(b, 0, 0), f.TrackToOutput(c, 0, 0)}, 4, 0);
  const float expected = NonLinearSum(NonLinearSum(0.5f, -0.25f), 0.125f);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(static_cast<float>(f.Out(0, k)), expected);
  EXPECT_EQ(f.OutCount(0), 3);
}

TEST(LinkMixing, AChannelLinkedToAnOutputAndALiveBusIsHeardOnlyThroughTheBus) {
  struct Case {
    const char* label;
    uint8_t active;
    uint8_t muted;
    bool outputHears;
    bool busHears;
  } cases[] = {
      {"active bus", 1, 0, false, true},
      {"inactive bus", 0, 0, true, true},
      {"muted bus finds no bus", 1, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LinkFixture f(0, 2, 4);
    auto track = f.Track(2, 0.5f);
    track->mixerStrip.fader = 0.5f;
    track->sendGains = {1.0f, 0.5f};
    auto bus = f.Bus();
    bus->active = c.active;
    bus->muted = c.muted;
    f.app->playing = true;
    f.app->MixLinks({f.TrackToOutput(track, 1, 0), f.TrackToBus(track, 1, 0, 1)}, 4, 0);
    EXPECT_EQ(f.OutCount(0), c.outputHears ? 1 : 0);
    EXPECT_EQ(f.Out(0, 0), c.outputHears ? 0.25 : 0.0);
    if (c.busHears) {
      ASSERT_GE(bus->busChannels.size(), 2u);
      ASSERT_EQ(bus->busChannels[1].inputCount, 1u);
      // Fader 0.5 times the send gain of bus channel 1 (0.5) while playing.
      EXPECT_EQ(LinkFixture::BusInput(*bus, 1)[3], 0.125f);
    } else {
      EXPECT_TRUE(bus->busChannels.empty() || bus->busChannels[1].inputCount == 0);
    }
  }
}

TEST(LinkMixing, ClipProtectionLowersTheLiveGainAndTheBlock) {
  LinkFixture f(0, 2, 8);
  auto track = f.Track(1, 0.5f);
  track->clipProtection = 4800;
  f.Put(track->engineState->channels[0].render, 3, 1.2);
  f.app->MixLinks({f.TrackToOutput(track, 0, 0)}, 8, 0);
  const float factor = 0.99f / 1.2f;  // 0.825
  EXPECT_NEAR(track->mixerStrip.gain, -1.92, 0.005);
  EXPECT_FLOAT_EQ(track->mixerStrip.gain, static_cast<float>(20.0 * std::log10(static_cast<double>(factor)) - 0.25));
  EXPECT_FLOAT_EQ(static_cast<float>(f.Out(0, 3)), 1.2f * factor);
  EXPECT_FLOAT_EQ(static_cast<float>(f.Out(0, 0)), 0.5f * factor);
  EXPECT_EQ(track->engineState->channels[0].clipHistory.size(), 8u);

  // Below 0.99 nothing changes; the history keeps only the window.
  LinkFixture g(0, 2, 8);
  auto quiet = g.Track(1, 0.5f);
  quiet->clipProtection = 6;
  g.app->MixLinks({g.TrackToOutput(quiet, 0, 0)}, 8, 0);
  EXPECT_EQ(quiet->mixerStrip.gain, 0.0f);
  EXPECT_EQ(g.Out(0, 7), 0.5);
  EXPECT_EQ(quiet->engineState->channels[0].clipHistory.size(), 6u);
}

TEST(LinkMixing, ASpeedChangedBlockIsResampledToTheDeviceBuffer) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "64-bit" : "32-bit");
    LinkFixture f(0, 2, 512, wide);
    f.scene->playingmodifier = 2.0f;
    auto track = f.Track(1, 0.5f, 1024);
    f.app->MixLinks({f.TrackToOutput(track, 0, 0), f.TrackToOutput(track, 0, 1)}, 1024, 0);
    const TRACKCHANNEL& channel = track->engineState->channels[0];
    EXPECT_EQ(channel.resampled.size(), 512u * (wide ? 8 : 4));
    EXPECT_EQ(channel.render.size(), 1024u * (wide ? 8 : 4));  // the render block is left as it is
    EXPECT_EQ(f.OutCount(0), 1);
    // A constant block stays constant once the converter's history has filled.
    for (size_t k = 16; k < 512; ++k) ASSERT_NEAR(f.Out(0, k), 0.5, 1e-6) << k;
    // The second link takes the same converted block: the converter ran once in this buffer.
    for (size_t k = 0; k < 512; ++k) ASSERT_EQ(f.Out(1, k), f.Out(0, k)) << k;
  }
}

TEST(LinkMixing, LinksWithoutTheirTrackDeviceOrBusAreSkipped) {
  LinkFixture f(1, 2, 4);
  auto track = f.Track(1, 0.5f);
  LINK noDevice = MakeLink();
  noDevice.from.track = track;
  LINK goneBus = MakeLink();
  goneBus.from.track = track;
  goneBus.to.device = MakeLinkDevice();
  goneBus.to.device->kind = kLinkDeviceAux;
  LINK noTrack = MakeLink();
  noTrack.to.device = f.device;
  noTrack.to.port = f.Port(true, 0);
  LINK noChannel = f.TrackToOutput(track, 3, 0);
  LINK outputGone = f.TrackToOutput(track, 0, 5);
  auto shortBlock = f.Track(1, 0.5f, 2);  // less than a device buffer: never read past its end
  f.app->MixLinks({noDevice, goneBus, noTrack, noChannel, outputGone, f.TrackToOutput(shortBlock, 0, 1)}, 4, 0);
  EXPECT_EQ(f.OutCount(0), 0);
  EXPECT_EQ(f.OutCount(1), 0);
  EXPECT_EQ(f.Out(0, 0), 0.0);
}

TEST(LinkMixing, DeviceInputsReachArmedTracksAndBuses) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "64-bit" : "32-bit");
    LinkFixture f(2, 2, 4, wide);
    f.SetInput(1, 0.5f);
    auto track = f.Track(1, 0.0f);
    track->armed = 1;
    f.app->playing = true;
    f.app->recording = 1;
    LINK in = MakeLink();
    in.from.device = f.device;
    in.from.port = f.Port(false, 1);
    in.to.track = track;
    auto bus = f.Bus();
    LINK toBus = MakeLink();
    toBus.from.device = f.device;
    toBus.from.port = f.Port(false, 1);
    toBus.to.device = f.busDevices[0];
    toBus.to.ci = 0;
    f.app->MixLinks({in, in, toBus}, 4, 0);
    TRACKCHANNEL& channel = track->engineState->channels[0];
    // Captured twice into the input block (non-linear sum), carried once through the render block.
    EXPECT_EQ(wide ? channel.input64.count : channel.input32.count, 2);
    EXPECT_EQ(f.Get(channel.inputScratch, 2), NonLinearSum(0.5, 0.5));
    EXPECT_EQ(f.Get(channel.render, 2), 0.5);
    EXPECT_EQ(track->level, 0.5f);
    // The input reaches the bus once (not also as the device output of the same number).
    ASSERT_EQ(bus->busChannels.size(), 2u);
    EXPECT_EQ(bus->busChannels[0].inputCount, 1u);
    EXPECT_EQ(bus->busChannels[1].inputCount, 0u);
    EXPECT_EQ(LinkFixture::BusInput(*bus, 0)[2], 0.5f);
  }
}

TEST(LinkMixing, WhileStoppedAnArmedTrackCarriesItsInputAndFollowsTheAutomaticInputLevel) {
  struct Case {
    const char* label;
    float input;
    uint8_t autoLevel;
    float gain;  // the live gain afterwards (dB)
  } cases[] = {
      // RMS 0.1, peak 0.1: min(0.2 / 0.1, 0.9 / 0.1) = 2.
      {"quiet input doubled", 0.1f, 1, static_cast<float>(20.0 * std::log10(static_cast<double>(
                                           std::min(0.2f / 0.1f, 0.9f / 0.1f))))},
      {"loud input lowered to RMS 0.2", 0.95f, 1, static_cast<float>(20.0 * std::log10(0.2 / static_cast<double>(0.95f)))},
      {"switch off", 0.1f, 0, 0.0f},
      {"silence keeps factor 1", 0.0f, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LinkFixture f(1, 2, 4);
    f.SetInput(0, c.input);
    auto track = f.Track(1, 0.0f);
    track->armed = 1;
    track->autoInputLevel = c.autoLevel;
    LINK in = MakeLink();
    in.from.device = f.device;
    in.from.port = f.Port(false, 0);
    in.to.track = track;
    f.app->MixLinks({in}, 4, 0);
    TRACKCHANNEL& channel = track->engineState->channels[0];
    EXPECT_EQ(f.Get(channel.render, 3), static_cast<double>(c.input));
    EXPECT_EQ(channel.input32.count, 0);  // nothing is captured while stopped
    EXPECT_NEAR(track->mixerStrip.gain, c.gain, 1e-5);
    EXPECT_EQ(track->level, c.input);
  }
}

// `count` samples: `peak` first, then silence.
std::vector<float> Spike(float peak, size_t count) {
  std::vector<float> block(count, 0.0f);
  block[0] = peak;
  return block;
}

TEST(LinkMixing, TheAutomaticInputLevelAimsTheRmsAtAFifthUnderAPeakOfNineTenths) {
  struct Case {
    const char* label;
    std::vector<float> block;
    float factor;
  } cases[] = {
      {"RMS rule", {0.1f, -0.1f, 0.1f, -0.1f}, 2.0f},
      {"peak rule: one spike", Spike(0.6f, 100), 1.5f},  // RMS 0.06 would allow 3.33; 0.9 / 0.6
      {"clamped at 8", {0.01f, 0.01f, 0.01f, 0.01f}, 8.0f},
      {"clamped at 0.1", {4.0f, 4.0f, 4.0f, 4.0f}, 0.1f},
      {"silence", {0.0f, 0.0f}, 1.0f},
      {"below the floor of the peak", {5e-6f, 0.0f}, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(AutoInputLevel(c.block.data(), c.block.size()), c.factor, 1e-6f) << c.label;
  }
  EXPECT_EQ(AutoInputLevel(nullptr, 4), 1.0f);
}

}  // namespace
