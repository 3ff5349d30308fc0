// The MIDI part render as the mix and the offline render call it: notes through the test
// instrument into an accumulator or the track channel's FIFO, the port road, the choice of
// instruments (part, track chain, the track's default instrument), live dispatch and the cases
// that do nothing.
#include "engine/MidiRender.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <utility>
#include <vector>

#include "devices/MidiOutputPort.h"
#include "engine/NonLinearSum.h"
#include "engine/PluginProcessing.h"
#include "engine/TrackChannels.h"
#include "hosting/PluginLoading.h"
#include "hosting/TestPlugins.h"
#include "model/SceneTestSupport.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr int32_t kFrames = 64;

PR::MIDI::MIDIITEM Event(uint64_t samples, uint32_t status, uint32_t key, uint32_t velocity) {
  PR::MIDI::MIDIITEM item;
  item.sampleTime = samples;
  item.message = status | (key << 8) | (velocity << 16);
  return item;
}

// A port of our own: keeps what it was sent.
class RecordingPort : public MidiOutputPort {
 public:
  HRESULT Send(uint32_t message, uint64_t frameOffset) noexcept override {
    sent.emplace_back(message, frameOffset);
    return S_OK;
  }
  std::vector<std::pair<uint32_t, uint64_t>> sent;
};

// A scene with one stereo track holding one part at 1000; the test plug-ins are known.
class MidiRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = std::make_shared<AE>();
    app = RegisterWindowWith(scene);
    app->audioDevice.sampleRate = kRate;
    RegisterTestPlugins(0.5);
    track = AddTrackTo(scene);
    track->forcedChannelCount = 2;
    track->BufferOp(kBufferResize, std::any(kFrames));
    part = AddPartAt(track, 1000);
    // Note-on (velocity 64: level 0.5) at 1050, note-off at 1090.
    part->midiEvents = {Event(50, 0x90, 60, 64), Event(90, 0x80, 60, 0)};
  }
  void TearDown() override { ClearKnownPlugins(); }

  std::shared_ptr<VSTEFF> Plugin(const wchar_t* path) {
    auto instance = LoadVstPlugin(*app, path, {}, "", 3);
    EXPECT_TRUE(instance);
    return std::make_shared<VSTEFF>(app.get(), instance);
  }
  TestInstrumentPlugin& HostOf(const std::shared_ptr<VSTEFF>& effect) {
    return *static_cast<TestInstrumentPlugin*>(effect->instance->host.get());
  }
  void Prepare() { ASSERT_EQ(PrepareMidiRender(*app, scene->tracks, kRate, kFrames), S_OK); }

  // Renders `channel` of the block at `start` into a fresh block through an accumulator.
  std::vector<float> RenderInto(uint64_t channel, uint64_t start, uint64_t* handedOn = nullptr) {
    std::vector<float> block(kFrames, 7.0f);
    SampleAccumulator accumulator{block.data(), 0};
    const uint64_t count = app->RenderMidiPart(false, track, part, channel, start, kFrames, &accumulator, nullptr, 0);
    if (handedOn) *handedOn = count;
    return block;
  }
  // The bytes waiting in the FIFO of `channel`, as floats.
  std::vector<float> DrainFifo(size_t channel) {
    auto& fifo = *track->engineState->channels[channel].fifo;
    std::vector<float> samples(static_cast<size_t>(fifo.Size() / sizeof(float)));
    fifo.Read(samples.data(), samples.size() * sizeof(float), 0, 0);
    return samples;
  }

  ModelStateGuard guard;
  std::shared_ptr<AE> scene;
  std::shared_ptr<W> app;
  std::shared_ptr<TRACK> track;
  std::shared_ptr<PART> part;
};

// [from, to) of `block` all equal `value`.
bool Span(const std::vector<float>& block, size_t from, size_t to, float value) {
  if (block.size() < to) return false;
  for (size_t i = from; i < to; ++i) {
    if (block[i] != value) return false;
  }
  return true;
}

TEST_F(MidiRenderTest, NotesThroughTheInstrumentSoundAtTheirOffsets) {
  auto instrument = Plugin(kTestInstrumentPluginPath);
  part->AddEffect(part, instrument);
  Prepare();
  const float* prepared = part->renderBuffers[0].data();

  uint64_t handedOn = 0;
  const auto first = RenderInto(0, 1024, &handedOn);  // note-on at offset 26
  EXPECT_EQ(handedOn, 1u);
  EXPECT_TRUE(Span(first, 0, 26, 0.0f));
  EXPECT_TRUE(Span(first, 26, 64, 0.5f));
  EXPECT_TRUE(Span(RenderInto(1, 1024), 26, 64, -0.5f));  // channel 1 takes channel 0's run
  EXPECT_EQ(part->instrumentCursor, 1u);

  ClearPluginProcessedFlags(*app);                     // the next device buffer
  const auto second = RenderInto(0, 1088, &handedOn);  // note-off at offset 2
  EXPECT_EQ(handedOn, 1u);
  EXPECT_TRUE(Span(second, 0, 2, 0.5f));
  EXPECT_TRUE(Span(second, 2, 64, 0.0f));
  EXPECT_EQ(part->instrumentCursor, 2u);

  // The list is played out: nothing more is done, the accumulator keeps its block.
  ClearPluginProcessedFlags(*app);
  EXPECT_TRUE(Span(RenderInto(0, 1152, &handedOn), 0, 64, 7.0f));
  EXPECT_EQ(handedOn, 0u);
  EXPECT_EQ(HostOf(instrument).processCount.load(), 2);
  EXPECT_EQ(part->renderBuffers[0].data(), prepared);  // sized at preparation, not in the render
}

TEST_F(MidiRenderTest, WithoutAnAccumulatorTheBlockGoesToTheChannelFifoWithTheFaderGain) {
  part->AddEffect(part, Plugin(kTestInstrumentPluginPath));
  Prepare();
  track->mixerStrip.fader = 0.5f;
  EXPECT_EQ(app->RenderMidiPart(true, track, part, 0, 1024, kFrames, nullptr, nullptr, 0), 1u);
  EXPECT_EQ(app->RenderMidiPart(true, track, part, 1, 1024, kFrames, nullptr, nullptr, 0), 0u);
  const auto left = DrainFifo(0);
  const auto right = DrainFifo(1);
  ASSERT_EQ(left.size(), static_cast<size_t>(kFrames));
  EXPECT_TRUE(Span(left, 0, 26, 0.0f));
  EXPECT_TRUE(Span(left, 26, 64, 0.25f));
  EXPECT_TRUE(Span(right, 26, 64, -0.25f));
}

TEST_F(MidiRenderTest, TwoInstrumentsOnAPartAreSummedNonLinearly) {
  part->AddEffect(part, Plugin(kTestInstrumentPluginPath));
  part->AddEffect(part, Plugin(kTestInstrumentPluginPath));
  Prepare();
  EXPECT_TRUE(Span(RenderInto(0, 1024), 26, 64, NonLinearSum(0.5f, 0.5f)));
  EXPECT_TRUE(Span(RenderInto(1, 1024), 26, 64, NonLinearSum(-0.5f, -0.5f)));
}

TEST_F(MidiRenderTest, InstrumentsAreFoundOnThePartThenTheTrackChainThenTheDefaultInstrument) {
  struct Case {
    const char* label;
    bool onPart;
    bool onTrack;
    bool byDefault;
  };
  const Case cases[] = {
      {"the part's instrument", true, true, true},
      {"the track chain's instrument", false, true, true},
      {"the track's default instrument", false, false, true},
  };
  for (const auto& row : cases) {
    W::Windows().clear();
    SetUp();
    // A gain plug-in takes no MIDI: it is never run as an instrument.
    part->AddEffect(part, Plugin(kTestGainPluginPath));
    auto onPart = Plugin(kTestInstrumentPluginPath);
    auto onTrack = Plugin(kTestInstrumentPluginPath);
    auto byDefault = Plugin(kTestInstrumentPluginPath);
    if (row.onPart) part->AddEffect(part, onPart);
    if (row.onTrack) track->AddEffect(track, onTrack);
    if (row.byDefault) track->defaultInstrument = byDefault;
    Prepare();
    EXPECT_TRUE(Span(RenderInto(0, 1024), 26, 64, 0.5f)) << row.label;
    EXPECT_EQ(HostOf(onPart).processCount.load(), row.onPart ? 1 : 0) << row.label;
    EXPECT_EQ(HostOf(onTrack).processCount.load(), !row.onPart && row.onTrack ? 1 : 0) << row.label;
    EXPECT_EQ(HostOf(byDefault).processCount.load(), !row.onPart && !row.onTrack ? 1 : 0) << row.label;
    TearDown();
  }
}

TEST_F(MidiRenderTest, LiveDispatchSendsNothingHereAndTakesTheCurrentOutputs) {
  auto instrument = Plugin(kTestInstrumentPluginPath);
  part->AddEffect(part, instrument);
  Prepare();
  RenderInto(0, 1024);  // the note-on sounds: the instrument's outputs hold 0.5 from offset 26
  const int32_t sent = HostOf(instrument).midiCount.load();

  ClearPluginProcessedFlags(*app);
  app->liveMidiDispatch = 1;
  uint64_t handedOn = 7;
  const auto block = RenderInto(0, 1088, &handedOn);
  EXPECT_EQ(handedOn, 0u);
  EXPECT_EQ(HostOf(instrument).midiCount.load(), sent);
  EXPECT_EQ(HostOf(instrument).processCount.load(), 1);
  EXPECT_TRUE(Span(block, 26, 64, 0.5f));  // the outputs as the last run left them
  EXPECT_EQ(part->instrumentCursor, 1u);
}

TEST_F(MidiRenderTest, AnInstrumentWhoseBlockExceedsTheRenderBlockIsNotRun) {
  auto instrument = Plugin(kTestInstrumentPluginPath);
  part->AddEffect(part, instrument);
  Prepare();
  ASSERT_EQ(PreparePluginInstance(*instrument->instance, kRate, 2 * kFrames, 32), S_OK);
  uint64_t handedOn = 9;
  EXPECT_TRUE(Span(RenderInto(0, 1024, &handedOn), 0, 64, 0.0f));  // the part's (prepared) buffer
  EXPECT_EQ(handedOn, 0u);
  EXPECT_EQ(HostOf(instrument).processCount.load(), 0);
  EXPECT_EQ(part->instrumentCursor, 0u);
}

TEST_F(MidiRenderTest, ThePortRoadSendsTheBlocksEventsUnlessTheTrackIsSilenced) {
  auto port = std::make_shared<RecordingPort>();
  EXPECT_EQ(app->RenderMidiPart(false, track, part, 0, 1024, kFrames, nullptr, port, 0), 1u);
  ASSERT_EQ(port->sent.size(), 1u);
  EXPECT_EQ(port->sent[0].first, part->midiEvents[0].message);
  EXPECT_EQ(port->sent[0].second, 26u);
  EXPECT_EQ(part->portCursor, 0u);  // the caller advances it

  track->muted = 1;
  port->sent.clear();
  EXPECT_EQ(app->RenderMidiPart(false, track, part, 0, 1088, kFrames, nullptr, port, 0), 0u);
  EXPECT_TRUE(port->sent.empty());
}

TEST_F(MidiRenderTest, NothingIsDoneForMutedLateOrPlayedOutParts) {
  struct Case {
    const char* label;
    void (*arrange)(TRACK& track, PART& part);
    uint64_t channel;
  };
  const Case cases[] = {
      {"muted part", [](TRACK&, PART& p) { p.muted = true; }, 0},
      {"part starting after the block", [](TRACK&, PART& p) { p.pos = 1088; }, 0},
      {"channel beyond the track's records", [](TRACK&, PART&) {}, 2},
      {"list played out", [](TRACK&, PART& p) { p.instrumentCursor = 2; }, 0},
  };
  for (const auto& row : cases) {
    W::Windows().clear();
    SetUp();
    auto instrument = Plugin(kTestInstrumentPluginPath);
    part->AddEffect(part, instrument);
    Prepare();
    row.arrange(*track, *part);
    uint64_t handedOn = 9;
    EXPECT_TRUE(Span(RenderInto(row.channel, 1024, &handedOn), 0, 64, 7.0f)) << row.label;
    EXPECT_EQ(handedOn, 0u) << row.label;
    EXPECT_EQ(HostOf(instrument).processCount.load(), 0) << row.label;
    TearDown();
  }
}

}  // namespace
