#include "engine/PlaybackSupport.h"

#include <gtest/gtest.h>

#include <thread>

#include "devices/MidiOutputPort.h"
#include "engine/EngineState.h"
#include "model/AE.h"
#include "model/MARKER.h"
#include "model/PART.h"
#include "model/SceneTestSupport.h"
#include "model/TIMELINE.h"
#include "model/TRACK.h"
#include "shell/W.h"
#include "transitions/TRANSITION.h"

namespace {

constexpr uint64_t kSecond = 48000;

// A MIDI output port that keeps what it is sent.
class RecordingPort final : public MidiOutputPort {
 public:
  HRESULT Send(uint32_t message, uint64_t) noexcept override {
    messages.push_back(message);
    return S_OK;
  }
  std::vector<uint32_t> messages;
};

std::vector<uint32_t> AllSoundAndNotesOff() {
  std::vector<uint32_t> expected;
  for (uint32_t channel = 0; channel < 16; ++channel) {
    expected.push_back(0xB0 | channel | (120 << 8));
    expected.push_back(0xB0 | channel | (123 << 8));
  }
  return expected;
}

struct PresentationTrack {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<W> window = RegisterWindowWith(scene);
  std::shared_ptr<TRACK> track = AddTrackTo(scene);

  std::shared_ptr<PART> Add(uint64_t startSeconds, uint64_t lengthSeconds, bool visual) {
    auto part = AddPartAt(track, startSeconds * kSecond);
    part->cachedLength = lengthSeconds * kSecond;
    part->visual = visual ? 1 : 0;
    return part;
  }
};

TEST(NextPresentationCut, CutsFollowThePictureParts) {
  struct Case {
    const char* label;
    bool visual;
    bool third;  // a part C from 20 s to 30 s follows B
    bool armed;
    uint64_t from;
    uint64_t cut;
  };
  // A runs from 0 to 10 s with a 2-second transition, B from 10 to 20 s.
  const Case cases[] = {
      {"before A's transition: half the transition before B", true, false, true, 3 * kSecond, 9 * kSecond},
      {"inside A's transition, B last: the position", true, false, true, 9 * kSecond + kSecond / 2,
       9 * kSecond + kSecond / 2},
      {"inside A's transition: B's successor", true, true, true, 9 * kSecond + kSecond / 2, 20 * kSecond},
      {"no picture part: the next part start", false, true, true, 3 * kSecond, 10 * kSecond},
      {"no later part: the position", false, false, true, 25 * kSecond, 25 * kSecond},
      {"track not armed: the position", true, true, false, 3 * kSecond, 3 * kSecond},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PresentationTrack project;
    project.track->armed = c.armed ? 1 : 0;
    auto a = project.Add(0, 10, c.visual);
    auto transition = std::make_shared<TRANSITION>();
    transition->length = 2 * kSecond;
    a->effects.push_back(transition);
    project.Add(10, 10, c.visual);
    if (c.third) {
      project.Add(20, 10, c.visual);
    }
    EXPECT_EQ(project.window->NextPresentationCut(c.from), c.cut);
  }
}

TEST(NextPresentationCut, ProjectWithoutTracksGivesThePosition) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  auto window = RegisterWindowWith(scene);
  EXPECT_EQ(window->NextPresentationCut(123), 123u);
}

TEST(FindNextActionMarker, OnlyMarkersWithAnActionAtOrAfterThePositionCount) {
  struct Case {
    const char* label;
    void (*give)(MARKER&);
    bool action;
  };
  const Case cases[] = {
      {"text only", [](MARKER& m) { m.t = L"Verse"; }, false},
      {"attached presets only", [](MARKER& m) { m.guids.push_back(GUID{1, 2, 3, {4}}); }, true},
      {"jump", [](MARKER& m) { m.GoValid = true; }, true},
      {"blend layers", [](MARKER& m) { m.bld.emplace_back(1); }, true},
      {"effect settings", [](MARKER& m) { m.eff.emplace_back(); }, true},
      {"tempo change", [](MARKER& m) { m.ToTempo2 = 90; }, true},
      {"plug-in program", [](MARKER& m) { m.vstv = true; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ModelStateGuard guard;
    auto scene = std::make_shared<AE>();
    auto window = RegisterWindowWith(scene);
    AudioEngineState& state = EnsureEngineState(*window);
    auto early = MakeMarker();
    early->pos.m = 0;
    early->guids.push_back(GUID{9, 9, 9, {9}});
    early->actionCounter = 3;
    auto marker = MakeMarker();
    marker->pos.m = 2;
    c.give(*marker);
    scene->markers = {early, marker};
    const uint64_t at = scene->BeatToSample(scene->PositionToBeat(marker->pos));
    ASSERT_GT(at, 0u);

    window->FindNextActionMarker(1, false);
    EXPECT_EQ(state.nextMarkerAction, c.action ? marker : nullptr);
    EXPECT_EQ(state.nextMarkerPosition, c.action ? at : ~0ull);
    EXPECT_EQ(early->actionCounter, 3) << "no reset";

    window->FindNextActionMarker(0, true);
    EXPECT_EQ(state.nextMarkerAction, early) << "the first action marker at or after the position";
    EXPECT_EQ(early->actionCounter, 0);
  }
}

TEST(PlaybackResets, MidiOutputsHearAllSoundAndAllNotesOffOnEveryChannel) {
  struct Case {
    const char* label;
    void (*run)(W&);
  };
  const Case cases[] = {
      {"before playback", [](W& window) { window.ResetMidiAndTrackBuffers(true); }},
      {"after a jump", [](W& window) { ResetAfterJump(window, 4800); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ModelStateGuard guard;
    auto scene = std::make_shared<AE>();
    auto window = RegisterWindowWith(scene);
    auto first = std::make_shared<RecordingPort>();
    auto second = std::make_shared<RecordingPort>();
    window->midiOutputs = {first, nullptr, second};
    c.run(*window);
    EXPECT_EQ(first->messages, AllSoundAndNotesOff());
    EXPECT_EQ(second->messages, AllSoundAndNotesOff());
  }
}

TEST(ClearAllSolo, EveryTrackLeavesSolo) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  auto window = RegisterWindowWith(scene);
  auto soloed = AddTrackTo(scene);
  auto plain = AddTrackTo(scene);
  soloed->SetSolo(true);
  ClearAllSolo(*scene);
  EXPECT_FALSE(soloed->IsSolo());
  EXPECT_FALSE(plain->IsSolo());
}

TEST(Shuttle, StepsMoveTheCursorAndStopAtZeroBackwards) {
  struct Case {
    const char* label;
    uint64_t start;
    int32_t direction;
    int64_t speed;
    uint64_t after;
  };
  const Case cases[] = {
      {"rewind", 10000, -1, 48000, 7600},
      {"rewind past the start stops at 0", 1000, -1, 48000, 0},
      {"forward", 0, 1, 48000, 2400},
      {"any other direction is forward", 100, 0, 20, 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ModelStateGuard guard;
    auto scene = std::make_shared<AE>();
    auto window = RegisterWindowWith(scene);
    scene->CurrentTimeline()->pos = c.start;
    ShuttleStep(*window, c.direction, c.speed);
    EXPECT_EQ(scene->CurrentTimeline()->pos, c.after);
    EXPECT_EQ(window->playPosition, c.after);
  }
}

TEST(Shuttle, LoopRewindsUntilStoppedAndNeverBelowZero) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  auto window = RegisterWindowWith(scene);
  scene->CurrentTimeline()->pos = 5000;
  ShuttleStopFlag.store(false);
  std::thread stopper([] {
    Sleep(400);
    ShuttleStopFlag.store(true);
  });
  ShuttleLoop(*window, -1, 48000);
  stopper.join();
  EXPECT_EQ(scene->CurrentTimeline()->pos, 0u);
  EXPECT_EQ(window->playPosition, 0u);
  ShuttleStopFlag.store(false);
}

PR::MIDI::MIDIITEM Tempo(std::vector<uint8_t> data, uint64_t time = 0) {
  PR::MIDI::MIDIITEM item;
  item.metaType = 0x51;
  item.data = std::move(data);
  item.time = time;
  return item;
}

PR::MIDI::MIDIITEM Note(uint32_t message, uint64_t time) {
  PR::MIDI::MIDIITEM item;
  item.message = message;
  item.time = time;
  return item;
}

TEST(MidiPartPlaybackStep, TempoEventsOfThreeBytesSetTheTempo) {
  struct Case {
    const char* label;
    std::vector<uint8_t> data;
    int32_t beatsPerMinute;
    int32_t millisecondsPerBeat;
  };
  // The player runs at 60 beats per minute before each event.
  const Case cases[] = {
      {"500000 microseconds", {0x07, 0xA1, 0x20}, 120, 500},
      {"700000 microseconds", {0x0A, 0xAE, 0x60}, 85, 705},
      {"two bytes are ignored", {0x07, 0xA1}, 60, 1000},
      {"four bytes are ignored", {0x00, 0x07, 0xA1, 0x20}, 60, 1000},
      {"a zero tempo is ignored", {0, 0, 0}, 60, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MidiPartPlaybackState state;
    state.beatsPerMinute = 60;
    state.millisecondsPerBeat = 1000;
    EXPECT_EQ(MidiPartPlaybackStep(state, 0, Tempo(c.data)), S_OK);
    EXPECT_EQ(state.beatsPerMinute, c.beatsPerMinute);
    EXPECT_EQ(state.millisecondsPerBeat, c.millisecondsPerBeat);
  }
}

TEST(MidiPartPlaybackStep, MessagesOfOneTimeAndChannelGoOutTogether) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  auto window = RegisterWindowWith(scene);
  window->midiPartPlayback.store(true);
  auto port = std::make_shared<RecordingPort>();
  MidiPartPlaybackState state;
  state.window = window.get();
  state.output = port;
  state.firstEvent = 1;

  EXPECT_EQ(MidiPartPlaybackStep(state, 0, Note(0x403C90, 5)), S_OK);
  EXPECT_TRUE(state.pending.empty()) << "events before the first to play are not played";
  EXPECT_EQ(state.lastTime, 5u);
  EXPECT_EQ(MidiPartPlaybackStep(state, 1, Note(0x403C90, 10)), S_OK);
  EXPECT_EQ(MidiPartPlaybackStep(state, 2, Note(0x404090, 10)), S_OK);
  EXPECT_TRUE(port->messages.empty());
  EXPECT_EQ(MidiPartPlaybackStep(state, 3, Note(0x003C91, 10)), S_OK);
  EXPECT_EQ(port->messages, (std::vector<uint32_t>{0x403C90, 0x404090})) << "the channel changed";
  EXPECT_EQ(MidiPartPlaybackStep(state, 4, Note(0x004080, 11)), S_OK);
  EXPECT_EQ(port->messages.back(), 0x003C91u) << "the time changed";
  EXPECT_EQ(state.lastChannel, 0);

  window->midiPartPlayback.store(false);
  EXPECT_EQ(MidiPartPlaybackStep(state, 5, Note(0x004080, 12)), E_ABORT);
}

}  // namespace
