// MIDI preparation for playback as the transport and the per-buffer handler call it: the part
// lists and cursors of the immediate collection, the staged collection and its swap, the merged
// track lists, and the list steps (held notes, channel override, legato order).
#include "engine/MidiPreparation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/EngineState.h"
#include "engine/EngineTestSupport.h"
#include "engine/TrackChannels.h"
#include "hosting/VV.h"
#include "midi/MIDIDATA.h"
#include "model/SceneTestSupport.h"
#include "shell/W.h"

namespace {

// The device rate SetUpEngineDevice gives.
constexpr uint32_t kRate = 48000;
// At the default 120 beats per minute: one quarter note.
constexpr uint64_t kQuarter = 24000;

PR::NOTE Note(int32_t key, uint64_t bar, int64_t quarters, int64_t lengthQuarters) {
  PR::NOTE note;
  note.m = key;
  note.pos.m = bar;
  note.pos.n = quarters;
  note.pos.d = 4;
  note.dur.n = lengthQuarters;
  note.dur.d = 4;
  note.v = 100;
  return note;
}

struct MidiPreparationTest : ::testing::Test {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<W> app;
  std::shared_ptr<TRACK> track;

  void SetUp() override {
    app = RegisterWindowWith(scene);
    SetUpEngineDevice(*app, 64);
    track = AddEngineTrack(scene, 2, 64);
  }
  void TearDown() override { W::Windows().clear(); }

  // A MIDI part at `pos` whose piano roll holds `notes`.
  std::shared_ptr<PART> MidiPart(uint64_t pos, const std::vector<PR::NOTE>& notes) {
    auto part = AddMidiPartAt(track, pos);
    part->GetMidiData()->notes = notes;
    return part;
  }
};

// Notes: A from 0 to 1 quarter, B from 1 to 2 quarters, a last one in bar 3 that keeps the part
// long. The cursor points at the first event at or after the play position; a note held across
// the position starts there.
TEST_F(MidiPreparationTest, ImmediateCollectionPlacesTheCursorsAtThePlayPosition) {
  const struct {
    const char* label;
    uint64_t position;
    uint64_t cursorTime;
    uint32_t cursorMessage;
  } rows[] = {
      {"exactly at the end of A and the start of B", 1000 + kQuarter, kQuarter, 0},
      {"one sample after B starts: B chased to the position", 1000 + kQuarter + 1, kQuarter + 1,
       0x90 | (62 << 8) | (100 << 16)},
      {"before the part", 0, 0, 0},
  };
  auto part = MidiPart(1000, {Note(60, 0, 0, 1), Note(62, 0, 1, 1), Note(64, 3, 0, 1)});
  for (const auto& row : rows) {
    app->CollectPlaybackMidi(row.position, 0);
    const auto& events = part->midiEvents;
    ASSERT_FALSE(events.empty()) << row.label;
    const uint64_t cursor = part->dispatchCursor;
    EXPECT_EQ(part->instrumentCursor, cursor) << row.label;
    EXPECT_EQ(part->portCursor, cursor) << row.label;
    ASSERT_LT(cursor, events.size()) << row.label;
    EXPECT_EQ(events[cursor].sampleTime, row.cursorTime) << row.label;
    if (row.cursorMessage) {
      EXPECT_EQ(events[cursor].message, row.cursorMessage) << row.label;
    }
    if (cursor > 0) {
      EXPECT_LT(part->pos + events[cursor - 1].sampleTime, row.position) << row.label;
    }
  }
}

TEST_F(MidiPreparationTest, ImmediateCollectionReservesQueuesAndMergesTheTrack) {
  auto instance = std::make_shared<VV>();
  app->vsts.push_back(instance);
  MidiPart(0, {Note(60, 0, 0, 1)});
  MidiPart(kQuarter / 2, {Note(62, 0, 0, 1)});
  app->CollectPlaybackMidi(0, 0);
  EXPECT_GE(instance->pendingMidi.capacity(), 10000u);
  TrackRenderState& state = *GetTrackRenderState(*track);
  EXPECT_GE(state.mergedMidi.capacity(), 1000u);
  EXPECT_EQ(state.mergedCursor, ~0ull);
  size_t expected = 0;
  for (const auto& part : track->parts) expected += part->midiEvents.size();
  ASSERT_EQ(state.mergedMidi.size(), expected);
  for (size_t i = 1; i < state.mergedMidi.size(); ++i) {
    EXPECT_LE(state.mergedMidi[i - 1].sampleTime, state.mergedMidi[i].sampleTime) << i;
  }
  // The second part's note-on, at its part start plus 0.
  bool found = false;
  for (const auto& item : state.mergedMidi) {
    found |= item.message == (0x90u | (62u << 8) | (100u << 16)) && item.sampleTime == kQuarter / 2;
  }
  EXPECT_TRUE(found);
}

TEST_F(MidiPreparationTest, MergeKeepsThePartOrderOfEqualTimes) {
  auto first = MidiPart(100, {});
  auto second = MidiPart(50, {});
  // After the part sort: `second` (50) comes first.
  second->midiEvents = {MidiItem(50, 0x90, 1, 1), MidiItem(60, 0x90, 2, 1)};
  first->midiEvents = {MidiItem(10, 0x90, 3, 1)};
  MergeTrackMidi(*scene);
  const auto& merged = GetTrackRenderState(*track)->mergedMidi;
  ASSERT_EQ(merged.size(), 3u);
  const uint32_t keys[] = {1, 2, 3};
  const uint64_t times[] = {100, 110, 110};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((merged[i].message >> 8) & 0x7F, keys[i]) << i;
    EXPECT_EQ(merged[i].sampleTime, times[i]) << i;
  }
}

TEST_F(MidiPreparationTest, StagedCollectionIsSwappedInAtTheNextBuffer) {
  auto part = MidiPart(0, {Note(60, 0, 0, 1), Note(64, 3, 0, 1)});
  app->CollectPlaybackMidi(0, 0);
  const size_t before = part->midiEvents.size();
  part->GetMidiData()->notes.push_back(Note(62, 0, 2, 1));
  app->CollectPlaybackMidi(kQuarter, 1);
  EXPECT_EQ(part->midiEvents.size(), before);
  EXPECT_EQ(part->stagedMidiEvents.size(), before + 2);
  EXPECT_EQ(app->engine->reprepareRequest.load(), 2);
  EXPECT_EQ(GetTrackRenderState(*track)->mergedMidi.size(), before);
  const uint64_t stagedCursor = part->stagedDispatchCursor;
  EXPECT_GT(stagedCursor, 0u);
  app->CollectPlaybackMidi(kQuarter, 2);
  EXPECT_EQ(part->midiEvents.size(), before + 2);
  EXPECT_EQ(part->dispatchCursor, stagedCursor);
  EXPECT_EQ(part->instrumentCursor, stagedCursor);
  EXPECT_EQ(part->portCursor, stagedCursor);
  EXPECT_EQ(GetTrackRenderState(*track)->mergedMidi.size(), before + 2);
}

TEST_F(MidiPreparationTest, CollectionWhileAnotherRunsDoesNothing) {
  auto part = MidiPart(0, {Note(60, 0, 0, 1)});
  ASSERT_TRUE(TryMarkMidiCollectionBusy());
  EXPECT_FALSE(TryMarkMidiCollectionBusy());
  for (int32_t mode : {0, 1, 2}) {
    app->CollectPlaybackMidi(0, mode);
    EXPECT_TRUE(part->midiEvents.empty()) << mode;
    EXPECT_TRUE(part->stagedMidiEvents.empty()) << mode;
  }
  EXPECT_EQ(app->engine->reprepareRequest.load(), 0);
  ClearMidiCollectionBusy();
  app->CollectPlaybackMidi(0, 0);
  EXPECT_FALSE(part->midiEvents.empty());
  EXPECT_TRUE(TryMarkMidiCollectionBusy());
  ClearMidiCollectionBusy();
}

TEST_F(MidiPreparationTest, ChannelOverrideMovesChannelMessagesOnly) {
  const struct {
    int32_t mco;
    uint32_t channel;
  } rows[] = {{0, 0}, {1, 0}, {10, 9}, {16, 15}};
  auto part = MidiPart(0, {Note(60, 0, 0, 1)});
  for (const auto& row : rows) {
    track->mco = row.mco;
    app->CollectPlaybackMidi(0, 0);
    size_t channelMessages = 0;
    for (const auto& item : part->midiEvents) {
      if (item.message == 0) continue;
      EXPECT_EQ(item.message & 0x0F, row.channel) << row.mco;
      ++channelMessages;
    }
    EXPECT_EQ(channelMessages, 2u) << row.mco;
  }
  std::vector<PR::MIDI::MIDIITEM> list = {MidiItem(0, 0x00, 0, 0), MidiItem(0, 0xF8, 0, 0), MidiItem(0, 0xE3, 0, 0x40)};
  track->mco = 10;
  part->ApplyChannelOverride(list);
  EXPECT_EQ(list[0].message, 0u);
  EXPECT_EQ(list[1].message, 0xF8u);
  EXPECT_EQ(list[2].message, 0xE9u | (0x40u << 16));
}

TEST_F(MidiPreparationTest, HeldNotesStartAtThePlayPosition) {
  // A least length of 10 s keeps the part longer than the times used here.
  auto part = MidiPart(0, {});
  part->GetMidiData()->trail = -10 * static_cast<int64_t>(kRate);
  ASSERT_GT(part->GetEndPosition(true, 0), 144000u);
  const struct {
    const char* label;
    uint64_t on;
    uint64_t off;
    uint64_t position;
    uint64_t expected;
  } rows[] = {
      {"held 1 s to 3 s, play from 2 s", 48000, 144000, 96000, 96000},
      {"2.5 s to 3 s, play from 2 s", 120000, 144000, 96000, 120000},
      {"ends exactly at the position", 48000, 96000, 96000, 48000},
      {"position at the part start", 48000, 144000, 0, 48000},
  };
  for (const auto& row : rows) {
    std::vector<PR::MIDI::MIDIITEM> list = {MidiItem(row.on, 0x91, 60, 90), MidiItem(row.off, 0x81, 61, 0),
                                            MidiItem(row.off, 0x80, 60, 0), MidiItem(row.off, 0x91, 60, 0)};
    part->ChaseNotesAt(list, row.position);
    EXPECT_EQ(list[0].sampleTime, row.expected) << row.label;
  }
}

TEST_F(MidiPreparationTest, LegatoOrderSwapsANoteOffBeforeAnotherNoteOnAtTheSameTick) {
  auto part = MidiPart(0, {});
  const struct {
    const char* label;
    PR::MIDI::MIDIITEM first;
    PR::MIDI::MIDIITEM second;
    bool swapped;
  } rows[] = {
      {"off 60, on 62", MidiItem(0, 0x80, 60, 0, 960), MidiItem(0, 0x90, 62, 100, 960), true},
      {"velocity-0 off 60, on 62", MidiItem(0, 0x90, 60, 0, 960), MidiItem(0, 0x90, 62, 100, 960), true},
      {"off 60, on 60", MidiItem(0, 0x80, 60, 0, 960), MidiItem(0, 0x90, 60, 100, 960), false},
      {"off 60, on 62 a tick later", MidiItem(0, 0x80, 60, 0, 960), MidiItem(0, 0x90, 62, 100, 961), false},
      {"on 60, on 62", MidiItem(0, 0x90, 60, 100, 960), MidiItem(0, 0x90, 62, 100, 960), false},
  };
  for (const auto& row : rows) {
    std::vector<PR::MIDI::MIDIITEM> list = {row.first, row.second};
    part->ApplyLegatoOrder(list);
    EXPECT_EQ(list[0].message, row.swapped ? row.second.message : row.first.message) << row.label;
  }
}

}  // namespace
