#include "score/ScoreBridge.h"

#include <gtest/gtest.h>

namespace {

TEST(ScoreBridge, ScoreEditorLengthIsEndOfLastEntry) {
  MIDIDATA plain;
  EXPECT_EQ(ScoreEditorPartLength(plain), 0u);
  EXPECT_FALSE(plain.scoreEditorData.has_value());  // not a score-editor part: nothing made

  MIDIDATA linked;
  linked.moxl = true;
  EXPECT_EQ(ScoreEditorPartLength(linked), 0u);  // made on demand, empty list
  ASSERT_TRUE(linked.scoreEditorData.has_value());
  EnsureScoreEditorData(linked).events = {{0, 1000}, {48000, 24000}};
  EXPECT_EQ(ScoreEditorPartLength(linked), 72000u);
}

TEST(ScoreBridge, ScoreModelsAreNotBuiltYet) {
  MIDIDATA m;
  std::vector<PR::MIDI::MIDIITEM> events(3);
  EXPECT_EQ(CollectScoreMidiEvents(48000, 4, 120, events, m), E_NOTIMPL);
  EXPECT_TRUE(events.empty());
  events.resize(2);
  EXPECT_EQ(BYZ::CollectMidiEvents(m, 48000, events, 4, 120), E_NOTIMPL);
  EXPECT_TRUE(events.empty());
}

}  // namespace
