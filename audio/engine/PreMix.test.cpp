// The pre-mix step as the per-buffer handler calls it: the per-track MIDI dispatch (latency, the
// window, the order and deltas of the events, the instruments they go to), the start of the
// plug-in instances, the ordering of an instance's pending queue, and the track render jobs with
// the side-chain feed.
#include "engine/PreMix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "engine/EngineState.h"
#include "engine/EngineTestSupport.h"
#include "engine/TrackChannels.h"
#include "hosting/VSTEFF.h"
#include "hosting/VV.h"
#include "midi/MIDIDATA.h"
#include "model/SceneTestSupport.h"
#include "shell/W.h"

namespace {

constexpr int32_t kFrames = 64;

// A host that keeps the events it is handed and counts its runs.
class RecordingHost final : public VSTZ {
 public:
  HRESULT GetState(std::vector<uint8_t>&) override { return S_FALSE; }
  HRESULT PutState(const std::vector<uint8_t>&) override { return E_NOTIMPL; }
  HRESULT GetParameters(std::vector<hostralib::VSTPARAMETER>&) override { return S_OK; }
  HRESULT SetParameter(int32_t, double) override { return E_NOTIMPL; }
  HRESULT SendMidiDirect(const PluginMidiEvent* events, uint32_t count, uint32_t) noexcept override {
    received.insert(received.end(), events, events + count);
    return S_OK;
  }
  HRESULT Process(const PluginTransport&) noexcept override {
    ++runs;
    return S_OK;
  }
  std::vector<PluginMidiEvent> received;
  std::atomic<int> runs{0};
};

struct Plugin {
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  std::shared_ptr<VV> instance = std::make_shared<VV>();
  std::shared_ptr<VSTEFF> effect;
  explicit Plugin(W& app) {
    instance->host = host;
    instance->midiInputs = 1;
    effect = std::make_shared<VSTEFF>(&app, instance);
  }
};

// An effect that listens to one track and keeps what the side-chain feed gave it.
class ListeningEffect final : public EFFX {
 public:
  bool UsesSideChainFrom(TRACK* source) const override { return source == listensTo; }
  void SetSideChainInput(TRACK* source, uint64_t, uint64_t, std::span<const float> samples, bool active) override {
    fedFrom = source;
    view = samples;
    wasActive = active;
    ++feeds;
  }
  TRACK* listensTo = nullptr;
  TRACK* fedFrom = nullptr;
  std::span<const float> view;
  bool wasActive = true;
  int feeds = 0;
};

struct PreMixTest : ::testing::Test {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<W> app;

  void SetUp() override {
    app = RegisterWindowWith(scene);
    SetUpEngineDevice(*app, kFrames);
    app->playing = true;
  }
  void TearDown() override { W::Windows().clear(); }

  std::shared_ptr<TRACK> Track() { return AddEngineTrack(scene, 2, kFrames); }
  // A MIDI part at `pos` holding `events` as its active list.
  static std::shared_ptr<PART> MidiPart(const std::shared_ptr<TRACK>& track, uint64_t pos,
                                        std::vector<PR::MIDI::MIDIITEM> events) {
    auto part = AddMidiPartAt(track, pos);
    part->midiEvents = std::move(events);
    return part;
  }
};

TEST_F(PreMixTest, TrackLatencyDelaysTheWindow) {
  const struct {
    const char* label;
    int64_t latency;
    uint64_t position;
    size_t events;
    int32_t firstOffset;
  } rows[] = {
      {"no latency, block at 0", 0, 0, 1, 10},
      {"latency 480, position below it", 480, 0, 0, 0},
      {"latency 480, position 479", 480, 479, 0, 0},
      {"latency 480, position 480 plays position 0", 480, 480, 1, 10},
      {"latency 480, position 500 plays position 20", 480, 500, 1, 20},
  };
  for (const auto& row : rows) {
    scene->tracks.clear();
    auto track = Track();
    track->latency = row.latency;
    Plugin plugin(*app);
    track->AddEffect(track, plugin.effect);
    MidiPart(track, 0, {MidiItem(10, 0x90, 60, 100), MidiItem(40, 0x90, 62, 100)});
    app->DispatchMidiAtPosition(*scene, row.position, 32);
    ASSERT_EQ(plugin.host->received.size(), row.events) << row.label;
    if (row.events > 0) {
      EXPECT_EQ(plugin.host->received[0].offset, row.firstOffset) << row.label;
    }
  }
}

TEST_F(PreMixTest, EventsAreOrderedVelocityZeroFirstWithDeltaOffsets) {
  auto track = Track();
  Plugin plugin(*app);
  track->AddEffect(track, plugin.effect);
  // Two parts feed one list: the velocity-0 event of part two lands before the note-on of part one.
  MidiPart(track, 0, {MidiItem(12, 0x90, 60, 100), MidiItem(30, 0x80, 60, 0)});
  MidiPart(track, 2, {MidiItem(10, 0x90, 60, 0), MidiItem(40, 0xB0, 7, 90)});
  app->DispatchTrackMidi(track, 0, kFrames);
  const auto& got = plugin.host->received;
  ASSERT_EQ(got.size(), 4u);
  const struct {
    int32_t offset;
    uint32_t message;
  } expected[] = {{12, 0x90 | (60 << 8)}, {0, 0x90 | (60 << 8) | (100 << 16)}, {18, 0x80 | (60 << 8)},
                  {12, 0xB0 | (7 << 8) | (90 << 16)}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].offset, expected[i].offset) << i;
    EXPECT_EQ(got[i].message, expected[i].message) << i;
    EXPECT_EQ(got[i].position, 0) << i;
  }
}

TEST_F(PreMixTest, PartCursorCarriesTheDispatchFromBlockToBlock) {
  auto track = Track();
  Plugin plugin(*app);
  track->AddEffect(track, plugin.effect);
  // Timeline times 100, 127 and 128: the window [64, 128) takes two, [128, 192) the third.
  auto part = MidiPart(track, 100, {MidiItem(0, 0x90, 60, 100), MidiItem(27, 0x80, 60, 0), MidiItem(28, 0x90, 61, 100)});
  const struct {
    uint64_t start;
    size_t received;
    uint64_t cursor;
  } rows[] = {{0, 0, 0}, {64, 2, 2}, {128, 3, 3}, {192, 3, 3}};
  for (const auto& row : rows) {
    app->DispatchTrackMidi(track, row.start, kFrames);
    EXPECT_EQ(plugin.host->received.size(), row.received) << row.start;
    EXPECT_EQ(part->dispatchCursor, row.cursor) << row.start;
  }
}

TEST_F(PreMixTest, ListGoesToEveryInstrumentElseToTheDefaultInstrument) {
  const struct {
    const char* label;
    bool trackInstrument;
    bool partInstrument;
    bool bypassed;
    bool defaultGets;
  } rows[] = {
      {"no plug-in: the default instrument", false, false, false, true},
      {"track instrument", true, false, false, false},
      {"part instrument", false, true, false, false},
      {"both", true, true, false, false},
      {"bypassed instrument only", true, false, true, true},
  };
  for (const auto& row : rows) {
    scene->tracks.clear();
    auto track = Track();
    Plugin onTrack(*app), onPart(*app), byDefault(*app);
    track->defaultInstrument = byDefault.effect;
    auto part = MidiPart(track, 0, {MidiItem(5, 0x90, 60, 100)});
    if (row.trackInstrument) track->AddEffect(track, onTrack.effect);
    if (row.partInstrument) part->effects.push_back(onPart.effect);
    onTrack.effect->bypass = row.bypassed ? 1 : 0;
    app->DispatchTrackMidi(track, 0, kFrames);
    EXPECT_EQ(byDefault.host->received.size(), row.defaultGets ? 1u : 0u) << row.label;
    EXPECT_EQ(onTrack.host->received.size(), row.trackInstrument && !row.bypassed ? 1u : 0u) << row.label;
    EXPECT_EQ(onPart.host->received.size(), row.partInstrument ? 1u : 0u) << row.label;
  }
}

TEST_F(PreMixTest, SilencedOrMidiBypassedTracksAndMutedPartsGetNothing) {
  const struct {
    const char* label;
    bool muteTrack;
    uint32_t bypass;
    bool mutePart;
  } rows[] = {{"muted track", true, 0, false}, {"bypass bit 2", false, 2, false}, {"muted part", false, 0, true}};
  for (const auto& row : rows) {
    scene->tracks.clear();
    auto track = Track();
    Plugin plugin(*app);
    track->AddEffect(track, plugin.effect);
    track->muted = row.muteTrack ? 1 : 0;
    track->bypass = row.bypass;
    MidiPart(track, 0, {MidiItem(5, 0x90, 60, 100)})->muted = row.mutePart;
    app->DispatchMidiAtPosition(*scene, 0, kFrames);
    EXPECT_TRUE(plugin.host->received.empty()) << row.label;
  }
}

TEST_F(PreMixTest, DispatchRunsEachMidiInstanceOnceAndWaitsForOwnThreads) {
  Plugin plain(*app), held(*app), done(*app), effectOnly(*app), ownThread(*app);
  held.instance->hold = 1;
  done.instance->processed = 1;
  effectOnly.instance->midiInputs = 0;
  HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE finished = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  ownThread.instance->ownThread = 1;
  ownThread.instance->startEvent = start;
  ownThread.instance->doneEvent = finished;
  std::atomic<bool> ran{false};
  std::thread worker([&] {
    WaitForSingleObject(start, INFINITE);
    Sleep(30);
    ran = true;
    SetEvent(finished);
  });
  for (Plugin* p : {&plain, &held, &done, &effectOnly, &ownThread}) {
    p->instance->pendingMidi.push_back(PluginMidiEvent{});
    app->vsts.push_back(p->instance);
  }
  app->DispatchMidiAtPosition(*scene, 0, kFrames);
  EXPECT_TRUE(ran.load());
  worker.join();
  CloseHandle(start);
  CloseHandle(finished);
  EXPECT_EQ(plain.host->runs.load(), 1);
  EXPECT_EQ(plain.instance->processed.load(), 1);
  EXPECT_EQ(held.host->runs.load(), 0);
  EXPECT_EQ(held.instance->processed.load(), 0);
  EXPECT_EQ(done.host->runs.load(), 0);
  EXPECT_EQ(effectOnly.host->runs.load(), 0);
  EXPECT_EQ(ownThread.host->runs.load(), 0);
  EXPECT_EQ(ownThread.instance->processed.load(), 1);
  for (Plugin* p : {&plain, &held, &done, &effectOnly, &ownThread}) {
    EXPECT_TRUE(p->instance->pendingMidi.empty());
    EXPECT_TRUE(p->host->received.empty());
  }
}

TEST(SortPendingMidiTest, OrdersByPositionAndRewritesNumberedOffsetsAsDeltas) {
  VV instance;
  auto event = [](int32_t offset, int64_t position) {
    PluginMidiEvent e;
    e.offset = offset;
    e.position = position;
    return e;
  };
  instance.pendingMidi = {event(7, 31), event(99, 0), event(3, 11), event(5, 21)};
  instance.SortPendingMidi();
  const struct {
    int32_t offset;
    int64_t position;
  } expected[] = {{99, 0}, {10, 11}, {10, 21}, {10, 31}};
  ASSERT_EQ(instance.pendingMidi.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(instance.pendingMidi[i].offset, expected[i].offset) << i;
    EXPECT_EQ(instance.pendingMidi[i].position, expected[i].position) << i;
  }
}

TEST_F(PreMixTest, MidiPanicSendsAllNotesOffOnEveryChannel) {
  Plugin plugin(*app);
  ASSERT_EQ(plugin.instance->SendMidiPanic(nullptr), S_OK);
  ASSERT_EQ(plugin.host->received.size(), 16u);
  for (uint32_t c = 0; c < 16; ++c) EXPECT_EQ(plugin.host->received[c].message, (0xB0u | c) | (123u << 8)) << c;
}

// Every track's render job runs in both threading modes (an unrouted track drops its FIFO data),
// the job blocks let go of their tracks, and a listening effect gets its source's first render
// buffer.
TEST_F(PreMixTest, RenderJobsRunForEveryTrackInBothModesThenTheSideChainIsFed) {
  for (int32_t mode : {0, 2}) {
    scene->tracks.clear();
    app->thread_effects = mode;
    std::vector<std::shared_ptr<TRACK>> tracks;
    for (int t = 0; t < 5; ++t) {
      tracks.push_back(Track());
      std::vector<float> block(kFrames, 0.5f);
      GetTrackRenderState(*tracks.back())->channels[0].fifo->Append(block.data(), block.size() * 4, nullptr, 1.0f);
    }
    auto listener = std::make_shared<ListeningEffect>();
    listener->listensTo = tracks[3].get();
    tracks[1]->AddEffect(tracks[1], listener);
    app->RenderTracksAtPosition();
    for (size_t t = 0; t < tracks.size(); ++t) {
      TrackRenderState& state = *GetTrackRenderState(*tracks[t]);
      EXPECT_EQ(state.channels[0].fifo->Size(), 0u) << mode << " " << t;
      EXPECT_FALSE(state.job.keep) << mode << " " << t;
      if (mode == 2) {
        EXPECT_EQ(state.job.index, t);
      }
    }
    EXPECT_EQ(listener->feeds, 1) << mode;
    EXPECT_EQ(listener->fedFrom, tracks[3].get());
    const std::vector<uint8_t>& first = GetTrackRenderState(*tracks[3])->channels[0].render;
    EXPECT_EQ(static_cast<const void*>(listener->view.data()), first.empty() ? nullptr : first.data());
    EXPECT_FALSE(listener->wasActive);
  }
}

}  // namespace
