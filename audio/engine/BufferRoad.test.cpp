// The whole buffer road driven through W::OnAsioBuffer with the offline harness and no audio
// device: projects made in code (constant-value WAV parts read through Media Foundation, effects
// made in code, routing links to the device outputs), checked sample by sample in the driver
// buffers the output stage writes: the sum of several tracks in link order, the play position
// under speed, reverse play, driver time information and count-in, the metronome at a tempo
// marker, identical output in every track-effects threading mode, and a buffer that throws.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/AUX.h"
#include "engine/EngineState.h"
#include "engine/EngineTestSupport.h"
#include "engine/NonLinearSum.h"
#include "engine/OfflineHarness.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/LINK.h"
#include "model/MARKER.h"
#include "model/TRACK.h"
#include "shell/W.h"

// Heap allocations made through operator new by the thread whose id is in gCountedThread (0 = no
// thread is watched). The replacement forms below count and then allocate as usual.
std::atomic<DWORD> gCountedThread{0};
std::atomic<uint64_t> gAllocations{0};

void* CountedAllocation(std::size_t size) {
  if (gCountedThread.load(std::memory_order_relaxed) == GetCurrentThreadId()) {
    gAllocations.fetch_add(1);
  }
  if (void* p = std::malloc(size ? size : 1)) {
    return p;
  }
  throw std::bad_alloc();
}

void* operator new(std::size_t size) { return CountedAllocation(size); }
void* operator new[](std::size_t size) { return CountedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr uint32_t kRate = 48000;
constexpr int32_t kBuffer = 512;

// An effect that scales a float block by a fixed factor and adds the channel index times a small
// step, so that a wrong channel order or a skipped run shows in the output.
class ScaleEffect final : public EFFX {
 public:
  explicit ScaleEffect(float factor) : factor_(factor) {}
  uint64_t ProcessChannel(uint32_t, ChannelBuffer channel, ChannelSource, void*, uint32_t, size_t index,
                          size_t) noexcept override {
    if (channel.format == 1) {
      return channel.bytes;
    }
    auto* x = static_cast<float*>(channel.samples);
    for (uint64_t i = 0; i < channel.bytes / sizeof(float); ++i) {
      x[i] = x[i] * factor_ + 0.001f * static_cast<float>(index);
    }
    return channel.bytes;
  }

 private:
  float factor_;
};

struct BufferRoadTest : ::testing::Test {
  MediaFoundationScope mf;
  ModelStateGuard guard;
  std::vector<std::unique_ptr<TempWavFile>> files;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<W> app = RegisterWindowWith(scene);
  std::unique_ptr<OfflineEngineHarness> harness;

  void SetUp() override { ASSERT_HRESULT_SUCCEEDED(mf.started); }
  void TearDown() override {
    harness.reset();
    W::Windows().clear();
  }

  void Open(uint32_t outputs = 2, int32_t sampleType = 19, int32_t sampleFormat = 0) {
    OfflineHarnessOptions options;
    options.bufferSize = kBuffer;
    options.sampleRate = kRate;
    options.outputs = outputs;
    options.sampleType = sampleType;
    options.sampleFormat = sampleFormat;
    harness = std::make_unique<OfflineEngineHarness>(app, options);
  }

  // A track with one mono part at 0 of constant `value`, `seconds` long, linked channel 0 ->
  // output `output` (no link when output is negative).
  std::shared_ptr<TRACK> AddConstantTrack(float value, int32_t output, double seconds = 2.0) {
    files.push_back(std::make_unique<TempWavFile>());
    const auto& path = files.back()->path;
    EXPECT_TRUE(WriteConstantWav(path, kRate, 1, static_cast<uint64_t>(seconds * kRate), value));
    auto track = AddTrackTo(scene);
    EXPECT_HRESULT_SUCCEEDED(OpenFloatAudioReader(*AddFilePartAt(track, 0, kRate).file, path));
    if (output >= 0) {
      EXPECT_TRUE(harness->LinkTrackToOutput(track, 0, static_cast<uint32_t>(output)));
    }
    return track;
  }

  AudioEngineState& State() { return *GetEngineState(*app); }
};

TEST_F(BufferRoadTest, ThreeTracksAreSummedIntoOneOutputInLinkOrder) {
  Open();
  // Link order: 0.5, then -0.25, then -0.5. The non-linear sum is not associative with mixed signs,
  // so the result tells the order.
  AddConstantTrack(0.5f, 0);
  AddConstantTrack(-0.25f, 0);
  AddConstantTrack(-0.5f, 0);
  const float expected = NonLinearSum(NonLinearSum(0.5f, -0.25f), -0.5f);
  ASSERT_NE(expected, NonLinearSum(NonLinearSum(-0.25f, -0.5f), 0.5f));
  harness->Start(0, false);
  for (int b = 0; b < 4; ++b) {
    const int32_t half = harness->RunDeviceBuffer();
    const std::vector<float> out = harness->OutputFloats(0, half);
    const std::vector<float> silent = harness->OutputFloats(1, half);
    for (int32_t i = 0; i < kBuffer; ++i) {
      ASSERT_FLOAT_EQ(out[i], expected) << "buffer " << b << " sample " << i;
      ASSERT_EQ(silent[i], 0.0f) << "buffer " << b << " sample " << i;
    }
  }
  EXPECT_EQ(app->playPosition, 4u * kBuffer);
}

TEST_F(BufferRoadTest, PlayPositionFollowsSpeedReverseAndDriverTime) {
  struct Case {
    const char* name;
    float speed;
    bool reverse;
    uint64_t start;
    int buffers;
    uint32_t driverStep;  // 0 = the driver reports no position
    uint64_t expected;
    bool stillPlaying;
  };
  const Case cases[] = {
      {"normal speed", 1.0f, false, 0, 3, 0, 3 * 512, true},
      {"speed 0.3", 0.3f, false, 0, 10, 0, 10 * static_cast<uint64_t>(512 * 0.3f), true},
      {"speed 0.5", 0.5f, false, 1000, 4, 0, 1000 + 4 * 256, true},
      {"within the dead band", 0.9995f, false, 0, 2, 0, 2 * 512, true},
      {"driver reports three buffers per call", 1.0f, false, 0, 2, 3 * 512, 2 * 3 * 512, true},
      {"reverse from 600", 1.0f, true, 600, 1, 0, 88, true},
      {"reverse from 100 stops at 0", 1.0f, true, 100, 1, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    scene->playingmodifier = c.speed;
    harness->Start(c.start, false);
    app->reversePlay.store(c.reverse);
    AsioTime time{};
    uint32_t position = 0;
    for (int b = 0; b < c.buffers; ++b) {
      if (c.driverStep) {
        position += c.driverStep;
        time.timeInfo.samplePosition.lo = position;
        harness->RunDeviceBuffer(&time);
      } else {
        harness->RunDeviceBuffer();
      }
    }
    EXPECT_EQ(app->playPosition, c.expected);
    EXPECT_EQ(app->playing.load(), c.stillPlaying);
    app->reversePlay.store(false);
    scene->playingmodifier = 1.0f;
    harness.reset();
  }
}

TEST_F(BufferRoadTest, CountInIsSilentAndReturnsToItsPosition) {
  struct Case {
    int64_t countIn;
    int buffersUntilReturn;
  };
  for (const Case c : {Case{1024, 2}, Case{700, 2}}) {
    SCOPED_TRACE(c.countIn);
    Open();
    app->metronomeChannels.clear();
    if (scene->tracks.empty()) {
      AddConstantTrack(0.5f, 0);
    }
    harness->Start(0, false);
    State().countInRemaining.store(c.countIn);
    State().countInReturn.store(4800);
    for (int b = 0; b < c.buffersUntilReturn; ++b) {
      const int32_t half = harness->RunDeviceBuffer();
      for (float v : harness->OutputFloats(0, half)) {
        ASSERT_EQ(v, 0.0f) << "count-in buffer " << b;
      }
      if (b + 1 < c.buffersUntilReturn) {
        EXPECT_NE(app->playPosition, 4800u);
      }
    }
    EXPECT_EQ(app->playPosition, 4800u);
    EXPECT_EQ(State().countInRemaining.load(), 0);
    const int32_t half = harness->RunDeviceBuffer();
    EXPECT_FLOAT_EQ(harness->OutputFloats(0, half)[0], 0.5f);
    EXPECT_EQ(app->playPosition, 4800u + kBuffer);
    harness.reset();
  }
}

TEST_F(BufferRoadTest, MetronomeClicksOnTheBeatsOfATempoMarker) {
  Open();
  // 90 BPM in 3/4 from the start: a beat every 32000 samples, an accent on every third.
  auto marker = std::make_shared<MARKER>();
  marker->Tempo = 90;
  marker->beat = FRACTION{3, 4};
  scene->markers.push_back(marker);
  app->metronome = 1;
  app->metronomeChannels = {0};
  app->metronomevolume = 1.0f;
  harness->Start(0, false);
  const AudioEngineState& state = State();
  ASSERT_FALSE(state.accent32.empty());
  ASSERT_FALSE(state.click32.empty());
  // Beat 1 starts at 32000 = buffer 62 (31744) + 256; beat 3 (accent) at 96000 = buffer 187 + 256.
  struct Expect {
    int buffer;
    const std::vector<float>* sound;
  };
  const Expect beats[] = {{0, &state.accent32}, {62, &state.click32}, {187, &state.accent32}};
  int next = 0;
  for (int b = 0; b <= 188 && next < 3; ++b) {
    const int32_t half = harness->RunDeviceBuffer();
    const std::vector<float> out = harness->OutputFloats(0, half);
    if (b == beats[next].buffer) {
      const uint32_t offset = b == 0 ? 0 : 256;
      for (uint32_t i = 0; i < offset; ++i) {
        ASSERT_EQ(out[i], 0.0f) << "before the beat in buffer " << b;
      }
      for (uint32_t i = offset; i < static_cast<uint32_t>(kBuffer); ++i) {
        ASSERT_EQ(out[i], (*beats[next].sound)[i - offset]) << "buffer " << b << " sample " << i;
      }
      ++next;
    }
  }
  EXPECT_EQ(next, 3);
}

TEST_F(BufferRoadTest, EveryTrackEffectsThreadingModeGivesTheSameSamples) {
  std::vector<std::vector<float>> results;
  for (int32_t mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    files.clear();
    scene = std::make_shared<AE>();
    W::Windows().clear();
    app = RegisterWindowWith(scene);
    app->thread_effects = mode;
    Open();
    for (int t = 0; t < 8; ++t) {
      auto track = AddConstantTrack(0.05f * static_cast<float>(t + 1), t % 2);
      track->AddEffect(track, std::make_shared<ScaleEffect>(0.9f - 0.1f * static_cast<float>(t % 3)));
      track->AddEffect(track, std::make_shared<ScaleEffect>(1.1f));
    }
    harness->Start(0, false);
    std::vector<float> samples;
    for (int b = 0; b < 12; ++b) {
      const int32_t half = harness->RunDeviceBuffer();
      for (uint32_t output = 0; output < 2; ++output) {
        const std::vector<float> out = harness->OutputFloats(output, half);
        samples.insert(samples.end(), out.begin(), out.end());
      }
    }
    results.push_back(std::move(samples));
    harness.reset();
  }
  ASSERT_EQ(results.size(), 3u);
  ASSERT_FALSE(results[0].empty());
  EXPECT_NE(results[0][0], 0.0f);
  EXPECT_EQ(0, std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(float)));
  EXPECT_EQ(0, std::memcmp(results[0].data(), results[2].data(), results[0].size() * sizeof(float)));
}

TEST_F(BufferRoadTest, ATrackEffectProcessesEachBlockOnce) {
  Open();
  auto track = AddConstantTrack(0.5f, 0);
  track->AddEffect(track, std::make_shared<ScaleEffect>(0.5f));
  harness->Start(0, false);
  for (int b = 0; b < 3; ++b) {
    const int32_t half = harness->RunDeviceBuffer();
    const std::vector<float> out = harness->OutputFloats(0, half);
    ASSERT_FLOAT_EQ(out[0], 0.25f) << "buffer " << b;
    ASSERT_FLOAT_EQ(out[kBuffer - 1], 0.25f) << "buffer " << b;
  }
}

TEST_F(BufferRoadTest, SteadyStateBuffersDoNotAllocate) {
  Open();
  auto first = AddConstantTrack(0.25f, 0);
  first->AddEffect(first, std::make_shared<ScaleEffect>(0.5f));
  AddConstantTrack(-0.25f, 1);
  auto marker = std::make_shared<MARKER>();
  marker->Tempo = 120;
  scene->markers.push_back(marker);
  app->metronome = 1;
  harness->Start(0, false);
  // The first buffers may size what only a running engine knows.
  for (int b = 0; b < 4; ++b) {
    harness->RunDeviceBuffer();
  }
  gAllocations.store(0);
  gCountedThread.store(GetCurrentThreadId());
  for (int b = 0; b < 40; ++b) {
    harness->RunDeviceBuffer();
  }
  gCountedThread.store(0);
  EXPECT_EQ(gAllocations.load(), 0u);
  EXPECT_EQ(app->playPosition, 44u * kBuffer);
  // A change of speed prepares what the slower blocks need before the next buffer runs.
  app->SetPlayingSpeed(0.5f);
  gAllocations.store(0);
  gCountedThread.store(GetCurrentThreadId());
  for (int b = 0; b < 20; ++b) {
    harness->RunDeviceBuffer();
  }
  gCountedThread.store(0);
  EXPECT_EQ(gAllocations.load(), 0u);
  EXPECT_EQ(app->playPosition, 44u * kBuffer + 20u * (kBuffer / 2));
}

TEST_F(BufferRoadTest, ALinkToAMissingOutputOrBusIsSkipped) {
  Open();
  auto track = AddConstantTrack(0.5f, 0);
  // A second link of the same channel to an output the device does not have, and one to a bus that
  // is not in the project.
  auto ghostBus = std::make_shared<LINKDEVICE>();
  ghostBus->kind = kLinkDeviceAux;
  CoCreateGuid(&ghostBus->g);
  auto ghostPort = std::make_shared<LINKPORT>();
  ghostBus->ports.push_back(ghostPort);
  scene->ModifyLinksNoResult([&](std::vector<LINK>& links) {
    LINK beyond = links.front();
    beyond.to.port = std::make_shared<LINKPORT>(*beyond.to.port);
    beyond.to.port->index = 7;
    links.push_back(beyond);
    LINK toBus = MakeLink();
    toBus.from.track = track;
    toBus.to.device = ghostBus;
    toBus.to.port = ghostPort;
    links.push_back(toBus);
  });
  harness->Start(0, false);
  const int32_t half = harness->RunDeviceBuffer();
  EXPECT_FLOAT_EQ(harness->OutputFloats(0, half)[100], 0.5f);
  EXPECT_EQ(harness->OutputFloats(1, half)[100], 0.0f);
}

TEST_F(BufferRoadTest, AnExceptionEndsOnlyItsOwnBuffer) {
  Open();
  auto track = AddConstantTrack(0.5f, 0);
  // The track also sends to a bus; a bus whose latency holder holds something else makes the bus
  // stage throw a bad cast.
  auto bus = MakeAux();
  bus->latency = 64;
  scene->aux.push_back(bus);
  app->BuildRoutingDevices();
  std::shared_ptr<LINKDEVICE> busDevice;
  for (const auto& device : app->routingDevices) {
    if (device && IsEqualGUID(device->g, bus->g)) {
      busDevice = device;
    }
  }
  ASSERT_TRUE(busDevice);
  scene->ModifyLinksNoResult([&](std::vector<LINK>& links) {
    LINK send = MakeLink();
    send.from.track = track;
    send.to.device = busDevice;
    send.to.port = busDevice->ports.front();
    links.push_back(send);
  });
  harness->Start(0, false);
  harness->RunDeviceBuffer();
  ASSERT_FALSE(bus->busChannels.empty());
  const uint64_t before = app->playPosition;
  bus->busChannels[0].latency = std::make_shared<std::any>(42);
  harness->RunDeviceBuffer();
  EXPECT_EQ(app->playPosition, before) << "the failed buffer does not advance";
  bus->busChannels[0].latency.reset();
  harness->RunDeviceBuffer();
  EXPECT_EQ(app->playPosition, before + kBuffer) << "the next buffer runs normally";
}

}  // namespace
