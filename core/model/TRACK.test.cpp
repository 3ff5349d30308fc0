#include "model/TRACK.h"

#include <gtest/gtest.h>

#include <cstring>

#include "localization/LocalizedStrings.h"
#include "midi/MIDIDATA.h"
#include "model/CHANNEL.h"
#include "model/CHORDDATA.h"
#include "model/SceneTestSupport.h"
#include "model/VIDEODATA.h"
#include "paths/MediaReferences.h"

namespace {

class ChannelCountView : public AEVIEW {
 public:
  void OnModelNotification(int32_t code, TRACK* track) override {
    ++calls;
    lastCode = code;
    lastTrack = track;
  }
  int calls = 0;
  int32_t lastCode = 0;
  TRACK* lastTrack = nullptr;
};

std::vector<uint64_t> Positions(const TRACK& track) {
  std::vector<uint64_t> positions;
  for (const auto& part : track.parts) {
    positions.push_back(part->pos);
  }
  return positions;
}

std::shared_ptr<PART> AddMidiPart(const std::shared_ptr<TRACK>& track) {
  auto part = AddPartAt(track, 0);
  std::shared_ptr<CHANNEL> channel;
  MakeChannel(channel, part);
  channel->midi = std::make_shared<MIDIDATA>();
  part->channels.push_back(channel);
  return part;
}

bool IsZeroGuid(const GUID& g) {
  static const GUID zero{};
  return std::memcmp(&g, &zero, sizeof zero) == 0;
}

TEST(TrackCore, NewTrackHasTheListedDefaults) {
  ModelStateGuard guard;
  const auto track = std::make_shared<TRACK>();
  EXPECT_EQ(track->name, GetLocalizedString(682));
  EXPECT_FALSE(IsZeroGuid(track->g));
  EXPECT_EQ(track->autolink, 1);
  EXPECT_EQ(track->videoVisible, 1);
  EXPECT_EQ(track->panType, 1u);
  EXPECT_EQ(track->wave, 1u);
  EXPECT_EQ(track->rtf1, 1.0f);
  EXPECT_EQ(track->rtf2, 1.0f);
  EXPECT_EQ(track->mixerStrip.fader, 1.0f);
  EXPECT_EQ(track->mixerStrip.gain, 0.0f);
  EXPECT_EQ(track->color.color.a, 0.6f);
  EXPECT_TRUE(IsEqualGUID(track->recMode, kAudioSubtypePcm)) << "media sub-folders in use: WAV";
  EXPECT_EQ(track->cachedChannelCount, 0u);
  EXPECT_EQ(track->forcedChannelCount, 0);
  EXPECT_TRUE(track->parts.empty() && track->laneStates.empty());

  UseMediaSubfolders = false;
  EXPECT_TRUE(IsEqualGUID(std::make_shared<TRACK>()->recMode, kRawRecordingFormat))
      << "without media sub-folders: the default, the program's raw format";
  SetRecordAsPcm(true);
  EXPECT_TRUE(IsEqualGUID(std::make_shared<TRACK>()->recMode, kAudioSubtypePcm));
  SetRecordAsPcm(false);
  UseMediaSubfolders = true;
}

TEST(TrackCore, NewTracksCycleThroughThePaletteByTheCurrentScenesTrackCount) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  RegisterWindowWith(scene);
  std::vector<D2D1_COLOR_F> colours;
  for (int i = 0; i < 9; ++i) {
    colours.push_back(AddTrackTo(scene)->color.color);
  }
  const D2D1_COLOR_F first = TrackPaletteColor(0);
  EXPECT_FLOAT_EQ(first.r, 1.0f);
  EXPECT_FLOAT_EQ(first.g, 1.0f);
  EXPECT_FLOAT_EQ(first.b, 102.0f / 255.0f);
  EXPECT_FLOAT_EQ(colours[0].b, first.b);
  EXPECT_FLOAT_EQ(colours[1].r, 178.0f / 255.0f);
  EXPECT_FLOAT_EQ(colours[6].g, 102.0f / 255.0f);
  EXPECT_EQ(std::memcmp(&colours[8], &colours[0], sizeof(D2D1_COLOR_F)), 0);
}

TEST(TrackCore, PartsOfASceneBuiltInCodeStayOrderedByPosition) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  RegisterWindowWith(scene);
  AddTrackTo(scene);
  const auto track = AddTrackTo(scene);
  const auto c = AddPartAt(track, 3000);
  const auto a = AddPartAt(track, 1000);
  const auto b = AddPartAt(track, 2000);
  EXPECT_EQ(Positions(*track), (std::vector<uint64_t>{1000, 2000, 3000}));
  EXPECT_EQ(a->ownerTrack.lock(), track);

  const auto early = AddPartAt(track, 500, true);
  EXPECT_EQ(Positions(*track), (std::vector<uint64_t>{1000, 2000, 3000, 500}));
  track->SortParts();
  EXPECT_EQ(Positions(*track), (std::vector<uint64_t>{500, 1000, 2000, 3000}));

  b->pos = 4000;
  track->SortParts();
  EXPECT_EQ(Positions(*track), (std::vector<uint64_t>{500, 1000, 3000, 4000}));

  EXPECT_EQ(track->RemovePart(a, false), 1);
  EXPECT_EQ(Positions(*track), (std::vector<uint64_t>{500, 3000, 4000}));
  EXPECT_EQ(early->GetTrack(false), track);
  EXPECT_EQ(c->GetProject(), scene);
  EXPECT_TRUE(scene->tracks[0]->parts.empty());
  track->AddPart(track, nullptr, false);
  EXPECT_EQ(track->parts.size(), 3u);
}

TEST(TrackCore, RemovePartRemovesEveryOccurrenceAndAnswersTheLowestIndex) {
  struct Case {
    const char* label;
    std::vector<int> layout;  // indexes into the parts made below; 9 = the removed part
    int64_t expected;
    size_t left;
  };
  const Case cases[] = {
      {"not on the track", {0, 1}, -1, 2},
      {"once", {0, 9, 1}, 1, 2},
      {"twice", {0, 9, 1, 9}, 1, 2},
      {"first", {9, 0}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ModelStateGuard guard;
    SetMainThreadId(GetCurrentThreadId());
    const auto track = std::make_shared<TRACK>();
    const std::shared_ptr<PART> others[] = {std::make_shared<PART>(track),
                                            std::make_shared<PART>(track)};
    const auto removed = std::make_shared<PART>(track);
    for (const int entry : c.layout) {
      track->parts.push_back(entry == 9 ? removed : others[entry]);
    }
    EXPECT_EQ(track->RemovePart(removed, false), c.expected);
    EXPECT_EQ(track->parts.size(), c.left);
    for (const auto& part : track->parts) {
      EXPECT_NE(part, removed);
    }
  }
}

TEST(TrackCore, SilenceFollowsForcedSilenceRecordingAndSolo) {
  struct Case {
    const char* label;
    uint8_t muted, recordMuted, forced;
    bool recording;
    bool otherSoloed, soloed;
    bool ignoreSolo, ignoreRecording;
    bool silenced;
  };
  const Case cases[] = {
      {"plain", 0, 0, 0, false, false, false, false, false, false},
      {"muted", 1, 0, 0, false, false, false, false, false, true},
      {"forced silence", 0, 0, 1, false, false, false, true, true, true},
      {"another track soloed", 0, 0, 0, false, true, false, false, false, true},
      {"another track soloed, solo ignored", 0, 0, 0, false, true, false, true, false, false},
      {"soloed itself", 0, 0, 0, false, true, true, false, false, false},
      {"soloed but muted", 1, 0, 0, false, true, true, false, false, true},
      {"record-muted while recording", 0, 1, 0, true, false, false, false, false, true},
      {"record-muted, recording ignored", 0, 1, 0, true, false, false, false, true, false},
      {"record-muted, not recording", 0, 1, 0, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ModelStateGuard guard;
    const auto scene = std::make_shared<AE>();
    const auto window = RegisterWindowWith(scene);
    window->recording.store(c.recording ? 1 : 0);
    const auto track = AddTrackTo(scene);
    const auto other = AddTrackTo(scene);
    track->muted = c.muted;
    track->recordMuted = c.recordMuted;
    track->forcedSilence = c.forced;
    track->solo = c.soloed ? 1 : 0;
    other->solo = c.otherSoloed ? 1 : 0;
    EXPECT_EQ(track->IsSilenced(c.ignoreSolo, c.ignoreRecording), c.silenced);
  }
}

TEST(TrackCore, MuteAndSoloChangesRememberTheTrackThatBecameAudible) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  RegisterWindowWith(scene);
  const auto track = AddTrackTo(scene);
  const auto other = AddTrackTo(scene);

  track->SetMute(true);
  EXPECT_EQ(TRACK::LastAudibleTrack.load(), nullptr);
  track->SetMute(false);
  EXPECT_EQ(TRACK::LastAudibleTrack.load(), track.get());

  TRACK::LastAudibleTrack.store(nullptr);
  track->SetMute(false);
  EXPECT_EQ(TRACK::LastAudibleTrack.load(), nullptr);

  other->SetSolo(true);
  EXPECT_EQ(TRACK::LastAudibleTrack.load(), nullptr);
  EXPECT_FALSE(TRACK::SoloChanged.load());
  track->SetSolo(true);
  EXPECT_EQ(TRACK::LastAudibleTrack.load(), track.get());
  other->SetSolo(false);
  EXPECT_TRUE(TRACK::SoloChanged.load());
  EXPECT_EQ(other->solo, 0);
}

TEST(TrackCore, ADestroyedTrackIsNoLongerTheLastAudibleOne) {
  ModelStateGuard guard;
  auto track = std::make_shared<TRACK>();
  track->muted = 1;
  track->SetMute(false);
  ASSERT_EQ(TRACK::LastAudibleTrack.load(), track.get());
  track.reset();
  EXPECT_EQ(TRACK::LastAudibleTrack.load(), nullptr);
}

TEST(TrackCore, ChannelCountOfMidiTracksAndForcedCounts) {
  struct Case {
    const char* label;
    int midiParts;
    int32_t forced;
    uint64_t expected;
  };
  const Case cases[] = {
      {"no parts", 0, 0, 1},
      {"midi parts without an instrument", 2, 0, 2},
      {"midi parts, forced 1", 2, 1, 1},
      {"no parts, forced 6", 0, 6, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ModelStateGuard guard;
    const auto track = std::make_shared<TRACK>();
    for (int i = 0; i < c.midiParts; ++i) {
      AddMidiPart(track);
    }
    track->forcedChannelCount = c.forced;
    EXPECT_EQ(track->GetChannelCount(true), c.expected);
    EXPECT_EQ(track->cachedChannelCount, 0u);
  }
}

TEST(TrackCore, FileVideoPartsRaiseTheCountToTheFilesAudioChannels) {
  ModelStateGuard guard;
  const auto track = std::make_shared<TRACK>();
  const auto part = AddPartAt(track, 0);
  std::shared_ptr<CHANNEL> channel;
  MakeChannel(channel, part);
  auto video = std::make_shared<FILEVIDEODATA>();
  video->waveFormat.nChannels = 6;
  channel->video = video;
  part->channels.push_back(channel);
  EXPECT_EQ(track->GetChannelCount(true), 6u);
  AddMidiPart(track);
  video->waveFormat.nChannels = 1;
  // A mono file video keeps a track with MIDI parts at one channel.
  EXPECT_EQ(track->GetChannelCount(true), 1u);
}

TEST(TrackCore, AChangedChannelCountIsAnnouncedOnlyWithAutolink) {
  for (const bool autolink : {true, false}) {
    SCOPED_TRACE(autolink ? "autolink on" : "autolink off");
    ModelStateGuard guard;
    const auto scene = std::make_shared<AE>();
    RegisterWindowWith(scene);
    auto view = std::make_shared<ChannelCountView>();
    scene->views.push_back(view);
    const auto track = AddTrackTo(scene);
    track->autolink = autolink ? 1 : 0;
    track->cachedChannelCount = 1;
    AddMidiPart(track);

    EXPECT_EQ(track->GetChannelCount(false), 2u);
    EXPECT_EQ(view->calls, autolink ? 1 : 0);
    EXPECT_EQ(track->cachedChannelCount, autolink ? 2u : 1u);
    if (autolink) {
      EXPECT_EQ(view->lastCode, 12);
      EXPECT_EQ(view->lastTrack, track.get());
      EXPECT_EQ(track->GetChannelCount(false), 2u);
      EXPECT_EQ(view->calls, 1);
    }
  }
}

TEST(TrackCore, SoundAndNotePartsOfATrack) {
  ModelStateGuard guard;
  const auto track = std::make_shared<TRACK>();
  EXPECT_TRUE(track->HasSoundParts());
  EXPECT_TRUE(track->HasNoteParts());
  const auto part = AddPartAt(track, 0);
  std::shared_ptr<CHANNEL> channel;
  MakeChannel(channel, part);
  channel->chord = std::make_shared<CHORDDATA>();
  part->channels.push_back(channel);
  EXPECT_FALSE(track->HasSoundParts());
  EXPECT_TRUE(track->HasNoteParts());
}

TEST(TrackCore, TimelineStatesGrowWithZeroRecordsOrCopiesOfTheFirst) {
  const auto track = std::make_shared<TRACK>();
  TrackLaneState& fourth = track->GetTimelineState(3);
  ASSERT_EQ(track->laneStates.size(), 4u);
  EXPECT_EQ(&fourth, &track->laneStates[3]);
  for (const auto& state : track->laneStates) {
    EXPECT_EQ(state.height, 0.0f);
    EXPECT_EQ(state.minimize, 0);
  }

  const auto other = std::make_shared<TRACK>();
  other->laneStates.resize(1);
  other->laneStates[0].height = 42;
  other->laneStates[0].sticky = 1;
  GetTrackTimelineState(*other, 3).minimize = 1;
  ASSERT_EQ(other->laneStates.size(), 4u);
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(other->laneStates[i].height, 42.0f);
    EXPECT_EQ(other->laneStates[i].sticky, 1);
  }
  EXPECT_EQ(other->laneStates[3].minimize, 1);
  EXPECT_EQ(&other->GetTimelineState(1), &other->laneStates[1]);
}

TEST(TrackCore, GetProjectFindsTheSceneAgainThroughItsWindow) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  RegisterWindowWith(scene);
  const auto track = AddTrackTo(scene);
  track->ownerScene.reset();
  EXPECT_EQ(track->GetProject(), scene);

  const auto loose = std::make_shared<TRACK>();
  EXPECT_EQ(loose->GetProject(), nullptr);
}

}  // namespace
