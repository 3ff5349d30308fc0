#include "model/PART.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>

#include "localization/LocalizedStrings.h"
#include "model/EFFX.h"
#include "model/LYRICDATA.h"
#include "model/SceneTestSupport.h"
#include "model/CHANNEL.h"
#include "text/LYRIC.h"
#include "transitions/TRANSITION.h"

namespace fs = std::filesystem;

namespace {

bool IsZeroGuid(const GUID& g) {
  static const GUID zero{};
  return std::memcmp(&g, &zero, sizeof zero) == 0;
}

TEST(PartCore, NewPartHasTheListedDefaults) {
  const auto track = std::make_shared<TRACK>();
  const auto part = std::make_shared<PART>(track);
  EXPECT_EQ(part->name, GetLocalizedString(683));
  EXPECT_EQ(part->ownerTrack.lock(), track);
  EXPECT_FALSE(IsZeroGuid(part->g));
  EXPECT_TRUE(IsZeroGuid(part->ghost));
  EXPECT_GT(part->creationTick, 0u);
  EXPECT_EQ(part->volume, 1.0f);
  EXPECT_EQ(part->agvz, 1.0f);
  EXPECT_EQ(part->fadeoff, 1);
  EXPECT_EQ(part->ov_x, 0.0f);
  EXPECT_EQ(part->ov_w, 1.0f);
  EXPECT_EQ(part->ov_h, 1.0f);
  EXPECT_EQ(part->contentLength, 48000u);
  EXPECT_EQ(part->minimumLength, 48000u);
  EXPECT_EQ(part->cachedLength, kUnsetLength);
  EXPECT_EQ(part->cachedTransitionHalfLength, kUnsetLength);
  EXPECT_EQ(part->pos, 0u);
  EXPECT_EQ(part->values76[0], -1);
  EXPECT_EQ(part->values78[1], -1);
  EXPECT_EQ(part->words95[2], 1u);
  EXPECT_EQ(part->fades.fin, 0);
  EXPECT_EQ(part->fades.fout, 0);
  EXPECT_GE(part->audioSources.capacity(), 1000u);
  EXPECT_GE(part->audioTargetsCopy.capacity(), 1000u);
  EXPECT_TRUE(part->channels.empty() && part->lanes.empty() && part->effects.empty());
  EXPECT_TRUE(part->outpan.empty());
  EXPECT_EQ(std::make_shared<PART>()->ownerTrack.lock(), nullptr);

  const AnimationTransition inside;
  EXPECT_EQ(inside.side, 3);
  EXPECT_EQ(inside.end, 1.0f);
  EXPECT_EQ(inside.intensity, 1.0f);
  const auto version = std::make_shared<PARTVERSION>();
  EXPECT_EQ(version->pv_Invisible, 0);
  EXPECT_EQ(version->part, nullptr);
}

TEST(PartCore, GetProjectRelinksAPartOnATrackOfAWindowsScene) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  RegisterWindowWith(scene);
  const auto track = AddTrackTo(scene);
  const auto part = AddPartAt(track, 0);
  EXPECT_EQ(part->GetProject(), scene);

  const auto clipboard = std::make_shared<PART>();
  EXPECT_EQ(clipboard->GetProject(), nullptr);
}

TEST(PartCore, OwnersAreRepairedOnTheMainThreadOnly) {
  ModelStateGuard guard;
  SetMainThreadId(GetCurrentThreadId());
  const auto scene = std::make_shared<AE>();
  RegisterWindowWith(scene);
  const auto track = AddTrackTo(scene);
  const auto part = AddPartAt(track, 0);
  track->ownerScene.reset();
  std::shared_ptr<AE> seenElsewhere = scene;
  std::thread engine([&] { seenElsewhere = part->GetProject(); });
  engine.join();
  EXPECT_EQ(seenElsewhere, nullptr);
  EXPECT_EQ(track->ownerScene.lock(), nullptr);
  EXPECT_EQ(part->GetProject(), scene);
  EXPECT_EQ(track->ownerScene.lock(), scene);
}

TEST(PartCore, RelinkSetsTracksSubTracksVersionsAndTheirPartsButNotNestedParts) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  RegisterWindowWith(scene);
  const auto track = std::make_shared<TRACK>();
  scene->tracks.push_back(track);
  track->subTracks.push_back(std::make_shared<TRACK>());
  track->versions.push_back(std::make_shared<TRACK>());
  const auto part = AddPartAt(track, 0);
  const auto take = std::make_shared<PART>(track);
  part->takes.push_back(take);

  RelinkProjectOwners();
  EXPECT_EQ(track->ownerScene.lock(), scene);
  EXPECT_EQ(track->subTracks[0]->ownerScene.lock(), scene);
  EXPECT_EQ(track->versions[0]->ownerScene.lock(), scene);
  EXPECT_EQ(part->ownerScene.lock(), scene);
  EXPECT_EQ(take->ownerScene.lock(), nullptr);
}

TEST(PartCore, GetTrackFollowsLinkedPartsAndStopsAtACycle) {
  ModelStateGuard guard;
  const auto first = std::make_shared<TRACK>();
  const auto second = std::make_shared<TRACK>();
  const auto third = std::make_shared<TRACK>();
  const auto a = std::make_shared<PART>(first);
  const auto b = std::make_shared<PART>(second);
  const auto c = std::make_shared<PART>(third);

  struct Case {
    const char* label;
    std::function<void()> link;
    bool follow;
    std::shared_ptr<TRACK> expected;
  };
  const Case cases[] = {
      {"no link", [] {}, true, first},
      {"link to itself", [&] { a->linkedPart = a; }, true, first},
      {"empty link", [&] { a->linkedPart = std::shared_ptr<PART>(); }, true, first},
      {"link of another type", [&] { a->linkedPart = 5; }, true, first},
      {"link to a part on another track", [&] { a->linkedPart = b; }, true, second},
      {"not followed", [&] { a->linkedPart = b; }, false, first},
      {"chain of three", [&] {
         a->linkedPart = b;
         b->linkedPart = c;
       }, true, third},
      {"cycle of two", [&] {
         a->linkedPart = b;
         b->linkedPart = a;
       }, true, first},
      {"cycle behind the start", [&] {
         a->linkedPart = b;
         b->linkedPart = c;
         c->linkedPart = b;
       }, true, second},
  };
  for (const auto& c2 : cases) {
    SCOPED_TRACE(c2.label);
    for (const auto& part : {a, b, c}) {
      part->linkedPart.reset();
    }
    c2.link();
    EXPECT_EQ(a->GetTrack(c2.follow), c2.expected);
  }
  for (const auto& part : {a, b, c}) {
    part->linkedPart.reset();
  }
}

TEST(PartCore, GetTrackIsEmptyWhenTheTrackIsGone) {
  auto track = std::make_shared<TRACK>();
  const auto part = std::make_shared<PART>(track);
  track.reset();
  EXPECT_EQ(part->GetTrack(false), nullptr);
  EXPECT_EQ(part->GetTrack(true), nullptr);
}

TEST(PartCore, FindPartSharedPtrSearchesTopLevelAndAttachedPartsOnly) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  RegisterWindowWith(scene);
  const auto track = AddTrackTo(scene);
  const auto part = AddPartAt(track, 0);
  const auto attached = std::make_shared<PART>();
  part->attachedparts = {nullptr, attached};
  const auto take = std::make_shared<PART>();
  part->takes.push_back(take);
  const auto version = std::make_shared<PARTVERSION>();
  version->part = std::make_shared<PART>();
  part->versions.push_back(version);
  part->before_raster = std::make_shared<PART>();
  const auto loose = std::make_shared<PART>();

  struct Case {
    const char* label;
    const PART* query;
    std::shared_ptr<PART> expected;
  };
  const Case cases[] = {
      {"top-level part", part.get(), part},
      {"attached part", attached.get(), attached},
      {"take", take.get(), nullptr},
      {"version", version->part.get(), nullptr},
      {"before rasterizing", part->before_raster.get(), nullptr},
      {"part of no scene", loose.get(), nullptr},
      {"null", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FindPartSharedPtr(c.query), c.expected);
  }
}

TEST(PartCore, FindEffectSharedPtrSearchesSceneTracksAndParts) {
  ModelStateGuard guard;
  const auto scene = std::make_shared<AE>();
  RegisterWindowWith(scene);
  const auto track = AddTrackTo(scene);
  const auto part = AddPartAt(track, 0);

  const auto current = std::make_shared<EFFX>();
  scene->currentEffect = current;
  const auto onTrack = std::make_shared<EFFX>();
  track->effects = {nullptr, onTrack};
  const auto onPart = std::make_shared<EFFX>();
  part->effects = {onPart};
  AnimationTransition inside;
  inside.transition = std::make_shared<TRANSITION>();
  part->TransitionsInside.push_back(inside);
  const auto lyricEffect = std::make_shared<EFFX>();
  std::shared_ptr<CHANNEL> channel;
  MakeChannel(channel, part);
  channel->lyric = MakeLyricData();
  channel->lyric->LyricAt(0)->effect = lyricEffect;
  part->channels.push_back(channel);
  const auto loose = std::make_shared<EFFX>();

  struct Case {
    const char* label;
    std::shared_ptr<EFFX> effect;
    bool found;
  };
  const Case cases[] = {
      {"the scene's current effect", current, true},
      {"a track effect", onTrack, true},
      {"a part effect", onPart, true},
      {"an inside transition", inside.transition, true},
      {"the first text object's effect", lyricEffect, true},
      {"an effect of no scene", loose, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FindEffectSharedPtr(c.effect.get()), c.found ? c.effect : nullptr);
  }
  EXPECT_EQ(FindEffectSharedPtr(nullptr), nullptr);
}

TEST(PartCore, ChannelSettingsGrowWithZeroRecords) {
  const auto part = std::make_shared<PART>();
  PartLane& lane = part->GetChannelSettings(3);
  ASSERT_EQ(part->lanes.size(), 4u);
  EXPECT_EQ(&lane, &part->lanes[3]);
  for (const auto& record : part->lanes) {
    EXPECT_EQ(record.left, 0.0f);
    EXPECT_EQ(record.bottom, 0.0f);
    EXPECT_TRUE(record.spans.empty());
  }
  lane.right = 5;
  EXPECT_EQ(part->GetChannelSettings(3).right, 5.0f);
  EXPECT_EQ(&part->GetChannelSettings(1), &part->lanes[1]);
  EXPECT_EQ(part->lanes.size(), 4u);
}

TEST(PartCore, CopyAssignmentCopiesMembersAndSharesReferences) {
  const auto track = std::make_shared<TRACK>();
  const auto source = std::make_shared<PART>(track);
  source->name = L"clip";
  source->pos = 96000;
  source->cachedLength = 1234;
  source->cachedTransitionHalfLength = 56;
  source->effects.push_back(std::make_shared<EFFX>());
  source->milk = {1, 2, 3};
  source->fgcol.color = D2D1_COLOR_F{1, 0, 0, 1};
  source->outpan.points.push_back({0.5f, 0.25f});
  source->fades.fin = 480;
  source->parttransformdata = std::wstring(L"t");
  source->tempFiles.files = {L"a.tmp"};
  source->tempFiles.deleteFiles = 1;

  const auto target = std::make_shared<PART>();
  *target = *source;
  EXPECT_EQ(target->name, L"clip");
  EXPECT_EQ(target->pos, 96000u);
  EXPECT_EQ(target->cachedLength, 1234u);
  EXPECT_EQ(target->cachedTransitionHalfLength, 56u);
  EXPECT_EQ(target->ownerTrack.lock(), track);
  ASSERT_EQ(target->effects.size(), 1u);
  EXPECT_EQ(target->effects[0], source->effects[0]);
  EXPECT_EQ(target->milk, source->milk);
  EXPECT_EQ(target->fgcol.color.r, 1.0f);
  ASSERT_EQ(target->outpan.points.size(), 1u);
  EXPECT_EQ(target->outpan.points[0].y, 0.25f);
  EXPECT_EQ(target->fades.fin, 480);
  EXPECT_EQ(std::any_cast<std::wstring>(target->parttransformdata), L"t");
  EXPECT_FALSE(IsZeroGuid(target->g));
  EXPECT_TRUE(IsEqualGUID(target->g, source->g));
  EXPECT_EQ(target->tempFiles.files, source->tempFiles.files);
  EXPECT_EQ(target->tempFiles.deleteFiles, 0);
  source->tempFiles.deleteFiles = 0;
}

TEST(PartCore, TemporaryFilesAreDeletedOnceByTheListThatOwnsThem) {
  const fs::path file =
      fs::temp_directory_path() / ("orbelle-part-" + std::to_string(GetCurrentProcessId()) + ".tmp");
  std::ofstream(file) << "x";
  ASSERT_TRUE(fs::exists(file));
  {
    PartTempFiles owner;
    owner.files = {file.wstring(), L"Z:\\no\\such\\file.tmp"};
    owner.deleteFiles = 1;
    {
      PartTempFiles copy(owner);
      PartTempFiles assigned;
      assigned = owner;
      EXPECT_EQ(copy.deleteFiles, 0);
      EXPECT_EQ(assigned.deleteFiles, 0);
    }
    EXPECT_TRUE(fs::exists(file));
    {
      PartTempFiles notOwning;
      notOwning.files = {file.wstring()};
    }
    EXPECT_TRUE(fs::exists(file));
  }
  EXPECT_FALSE(fs::exists(file));
}

TEST(PartCore, ParameterListNeedsTheSelfPointerAndAHost) {
  const auto part = std::make_shared<PART>();
  EXPECT_EQ(part->BuildParameterList(nullptr), E_POINTER);
  EXPECT_EQ(part->BuildParameterList(part), E_POINTER);
  part->parameterHost = std::make_shared<EFFX>();
  EXPECT_EQ(part->BuildParameterList(part), E_NOTIMPL);
}

TEST(PartCore, EffectsAndInsideTransitionsAreAddedWithTheirOwner) {
  auto part = std::make_shared<PART>();
  auto e1 = std::make_shared<EFFX>();
  auto e2 = std::make_shared<EFFX>();
  part->AddEffect(part, e1);
  part->AddEffect(part, e2);
  part->AddEffect(part, e1);  // listed twice
  part->AddEffect(part, nullptr);
  ASSERT_EQ(part->effects, (std::vector<std::shared_ptr<EFFX>>{e1, e2, e1}));
  EXPECT_EQ(e2->ownerPart.lock(), part);
  EXPECT_TRUE(part->RemoveEffect(e1, part));
  EXPECT_EQ(part->effects, (std::vector<std::shared_ptr<EFFX>>{e2, e1}));  // the first one went
  EXPECT_FALSE(part->RemoveEffect(std::make_shared<EFFX>(), part));
  EXPECT_FALSE(part->RemoveEffect(nullptr, part));

  auto t1 = std::make_shared<TRANSITION>();
  auto t2 = std::make_shared<TRANSITION>();
  part->AddTransition(part, t1, 1);
  part->AddTransition(part, t2, 3);
  part->AddTransition(part, nullptr, 2);
  ASSERT_EQ(part->TransitionsInside.size(), 2u);
  const AnimationTransition& first = part->TransitionsInside[0];
  EXPECT_EQ(first.transition, t1);
  EXPECT_EQ(first.side, 1);
  EXPECT_EQ(first.start, 0.0f);
  EXPECT_EQ(first.end, 1.0f);
  EXPECT_EQ(first.intensity, 1.0f);
  EXPECT_EQ(first.stick, 0.0f);
  EXPECT_EQ(t1->ownerPart.lock(), part);
  EXPECT_EQ(FindEffectSharedPtr(t2.get()), nullptr);  // a part on no track is not searched

  EXPECT_TRUE(part->RemoveTransition(part, t1));
  ASSERT_EQ(part->TransitionsInside.size(), 1u);
  EXPECT_EQ(part->TransitionsInside[0].transition, t2);
  EXPECT_FALSE(part->RemoveTransition(part, t1));
  EXPECT_FALSE(part->RemoveTransition(part, nullptr));
}

}  // namespace
