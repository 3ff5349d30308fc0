#include "engine/AuxBus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/EngineState.h"
#include "engine/TrackChannels.h"
#include "mixer/DbToGain.h"
#include "mixer/LINKDEVICE.h"
#include "mixer/PAN.h"
#include "model/LINK.h"
#include "model/SceneTestSupport.h"

namespace {

constexpr uint32_t kMixFlags = 0x8000606;
constexpr uint32_t kInputs = 2;
constexpr uint32_t kOutputs = 4;

// A window with a scene, the device at `frames` frames and `format` (1 = 64-bit), the engine's
// output blocks made as the buffer handler makes them (zeroed, counts 0).
struct BusFixture {
  explicit BusFixture(int32_t frames, int32_t format = 0)
      : scene(std::make_shared<AE>()), app(RegisterWindowWith(scene)) {
    app->asioDriver.bufferSize = frames;
    app->sampleFormat = format;
    app->audioDevice.inputChannels = kInputs;
    app->audioDevice.outputChannels = kOutputs;
    app->audioDevice.sampleRate = 48000;
    EnsureEngineState(*app);
    const uint32_t width = format == 1 ? 8 : 4;
    for (uint32_t e = 0; e < kOutputs; ++e) {
      EngineChannelBuffer& out = Outputs()[static_cast<int32_t>(kInputs + e)];
      out.a.assign(static_cast<size_t>(frames) * width, 0);
      out.acc32.buffer = reinterpret_cast<float*>(out.a.data());
      out.acc64.buffer = reinterpret_cast<double*>(out.a.data());
    }
  }

  std::map<int32_t, EngineChannelBuffer>& Outputs() { return GetEngineState(*app)->channelBuffers; }
  EngineChannelBuffer& Output(uint32_t port) { return Outputs()[static_cast<int32_t>(kInputs + port)]; }
  float Out32(uint32_t port, size_t i) { return reinterpret_cast<float*>(Output(port).a.data())[i]; }
  double Out64(uint32_t port, size_t i) { return reinterpret_cast<double*>(Output(port).a.data())[i]; }

  std::shared_ptr<AUX> AddBus(int32_t channels = 1) {
    auto bus = MakeAux(channels);
    bus->owner = app.get();
    scene->aux.push_back(bus);
    return bus;
  }
  static std::shared_ptr<LINKDEVICE> Device(int32_t kind, const GUID& g) {
    auto device = MakeLinkDevice();
    device->kind = kind;
    device->g = g;
    return device;
  }
  static std::shared_ptr<LINKPORT> Port(uint64_t index) {
    auto port = MakeLinkPort();
    port->index = index;
    return port;
  }
  LINK& BusToOutput(const AUX& bus, uint64_t channel, uint64_t port) {
    LINK link = MakeLink();
    link.from.device = Device(kLinkDeviceAux, bus.g);
    link.from.ci = channel;
    link.to.device = Device(kLinkDeviceAudio, GUID{});
    link.to.port = Port(port);
    return links.emplace_back(std::move(link));
  }
  LINK& BusToBus(const AUX& from, uint64_t channel, const AUX& to, uint64_t toChannel) {
    LINK link = MakeLink();
    link.from.device = Device(kLinkDeviceAux, from.g);
    link.from.ci = channel;
    link.to.device = Device(kLinkDeviceAux, to.g);
    link.to.ci = toChannel;
    return links.emplace_back(std::move(link));
  }
  LINK& BusToTrack(const AUX& from, const std::shared_ptr<TRACK>& track, uint64_t channel) {
    LINK link = MakeLink();
    link.from.device = Device(kLinkDeviceAux, from.g);
    link.to.track = track;
    link.to.ci = channel;
    return links.emplace_back(std::move(link));
  }
  LINK& TrackToBus(const std::shared_ptr<TRACK>& track, const AUX& to) {
    LINK link = MakeLink();
    link.from.track = track;
    link.to.device = Device(kLinkDeviceAux, to.g);
    return links.emplace_back(std::move(link));
  }

  ModelStateGuard guard;
  std::shared_ptr<AE> scene;
  std::shared_ptr<W> app;
  std::vector<LINK> links;
};

// Adds `frames` samples of `value` to bus channel `channel`.
void Feed(AUX& bus, uint64_t channel, float value, size_t frames, float factor = 1.0f) {
  const std::vector<float> block(frames, value);
  bus.AddInputFloat(channel, block.data(), static_cast<int32_t>(frames), nullptr, factor);
}

// An effect that halves the samples it is given and notes every call.
class NotingEffect final : public EFFX {
 public:
  NotingEffect(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  uint64_t ProcessChannel(uint32_t, ChannelBuffer channel, ChannelSource, void*, uint32_t, size_t index,
                          size_t count) noexcept override {
    auto* samples = static_cast<float*>(channel.samples);
    for (uint64_t i = 0; i < channel.bytes / sizeof(float); ++i) {
      samples[i] *= 0.5f;
    }
    log_->push_back(name_ + " " + std::to_string(index) + "/" + std::to_string(count));
    return channel.bytes;
  }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

TEST(AuxBusInputs, InputsAreSummedNonLinearlyAndMetered) {
  struct Case {
    const char* label;
    uint8_t muted;
    std::vector<float> inputs;  // one block per entry, all samples equal
    float factor;
    float wet;
    bool wide;  // added through AddInputDouble
    size_t mixFrames;
    float mixValue;
    float peak;
  };
  const Case cases[] = {
      {"one input is copied", 0, {0.5f}, 1.0f, 1.0f, false, 4, 0.5f, 0.5f},
      {"two positive inputs", 0, {0.5f, 0.5f}, 1.0f, 1.0f, false, 4, 0.75f, 0.75f},
      {"two negative inputs", 0, {-0.5f, -0.5f}, 1.0f, 1.0f, false, 4, -0.75f, 0.75f},
      {"mixed signs", 0, {0.5f, -0.5f}, 1.0f, 1.0f, false, 4, 0.25f, 0.25f},
      {"link level times factor", 0, {0.5f}, 0.5f, 0.5f, false, 4, 0.125f, 0.125f},
      {"gain inside the dead band", 0, {0.5f}, 1.0005f, 1.0f, false, 4, 0.5f, 0.5f},
      {"64-bit blocks are narrowed", 0, {0.25f, 0.5f}, 1.0f, 1.0f, true, 4, 0.625f, 0.625f},
      {"muted bus sums nothing", 1, {0.5f, 0.5f}, 1.0f, 1.0f, false, 0, 0.0f, 0.0f},
      {"no inputs", 0, {}, 1.0f, 1.0f, false, 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BusFixture f(4);
    auto bus = f.AddBus();
    bus->muted = c.muted;
    LINK link = MakeLink();
    link.wet = c.wet;
    bus->busChannels.resize(1);
    bus->busChannels[0].inputPeak = 0.9f;
    for (const float value : c.inputs) {
      if (c.wide) {
        const std::vector<double> block(4, value);
        bus->AddInputDouble(0, block.data(), 4, &link, c.factor);
      } else {
        const std::vector<float> block(4, value);
        bus->AddInputFloat(0, block.data(), 4, &link, c.factor);
      }
    }
    EXPECT_EQ(bus->inputsAdded, c.inputs.empty() ? 0 : 1);
    bus->MixAndProcess();
    const AuxChannel& channel = bus->busChannels[0];
    ASSERT_EQ(channel.mix.size(), c.mixFrames);
    for (const float sample : channel.mix) {
      EXPECT_FLOAT_EQ(sample, c.mixValue);
    }
    if (!c.inputs.empty()) {
      EXPECT_FLOAT_EQ(channel.inputPeak, c.peak);
    }
    EXPECT_EQ(bus->inputsAdded, 0);
  }
}

TEST(AuxBusInputs, ClearInputsKeepsTheListsAndAddInputGrowsTheChannels) {
  AUX bus;
  Feed(bus, 3, 0.5f, 8);
  ASSERT_EQ(bus.busChannels.size(), 4u);
  EXPECT_EQ(bus.busChannels[3].inputCount, 1u);
  EXPECT_EQ(bus.busChannels[0].inputCount, 0u);
  const uint8_t* storage = bus.busChannels[3].inputs[0].data();
  bus.ClearInputs();
  EXPECT_EQ(bus.busChannels[3].inputCount, 0u);
  EXPECT_TRUE(bus.busChannels[3].inputs[0].empty());
  Feed(bus, 3, 0.25f, 8);
  EXPECT_EQ(bus.busChannels[3].inputs[0].data(), storage);
  bus.AddInputFloat(1, nullptr, -1, nullptr, 1.0f);
  EXPECT_EQ(bus.busChannels[1].inputCount, 0u);
}

TEST(AuxBusInputs, EffectsRunOverTheChannelsAndTheListenSumTakesEveryChannel) {
  struct Case {
    const char* label;
    uint64_t channels;
    uint8_t bypass;
    std::vector<std::string> calls;
    float mixValue;
    float listenValue;
  };
  const Case cases[] = {
      {"one channel: the channel call", 1, 0, {"fx 0/1"}, 0.25f, 0.25f},
      {"two channels: the block call", 2, 0, {"fx 0/2", "fx 1/2"}, 0.25f, 0.4375f},
      {"bypassed effect", 2, 1, {}, 0.5f, 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BusFixture f(4);
    auto bus = f.AddBus();
    std::vector<std::string> log;
    auto effect = std::make_shared<NotingEffect>(&log, "fx");
    effect->bypass = c.bypass;
    bus->effects.push_back(effect);
    std::vector<float> listen(4, 0.0f);
    bus->listen.buffer = listen.data();
    for (uint64_t ch = 0; ch < c.channels; ++ch) {
      Feed(*bus, ch, 0.5f, 4);
    }
    bus->MixAndProcess();
    EXPECT_EQ(log, c.calls);
    EXPECT_EQ(effect->processed, c.bypass ? 0u : 1u);
    EXPECT_FLOAT_EQ(bus->busChannels[0].mix[3], c.mixValue);
    EXPECT_FLOAT_EQ(listen[3], c.listenValue);
    EXPECT_EQ(bus->listen.count, static_cast<int32_t>(c.channels));
  }
}

// Latency: every block of the input is k/64 for the k-th sample overall (k from 1); block b of
// the output is the input delayed by latency[b] samples, silence before the line has filled.
TEST(AuxBusLatency, OutputComesOutLateBySamples) {
  constexpr size_t kFrames = 8;
  struct Case {
    const char* label;
    int32_t format;
    std::vector<int64_t> latency;  // per block
    std::vector<bool> input;       // per block: inputs were added
    std::vector<std::vector<float>> expected;  // per block, in 64ths
  };
  const Case cases[] = {
      {"3 samples", 0, {3, 3, 3}, {true, true, true},
       {{0, 0, 0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11, 12, 13}, {14, 15, 16, 17, 18, 19, 20, 21}}},
      {"3 samples, 64-bit engine", 1, {3, 3}, {true, true},
       {{0, 0, 0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11, 12, 13}}},
      {"one block: the previous block", 0, {8, 8, 8}, {true, true, true},
       {{0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}}},
      {"more than a block", 0, {10, 10}, {true, true},
       {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 2, 3, 4, 5, 6}}},
      {"a buffer without inputs still moves the line", 0, {3, 3, 3}, {true, false, false},
       {{0, 0, 0, 1, 2, 3, 4, 5}, {6, 7, 8, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}}},
      {"a lowered latency takes effect", 0, {8, 2, 2}, {true, true, true},
       {{0, 0, 0, 0, 0, 0, 0, 0}, {7, 8, 9, 10, 11, 12, 13, 14}, {15, 16, 17, 18, 19, 20, 21, 22}}},
      {"no latency", 0, {0, 0}, {true, true},
       {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BusFixture f(static_cast<int32_t>(kFrames), c.format);
    auto bus = f.AddBus();
    bus->busChannels.resize(1);
    for (size_t b = 0; b < c.expected.size(); ++b) {
      SCOPED_TRACE(testing::Message() << "block " << b);
      bus->ClearInputs();
      bus->latency = c.latency[b];
      if (c.input[b]) {
        std::vector<float> block(kFrames);
        for (size_t i = 0; i < kFrames; ++i) {
          block[i] = static_cast<float>(b * kFrames + i + 1) / 64.0f;
        }
        bus->AddInputFloat(0, block.data(), static_cast<int32_t>(kFrames), nullptr, 1.0f);
      }
      bus->MixAndProcess();
      EXPECT_EQ(bus->SendOutputs(f.links, f.Outputs(), kMixFlags, false), 0);
      const std::vector<float>& mix = bus->busChannels[0].mix;
      ASSERT_EQ(mix.size(), kFrames);
      for (size_t i = 0; i < kFrames; ++i) {
        EXPECT_FLOAT_EQ(mix[i], c.expected[b][i] / 64.0f) << "sample " << i;
      }
    }
  }
}

TEST(AuxBusLatency, AHolderOfAnotherTypeRaisesBadCast) {
  BusFixture f(4);
  auto bus = f.AddBus();
  Feed(*bus, 0, 0.5f, 4);
  bus->busChannels[0].latency = std::make_shared<std::any>(42);
  bus->latency = 2;
  bus->MixAndProcess();
  EXPECT_THROW(bus->SendOutputs(f.links, f.Outputs(), kMixFlags, false), std::bad_any_cast);
}

TEST(AuxBusSend, VolumeAndChannelGainsScaleAndMeterTheOutput) {
  struct Case {
    const char* label;
    uint64_t channels;
    float volume;
    std::vector<float> channelGains;
    float expected0;
  };
  const Case cases[] = {
      {"volume", 1, 0.5f, {}, 0.25f},
      {"channel gain ignored with one channel", 1, 1.0f, {0.5f}, 0.5f},
      {"volume times channel gain", 2, 0.5f, {0.5f, 1.0f}, 0.125f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BusFixture f(4);
    auto bus = f.AddBus();
    bus->strip.fader = c.volume;
    bus->channelGains = c.channelGains;
    for (uint64_t ch = 0; ch < c.channels; ++ch) {
      Feed(*bus, ch, -0.5f, 4);
    }
    bus->MixAndProcess();
    bus->SendOutputs(f.links, f.Outputs(), kMixFlags, false);
    EXPECT_FLOAT_EQ(bus->busChannels[0].mix[0], -c.expected0);
    EXPECT_FLOAT_EQ(bus->busChannels[0].outputPeak, c.expected0);
    EXPECT_FLOAT_EQ(bus->busChannels[0].outputPeakHold, c.expected0);
  }
}

// The bus's channel 0 holds 0.5 on every sample; each case sends it to one kind of destination
// with one gain and reads what arrived there (the destination was empty before).
TEST(AuxBusSend, GainsAreClampedOnEveryDestination) {
  enum Kind { kDevice, kBus, kTrack };
  struct Case {
    const char* label;
    Kind kind;
    float gain;   // port gain, pan level or fader
    bool pan;     // the gain is the output pan's level
    float arrived;
  };
  const Case cases[] = {
      {"device: port gain above 1", kDevice, 2.0f, false, 0.5f},
      {"device: port gain 0.5", kDevice, 0.5f, false, 0.25f},
      {"device: port gain below 0", kDevice, -1.0f, false, 0.0f},
      {"device: pan level above 1", kDevice, 3.0f, true, 0.5f},
      {"bus: pan level above 1", kBus, 1.5f, true, 0.5f},
      {"bus: pan level 0.5", kBus, 0.5f, true, 0.25f},
      {"bus: pan level below 0", kBus, -2.0f, true, 0.0f},
      {"track: fader above 1", kTrack, 2.0f, false, 0.5f},
      {"track: fader 0.5", kTrack, 0.5f, false, 0.25f},
      {"track: fader below 0", kTrack, -1.0f, false, 0.0f},
      {"track: pan level above 1", kTrack, 1.5f, true, 0.5f},
  };
  constexpr size_t kFrames = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BusFixture f(static_cast<int32_t>(kFrames));
    auto bus = f.AddBus();
    auto other = f.AddBus();
    auto track = AddTrackTo(f.scene);
    track->forcedChannelCount = 1;
    track->BufferOp(kBufferResize, int32_t{kFrames});
    track->armed = 1;
    f.app->playing = true;
    f.app->recording = 1;
    TRACKCHANNEL& input = track->engineState->channels[0];
    std::fill(input.inputScratch.begin(), input.inputScratch.end(), 0);
    input.input32.count = 0;
    if (c.pan) {
      bus->outputPan = MakePan();
      bus->outputPan->levels.assign(2, D2D1_POINT_2F{c.gain, 0.0f});
    } else if (c.kind == kDevice) {
      bus->portGains = {1.0f, c.gain};
    } else if (c.kind == kTrack) {
      track->mixerStrip.fader = c.gain;
    }
    switch (c.kind) {
      case kDevice: f.BusToOutput(*bus, 0, 1); break;
      case kBus: f.BusToBus(*bus, 0, *other, 1); break;
      case kTrack: f.BusToTrack(*bus, track, 0); break;
    }
    Feed(*bus, 0, 0.5f, kFrames);
    bus->MixAndProcess();
    EXPECT_EQ(bus->SendOutputs(f.links, f.Outputs(), kMixFlags, false), 1);
    float got = -9.0f;
    int32_t count = 0;
    switch (c.kind) {
      case kDevice:
        got = f.Out32(1, kFrames - 1);
        count = f.Output(1).acc32.count;
        break;
      case kBus:
        ASSERT_EQ(other->busChannels.size(), 2u);
        count = static_cast<int32_t>(other->busChannels[1].inputCount);
        got = reinterpret_cast<const float*>(other->busChannels[1].inputs[0].data())[kFrames - 1];
        break;
      case kTrack:
        got = input.input32.block[kFrames - 1];
        count = input.input32.count;
        break;
    }
    EXPECT_FLOAT_EQ(got, c.arrived);
    EXPECT_EQ(count, 1);
  }
}

TEST(AuxBusSend, DryRunAnswersWithoutWriting) {
  struct Case {
    const char* label;
    bool channels;
    bool link;
    size_t outputFrames;  // the output block's size
    int32_t result;
  };
  const Case cases[] = {
      {"linked to a device output", true, true, 4, 1},
      {"not linked", true, false, 4, 0},
      {"no channels", false, true, 4, 0},
      {"output block of another size", true, true, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BusFixture f(4);
    auto bus = f.AddBus();
    if (c.link) {
      f.BusToOutput(*bus, 0, 2);
    }
    EngineChannelBuffer& out = f.Output(2);
    out.a.assign(c.outputFrames * sizeof(float), 0);
    out.acc32.buffer = reinterpret_cast<float*>(out.a.data());
    std::fill(out.acc32.buffer, out.acc32.buffer + c.outputFrames, 0.3f);
    if (c.channels) {
      Feed(*bus, 0, 0.5f, 4);
    }
    bus->MixAndProcess();
    EXPECT_EQ(bus->SendOutputs(f.links, f.Outputs(), kMixFlags, true), c.result);
    EXPECT_EQ(out.acc32.count, 0);
    for (size_t i = 0; i < c.outputFrames; ++i) {
      EXPECT_FLOAT_EQ(out.acc32.buffer[i], 0.3f);
    }
  }
}

// Two buses on one device output through the buses' stage of the mix: the first copies, the
// second sums with the non-linear sum, and the output counts two contributions.
TEST(AuxBusMix, TwoBusesFeedingOneOutput) {
  for (const int32_t format : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    BusFixture f(4, format);
    auto first = f.AddBus();
    auto second = f.AddBus();
    f.BusToOutput(*first, 0, 0);
    f.BusToOutput(*second, 0, 0);
    Feed(*first, 0, 0.5f, 4);
    Feed(*second, 0, 0.5f, 4);
    MixAuxBuses(*f.app, *f.scene, f.links);
    if (format == 1) {
      EXPECT_DOUBLE_EQ(f.Out64(0, 3), 0.75);
      EXPECT_EQ(f.Output(0).acc64.count, 2);
      EXPECT_EQ(first->buffer64.size(), 4u);
    } else {
      EXPECT_FLOAT_EQ(f.Out32(0, 3), 0.75f);
      EXPECT_EQ(f.Output(0).acc32.count, 2);
      EXPECT_EQ(first->buffer32.size(), 4u);
    }
    EXPECT_EQ(first->fill32.count + first->fill64.count, 0);
  }
}

TEST(AuxBusMix, UnlinkedBusesAreProcessedFirst) {
  BusFixture f(4);
  std::vector<std::string> log;
  auto linked = f.AddBus();
  auto unlinked = f.AddBus();
  linked->effects.push_back(std::make_shared<NotingEffect>(&log, "linked"));
  unlinked->effects.push_back(std::make_shared<NotingEffect>(&log, "unlinked"));
  f.BusToOutput(*linked, 0, 0);
  Feed(*linked, 0, 0.5f, 4);
  Feed(*unlinked, 0, 0.5f, 4);
  MixAuxBuses(*f.app, *f.scene, f.links);
  EXPECT_EQ(log, (std::vector<std::string>{"unlinked 0/1", "linked 0/1"}));
  EXPECT_EQ(linked->linked, 1);
  EXPECT_EQ(unlinked->linked, 0);
  EXPECT_FLOAT_EQ(f.Out32(0, 0), 0.25f);
}

TEST(AuxBusMix, BusToArmedTrackOnlyWhilePlayingAndRecordingAndNotSilenced) {
  struct Case {
    const char* label;
    bool playing;
    uint8_t recording;
    uint8_t armed;
    uint8_t muted;
    int32_t result;
  };
  const Case cases[] = {
      {"playing, recording, armed", true, 1, 1, 0, 1},
      {"stopped", false, 1, 1, 0, 0},
      {"playing without recording", true, 0, 1, 0, 0},
      {"track not armed", true, 1, 0, 0, 0},
      {"track silenced", true, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BusFixture f(4);
    auto bus = f.AddBus();
    auto track = AddTrackTo(f.scene);
    track->forcedChannelCount = 2;
    track->BufferOp(kBufferResize, int32_t{4});
    track->armed = c.armed;
    track->muted = c.muted;
    f.app->playing = c.playing;
    f.app->recording = c.recording;
    TRACKCHANNEL& input = track->engineState->channels[1];
    std::fill(input.inputScratch.begin(), input.inputScratch.end(), 0);
    input.input32.count = 0;
    f.BusToTrack(*bus, track, 1);
    Feed(*bus, 0, 0.5f, 4);
    bus->MixAndProcess();
    EXPECT_EQ(bus->SendOutputs(f.links, f.Outputs(), kMixFlags, true), c.result);
    EXPECT_EQ(bus->SendOutputs(f.links, f.Outputs(), kMixFlags, false), c.result);
    EXPECT_FLOAT_EQ(input.input32.block[0], c.result ? 0.5f : 0.0f);
    EXPECT_EQ(input.input32.count, c.result);
  }
}

TEST(AuxBusMix, SoloReachesBusesThroughLinks) {
  struct Case {
    const char* label;
    uint8_t trackSolo;
    uint8_t soloBusC;
    uint8_t muteB;
    std::vector<uint8_t> reach;      // A, B, C
    std::vector<uint8_t> processed;  // A, B, C
  };
  const Case cases[] = {
      {"soloed track reaches A and B", 1, 0, 0, {1, 1, 0}, {1, 1, 0}},
      {"no solo: every bus", 0, 0, 0, {0, 0, 0}, {1, 1, 1}},
      {"a soloed bus is processed", 0, 1, 0, {0, 0, 0}, {0, 0, 1}},
      {"muted bus skipped within the reach", 1, 0, 1, {1, 1, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BusFixture f(4);
    auto a = f.AddBus();
    auto b = f.AddBus();
    auto busC = f.AddBus();
    auto track = AddTrackTo(f.scene);
    track->solo = c.trackSolo;
    busC->soloed = c.soloBusC;
    b->muted = c.muteB;
    f.TrackToBus(track, *a);
    f.BusToBus(*a, 0, *b, 0);
    const std::vector<std::shared_ptr<AUX>> buses = {a, b, busC};
    for (const auto& bus : buses) {
      Feed(*bus, 0, 0.5f, 4);
      bus->fill32.count = 5;
    }
    UpdateBusSoloReach(*f.scene, f.links);
    MixAuxBuses(*f.app, *f.scene, f.links);
    for (size_t i = 0; i < buses.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "bus " << i);
      EXPECT_EQ(buses[i]->soloReach, c.reach[i]);
      // MixAndProcess clears the inputs-added flag: a skipped bus keeps it.
      EXPECT_EQ(buses[i]->inputsAdded, c.processed[i] ? 0 : 1);
      buses[i]->fill32.count = 5;
    }
    ClearAuxFillCounts(*f.scene);
    for (size_t i = 0; i < buses.size(); ++i) {
      EXPECT_EQ(buses[i]->fill32.count, c.processed[i] ? 0 : 5) << "bus " << i;
    }
  }
}

TEST(AuxBusMix, CountLinkedOutputs) {
  struct Case {
    const char* label;
    std::vector<int64_t> ports;  // -1 = a link to a bus
    std::vector<int32_t> counts;
    uint64_t used;
  };
  const Case cases[] = {
      {"none", {}, {}, 0},
      {"two links on one output and one on another", {1, 1, 3}, {0, 2, 0, 1}, 2},
      {"links to buses are not counted", {-1, 0}, {1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BusFixture f(4);
    auto bus = f.AddBus();
    for (const int64_t port : c.ports) {
      if (port < 0) {
        f.BusToBus(*bus, 0, *bus, 0);
      } else {
        f.BusToOutput(*bus, 0, static_cast<uint64_t>(port));
      }
    }
    std::vector<int32_t> counts = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(CountLinkedOutputs(f.links, counts), c.used);
    EXPECT_EQ(counts, c.counts);
  }
}

TEST(AuxBusInputs, AddInputCopiesScalesWidensAndReusesBlocks) {
  struct Case {
    const char* label;
    bool wide;       // AddInputDouble
    bool withLink;
    float wet;
    float gain;
    uint64_t channel;
    float expected;  // every sample of the block, from input 0.8
  };
  const Case cases[] = {
      {"level 0.5 x gain 2 is unity: copied", false, true, 0.5f, 2.0f, 0, 0.8f},
      {"level 0.5 x gain 1 halves", false, true, 0.5f, 1.0f, 0, 0.4f},
      {"no link: gain alone", false, false, 0.25f, 0.5f, 1, 0.4f},
      {"within 0.001 of unity: untouched", false, true, 1.0f, 1.0009f, 0, 0.8f},
      {"at 0.002 from unity: scaled", false, true, 1.0f, 1.002f, 0, 0.8f * 1.002f},
      {"doubles: level 0.5 x gain 1 halves", true, true, 0.5f, 1.0f, 0, 0.4f},
      {"doubles: unity copies", true, true, 0.5f, 2.0f, 0, 0.8f},
      {"a contribution for channel 5 widens a two-channel bus", false, false, 1.0f, 1.0f, 5, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto bus = MakeAux(2);
    LINK link = MakeLink();
    link.wet = c.wet;
    const LINK* via = c.withLink ? &link : nullptr;
    if (c.wide) {
      const std::vector<double> block(6, 0.8);
      bus->AddInputDouble(c.channel, block.data(), 6, via, c.gain);
    } else {
      const std::vector<float> block(6, 0.8f);
      bus->AddInputFloat(c.channel, block.data(), 6, via, c.gain);
    }
    const uint64_t expectedChannels = c.channel < 2 ? 2 : c.channel + 1;
    EXPECT_EQ(bus->channels, expectedChannels);
    ASSERT_EQ(bus->busChannels.size(), expectedChannels);
    const AuxChannel& record = bus->busChannels[static_cast<size_t>(c.channel)];
    ASSERT_EQ(record.inputCount, 1u);
    ASSERT_EQ(record.inputs[0].size(), 6 * sizeof(float));
    const float* samples = reinterpret_cast<const float*>(record.inputs[0].data());
    for (size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(samples[i], c.expected);
    EXPECT_EQ(bus->inputsAdded, 1);
  }
}

TEST(AuxBusInputs, TwoContributionsFillTwoBlocksThatClearInputsEmptiesButKeeps) {
  auto bus = MakeAux(1);
  const std::vector<float> block(32, 0.5f);
  bus->AddInputFloat(0, block.data(), 32, nullptr, 1.0f);
  bus->AddInputFloat(0, block.data(), 32, nullptr, 1.0f);
  AuxChannel& record = bus->busChannels[0];
  ASSERT_EQ(record.inputCount, 2u);
  ASSERT_EQ(record.inputs.size(), 2u);
  const uint8_t* storage[2] = {record.inputs[0].data(), record.inputs[1].data()};
  bus->ClearInputs();
  EXPECT_EQ(record.inputCount, 0u);
  ASSERT_EQ(record.inputs.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(record.inputs[i].empty());
    EXPECT_GE(record.inputs[i].capacity(), 32 * sizeof(float));
  }
  bus->AddInputFloat(0, block.data(), 32, nullptr, 1.0f);
  bus->AddInputFloat(0, block.data(), 32, nullptr, 1.0f);
  EXPECT_EQ(record.inputs[0].data(), storage[0]);
  EXPECT_EQ(record.inputs[1].data(), storage[1]);
}

TEST(AuxBusRouting, DeviceFeedAndDeviceOutputs) {
  BusFixture f(4);
  auto bus = f.AddBus();
  auto other = f.AddBus();
  auto track = AddTrackTo(f.scene);
  struct Case {
    const char* label;
    std::function<void(BusFixture&)> links;
    bool feed;
    uint64_t outputs;
  };
  const Case cases[] = {
      {"no links", [](BusFixture&) {}, false, 0},
      {"a track into the bus is no device feed", [&](BusFixture& x) { x.TrackToBus(track, *bus); }, false, 0},
      {"another bus into the bus", [&](BusFixture& x) { x.BusToBus(*other, 0, *bus, 0); }, true, 0},
      {"a device input into the bus",
       [&](BusFixture& x) {
         LINK link = MakeLink();
         link.from.device = BusFixture::Device(kLinkDeviceAudio, GUID{});
         link.to.device = BusFixture::Device(kLinkDeviceAux, bus->g);
         x.links.push_back(link);
       },
       true, 0},
      {"a feed into another bus", [&](BusFixture& x) { x.BusToBus(*bus, 0, *other, 0); }, false, 0},
      {"two channels to outputs 0 and 1, one of them twice",
       [&](BusFixture& x) {
         x.BusToOutput(*bus, 0, 0);
         x.BusToOutput(*bus, 1, 1);
         x.BusToOutput(*bus, 1, 1);
         x.BusToOutput(*other, 0, 2);
       },
       false, 2},
      {"outputs 64 apart count once",
       [&](BusFixture& x) {
         x.BusToOutput(*bus, 0, 3);
         x.BusToOutput(*bus, 0, 67);
       },
       false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    f.links.clear();
    c.links(f);
    EXPECT_EQ(bus->HasDeviceFeed(f.links), c.feed);
    EXPECT_EQ(bus->CountDeviceOutputs(f.links), c.outputs);
  }
}

TEST(AuxBusRouting, TrackSendIsIrregular) {
  struct Send {
    uint64_t busChannel;
    float wet;
  };
  struct Case {
    const char* label;
    int32_t trackChannels;
    int32_t busChannels;
    std::vector<Send> sends;
    bool irregular;
    float level;  // when regular
  };
  const Case cases[] = {
      {"mono track to both channels at 0.8", 1, 2, {{0, 0.8f}, {1, 0.8f}}, false, 0.8f},
      {"mono track to one of two channels", 1, 2, {{0, 0.8f}}, true, 0},
      {"two levels", 1, 2, {{0, 0.8f}, {1, 0.5f}}, true, 0},
      {"stereo track into a mono bus", 2, 1, {{0, 0.8f}}, true, 0},
      {"no sends into the bus", 2, 2, {}, false, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BusFixture f(4);
    auto bus = MakeAux(c.busChannels);
    f.scene->aux.push_back(bus);
    auto other = f.AddBus();
    auto track = AddTrackTo(f.scene);
    track->forcedChannelCount = c.trackChannels;
    f.TrackToBus(track, *other);
    for (const Send& send : c.sends) {
      LINK& link = f.TrackToBus(track, *bus);
      link.to.port = BusFixture::Port(send.busChannel);
      link.to.ci = send.busChannel;
      link.wet = send.wet;
    }
    float level = 7.0f;
    std::vector<LINK> sends;
    EXPECT_EQ(bus->TrackSendIsIrregular(f.links, track, &level, &sends), c.irregular);
    if (!c.irregular) {
      EXPECT_FLOAT_EQ(level, c.level);
      EXPECT_EQ(sends.size(), c.sends.size());
    }
    EXPECT_EQ(AnyTrackSendIsIrregular(f.scene->aux, f.links, track), c.irregular);
  }
  BusFixture f(4);
  auto bus = f.AddBus();
  float level = 7.0f;
  EXPECT_FALSE(bus->TrackSendIsIrregular({}, AddTrackTo(f.scene), &level, nullptr));
  EXPECT_FALSE(bus->TrackSendIsIrregular(f.links, nullptr, &level, nullptr));
  EXPECT_EQ(level, 7.0f);
}

TEST(AuxBusDelete, DeletingABusRemovesItsLinksAndItsEntry) {
  BusFixture f(4);
  auto first = f.AddBus();
  auto doomed = f.AddBus();
  auto last = f.AddBus();
  auto track = AddTrackTo(f.scene);
  f.TrackToBus(track, *doomed);
  f.BusToOutput(*doomed, 0, 0);
  f.BusToBus(*first, 0, *doomed, 0);
  f.BusToBus(*doomed, 0, *last, 0);
  f.BusToOutput(*first, 0, 1);
  f.TrackToBus(track, *last);
  f.scene->ModifyLinks([&](std::vector<LINK>& links) { links = f.links; });

  EXPECT_FALSE(DeleteAuxBus(*f.scene, 3));
  EXPECT_EQ(f.scene->aux.size(), 3u);
  ASSERT_TRUE(DeleteAuxBus(*f.scene, 1));
  EXPECT_EQ(f.scene->aux, (std::vector<std::shared_ptr<AUX>>{first, last}));
  size_t count = 0;
  f.scene->ReadLinks([&](const std::vector<LINK>& links) {
    count = links.size();
    EXPECT_FALSE(doomed->IsLinked(links));
  });
  EXPECT_EQ(count, 2u);
}

TEST(AuxBusGain, DbToGain) {
  struct Case {
    float db;
    float gain;
    float tolerance;
  };
  const Case cases[] = {{0.0f, 1.0f, 0.0f}, {-6.0f, 0.501187f, 1e-6f}, {20.0f, 10.0f, 1e-5f}, {-20.0f, 0.1f, 1e-7f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    EXPECT_NEAR(DbToGain(c.db), c.gain, c.tolerance);
  }
}

}  // namespace
