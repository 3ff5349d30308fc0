#include "engine/StoppedInstances.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/AUX.h"
#include "engine/EngineState.h"
#include "engine/EngineTestSupport.h"
#include "engine/PluginProcessing.h"
#include "engine/TrackChannels.h"
#include "hosting/TestPlugins.h"
#include "hosting/VSTEFF.h"
#include "model/LINK.h"

namespace {

// An instrument with `outputs` outputs (and a MIDI input when `midi`) whose output i holds
// 0.25 x (i + 1) in every frame after each run.
class LevelsPlugin : public TestPluginBase {
 public:
  LevelsPlugin(int32_t outputs, bool midi) : TestPluginBase(0, outputs, midi ? 1 : 0) {}
  HRESULT Process(const PluginTransport&) noexcept override {
    for (size_t i = 0; i < outputBlocks_.size(); ++i) {
      auto* out = reinterpret_cast<float*>(outputBlocks_[i].data());
      for (int32_t k = 0; k < frames_; ++k) out[k] = 0.25f * static_cast<float>(i + 1);
    }
    ++processCount;
    return S_OK;
  }
};

// The device fixture with four device outputs at 8 frames (32-bit engine) and one prepared
// instance.
struct InstanceFixture : EngineDeviceFixture {
  static constexpr int32_t kFrames = 8;
  explicit InstanceFixture(int32_t outputs = 3, bool midi = true) : EngineDeviceFixture(0, 4, kFrames) {
    plugin = std::make_shared<LevelsPlugin>(outputs, midi);
    instance = std::make_shared<VV>();
    instance->host = plugin;
    EXPECT_EQ(PreparePluginInstance(*instance, 48000, kFrames, 32), S_OK);
    app->vsts.push_back(instance);
  }
  std::shared_ptr<VSTEFF> Hosting(const std::shared_ptr<VV>& vv) { return std::make_shared<VSTEFF>(app.get(), vv); }
  // The last sample of output `output`.
  float Out(uint32_t output) { return static_cast<float>(EngineDeviceFixture::Out(output, kFrames - 1)); }
  static float Work(const TRACK& track, size_t channel) {
    return static_cast<float>(EngineSample(track.engineState->channels.at(channel).work, false, kFrames - 1));
  }

  std::shared_ptr<LevelsPlugin> plugin;
  std::shared_ptr<VV> instance;
};

TEST(StoppedInstances, PanGainLowersOnlyTheOppositeSide) {
  struct Case {
    float gain;
    float pan;
    uint64_t channel;
    float expected;
  } cases[] = {
      {1, -0.5f, 1, 0.5f}, {1, -0.5f, 0, 1}, {1, 0.0005f, 0, 1}, {1, 0.5f, 0, 0.5f},
      {1, 0.5f, 1, 1},     {0.8f, -1, 1, 0}, {0.8f, 0.25f, 2, 0.8f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PanGain(c.gain, c.pan, c.channel), c.expected) << c.gain << " " << c.pan << " " << c.channel;
  }
}

TEST(StoppedInstances, AnUnlinkedInstrumentSoundsOnOutputsOneAndTwoOnlyAndRunsOnce) {
  InstanceFixture f;
  EXPECT_EQ(f.app->ProcessStoppedInstance({}, f.instance, nullptr, true), 0);
  EXPECT_EQ(f.plugin->processCount.load(), 1);
  EXPECT_EQ(f.instance->processed.load(), 1);
  EXPECT_EQ(f.Out(0), 0.25f);
  EXPECT_EQ(f.Out(1), 0.5f);
  EXPECT_EQ(f.OutCount(2), 0);  // the third output is not sent
  EXPECT_EQ(f.Out(2), 0.0f);
  EXPECT_EQ(f.state->deviceChannels[0].inUse, 1);
  EXPECT_EQ(f.state->deviceChannels[2].inUse, 0);
  // Shared by a second host in the same buffer: no second run.
  f.app->ProcessStoppedInstance({}, f.instance, nullptr, true);
  EXPECT_EQ(f.plugin->processCount.load(), 1);
}

TEST(StoppedInstances, TheTailAfterStopKeepsTheOutputsSilent) {
  InstanceFixture f;
  f.state->afterStopTail = 4 * 48000;
  EXPECT_EQ(f.app->ProcessStoppedInstance({}, f.instance, nullptr, true), 0);
  EXPECT_EQ(f.plugin->processCount.load(), 1);  // it still runs
  for (uint32_t output = 0; output < 4; ++output) {
    EXPECT_EQ(f.OutCount(output), 0) << output;
    EXPECT_EQ(f.Out(output), 0.0f) << output;
  }
}

TEST(StoppedInstances, ATrackLinkHostingTheInstanceTakesItsOutputAndOpensThatOutput) {
  InstanceFixture f;
  auto track = f.Track(3);
  track->effects.push_back(f.Hosting(f.instance));
  std::vector<LINK> links{f.TrackToOutput(track, 2, 2)};
  f.app->ProcessStoppedInstance(links, f.instance, nullptr, true);
  EXPECT_EQ(f.Out(2), 0.75f);
  EXPECT_EQ(InstanceFixture::Work(*track, 2), 0.75f);
  EXPECT_EQ(f.OutCount(3), 0);
}

TEST(StoppedInstances, AnArmedTrackMonitoringWithInsertsTakesAnAudioOnlyInstance) {
  struct Case {
    const char* label;
    bool midi;
    uint8_t armed;
    uint32_t dm;
    int32_t result;
  } cases[] = {
      {"audio-only effect, monitored", false, 1, 2, static_cast<int32_t>(0x8000000A)},
      {"instrument takes MIDI", true, 1, 2, 0},
      {"not armed", false, 0, 2, 0},
      {"monitoring without inserts", false, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    InstanceFixture f(2, c.midi);
    auto track = f.Track(2);
    track->armed = c.armed;
    track->dm = c.dm;
    track->effects.push_back(f.Hosting(f.instance));
    EXPECT_EQ(f.app->ProcessStoppedInstance({}, f.instance, nullptr, true), c.result);
    EXPECT_EQ(f.plugin->processCount.load(), c.result == 0 ? 1 : 0);
  }
}

TEST(StoppedInstances, AHostTrackWithMoreEffectsRunsThemOverEveryChannel) {
  InstanceFixture f(2);
  auto track = f.Track(2);
  track->dm = 2;
  track->effects.push_back(f.Hosting(f.instance));
  auto half = std::make_shared<HalfEffect>();
  track->effects.push_back(half);
  f.app->ProcessStoppedInstance({}, f.instance, nullptr, true);
  EXPECT_EQ(half->runs, 1);
  EXPECT_EQ(half->processed, 1u);
  EXPECT_EQ(f.Out(0), 0.125f);
  EXPECT_EQ(f.Out(1), 0.25f);  // the second channel went through the chain too

  // With the instrument alone on the track, the outputs go straight to the device.
  InstanceFixture g(2);
  auto alone = g.Track(2);
  alone->dm = 2;
  alone->effects.push_back(g.Hosting(g.instance));
  g.app->ProcessStoppedInstance({}, g.instance, nullptr, true);
  EXPECT_EQ(g.Out(0), 0.25f);
  EXPECT_EQ(g.Out(1), 0.5f);
}

TEST(StoppedInstances, CopyInstanceOutputPansAndPicksTheSource) {
  InstanceFixture f;
  f.app->ProcessStoppedInstance({}, f.instance, nullptr, true);
  auto track = f.Track(2);
  f.app->CopyInstanceOutput(*f.instance, nullptr, 1.0f, -0.5f, *track, 1);
  EXPECT_EQ(InstanceFixture::Work(*track, 1), 0.5f * 0.5f);
  f.app->CopyInstanceOutput(*f.instance, nullptr, 1.0f, -0.5f, *track, 0);
  EXPECT_EQ(InstanceFixture::Work(*track, 0), 0.25f);
  LINK fromPort = MakeLink();
  fromPort.from.port = MakeLinkPort();
  fromPort.from.port->index = 2;
  f.app->CopyInstanceOutput(*f.instance, &fromPort, 1.0f, 0.0f, *track, 0);
  EXPECT_EQ(InstanceFixture::Work(*track, 0), 0.75f);
}

TEST(StoppedInstances, BusesAndInstancesAreFoundByTheDeviceGuid) {
  InstanceFixture f;
  auto device = MakeLinkDevice();
  // The routing device of an instance: its GUID with the third group 0.
  f.instance->g.Data3 = 0x1234;
  device->g = W::WithThirdGroup(f.instance->g, 0);
  EXPECT_EQ(f.app->FindPluginInstance(device.get()), f.instance);
  device->g = f.instance->g;
  EXPECT_EQ(f.app->FindPluginInstance(device.get()), nullptr) << "the full GUID names no device";
  EXPECT_EQ(f.app->FindPluginInstance(nullptr), nullptr);
  auto other = std::make_shared<AE>();
  f.app->scenes.push_back(other);
  auto muted = MakeAux();
  muted->muted = 1;
  auto open = MakeAux();
  open->g = muted->g;
  f.scene->aux.push_back(muted);
  other->aux.push_back(open);
  device->g = muted->g;
  EXPECT_EQ(f.app->FindUnmutedAux(&device->g), open);
  open->muted = 1;
  EXPECT_EQ(f.app->FindUnmutedAux(&device->g), nullptr);
}

}  // namespace
