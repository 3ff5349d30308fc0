#include "midi/PianoRoll.h"

#include <gtest/gtest.h>

#include "midi/MIDIDATA.h"

namespace {

PR::NOTE Note(uint64_t bar, int64_t n, int64_t d, int64_t durN, int64_t durD) {
  PR::NOTE note;
  note.m = 60;
  note.v = 100;
  note.pos.m = bar;
  note.pos.n = n;
  note.pos.d = d;
  note.dur = {durN, durD};
  return note;
}

TEST(PianoRoll, PositionToTime) {
  PR::PIANOROLL roll;
  roll.times = {{0, 4}, {2, 3}};
  struct Case {
    const char* label;
    uint64_t bar;
    int64_t n, d;
    int64_t beats, num, den;
  } cases[] = {
      {"no position", ~0ull, 1, 4, 0, 0, 1},
      {"bar 3 + 1/4 over 4/4 then 3/4", 3, 1, 4, 12, 0, 1},
      {"offset past the bar line", 0, 5, 4, 5, 0, 1},
      {"eighth stays as remainder", 1, 1, 8, 4, 1, 8},
  };
  for (const auto& c : cases) {
    PR::POSITION p;
    p.m = c.bar;
    p.n = c.n;
    p.d = c.d;
    const auto t = roll.PositionToTime(p);
    EXPECT_EQ(t.beats, c.beats) << c.label;
    EXPECT_EQ(t.num, c.num) << c.label;
    EXPECT_EQ(t.den, c.den) << c.label;
  }
}

TEST(PianoRoll, CollectsNoteOnAndEndWithSampleTimes) {
  PR::PIANOROLL roll;
  roll.notes.push_back(Note(0, 1, 4, 1, 4));  // starts at one beat, lasts one beat
  std::vector<PR::MIDI::MIDIITEM> items;
  roll.CollectMidiEvents(960, items, 48000, false);
  ASSERT_EQ(items.size(), 4u);  // key signature, tempo, note-on, end
  EXPECT_EQ(items[0].time, 0u);
  EXPECT_EQ(items[2].message, 0x90u | (60u << 8) | (100u << 16));
  EXPECT_EQ(items[2].time, 960u);
  EXPECT_EQ(items[2].sampleTime, 24000u);
  EXPECT_EQ(items[3].message, 0x90u | (60u << 8));
  EXPECT_EQ(items[3].sampleTime, 48000u);
  EXPECT_EQ(roll.notes[0].startSample, 24000u);
  EXPECT_EQ(roll.notes[0].endSample, 48000u);
}

TEST(PianoRoll, TempoItemOfBarZeroTimesTheEvents) {
  PR::PIANOROLL roll;
  roll.tempos = {{0, 60}, {1, 240}};  // the bar-1 tempo is not emitted
  roll.notes.push_back(Note(0, 1, 4, 1, 4));
  std::vector<PR::MIDI::MIDIITEM> items;
  roll.CollectMidiEvents(3840, items, 48000, false);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items.back().sampleTime, 96000u);  // two beats at 60 BPM
}

TEST(PianoRoll, NoteWithoutNoteOffEndsWithEmptyMessage) {
  PR::PIANOROLL roll;
  roll.notes.push_back(Note(0, 0, 1, 1, 4));
  roll.notes[0].noff = 1;
  std::vector<PR::MIDI::MIDIITEM> items;
  roll.CollectMidiEvents(960, items, 0, true);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].message & 0xFF, 0x90u);
  EXPECT_EQ(items[1].message, 0u);
  EXPECT_EQ(items[1].time, 960u);
}

TEST(PianoRoll, ShortMessagesAndOrderAtEqualTimes) {
  PR::PIANOROLL roll;
  PR::NOTE cc = Note(0, 1, 4, 0, 1);
  cc.e = 0xB0 | (7 << 8) | (90 << 16);
  roll.notes.push_back(Note(0, 0, 1, 1, 4));  // its end falls on the controller's time
  roll.notes.push_back(cc);
  std::vector<PR::MIDI::MIDIITEM> items;
  roll.CollectMidiEvents(960, items, 0, true);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].time, 960u);
  EXPECT_EQ((items[1].message >> 16) & 0xFF, 0u);  // the note-off first
  EXPECT_EQ(items[2].message, cc.e);
}

TEST(MidiData, NewPayloadDefaults) {
  MIDIDATA m;
  EXPECT_EQ(m.length, 48000u);
  EXPECT_EQ(m.trail, 0);
  EXPECT_FALSE(m.guido || m.byz || m.moxl || m.drumloop || m.styleplayer);
  EXPECT_TRUE(m.rawguido.empty());
  ASSERT_EQ(m.tempos.size(), 1u);
  EXPECT_EQ(m.tempos[0].bpm, 120);
}

}  // namespace

namespace {

TEST(DrumLoop, LoopLength) {
  struct Case {
    const char* label;
    size_t rows, steps;
    int32_t num, bs, tempo;
    uint64_t length;
  } cases[] = {
      {"120 BPM, sixteenths, 16 steps, 2 repeats", 1, 16, 2, 16, 120, 192000},
      {"quotients truncate", 1, 3, 1, 7, 113, 3 * ((48000 * 60 / 113 * 4) / 7)},
      {"no rows", 0, 0, 1, 16, 120, 0},
      {"zero tempo", 1, 16, 1, 16, 0, 0},
      {"negative tempo", 1, 16, 1, 16, -120, 0},
      {"zero resolution", 1, 16, 1, 0, 120, 0},
      {"no steps", 1, 0, 1, 16, 120, 0},
      {"zero repeats", 1, 16, 0, 16, 120, 0},
      {"negative repeats", 1, 16, -1, 16, 120, 0},
  };
  for (const auto& c : cases) {
    DrumEditor kit;
    kit.instruments.resize(c.rows);
    if (c.rows) kit.instruments[0].beats.resize(c.steps);
    kit.num = c.num;
    kit.bs = c.bs;
    EXPECT_EQ(kit.LoopLength(48000, c.tempo), c.length) << c.label;
  }
}

}  // namespace
