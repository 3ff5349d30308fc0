// The undo actions (other than the snapshot action): each one takes its change back and makes it
// again exactly, tolerates missing targets, and the audio exchange never leaves its block.
#include "model/UndoActions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "files/FMAP.h"
#include "files/Files.h"
#include "instruments/MODPLAYERDATA.h"
#include "model/AE.h"
#include "model/CHANNEL.h"
#include "model/EFFX.h"
#include "model/LYRICDATA.h"
#include "model/MARKER.h"
#include "model/PartTestSupport.h"
#include "model/SceneTestSupport.h"
#include "model/TRACK.h"
#include "paths/Paths.h"
#include "text/LYRIC.h"
#include "transitions/TRANSITION.h"

namespace {

using PartPtr = std::shared_ptr<PART>;
using TrackPtr = std::shared_ptr<TRACK>;
using EffectPtr = std::shared_ptr<EFFX>;

template <typename T>
std::vector<const T*> Raw(const std::vector<std::shared_ptr<T>>& list) {
  std::vector<const T*> out;
  for (const auto& item : list) {
    out.push_back(item.get());
  }
  return out;
}

// What a part shows of the members the actions touch.
struct PartView {
  std::wstring name;
  uint64_t pos = 0;
  const TRACK* owner = nullptr;
  std::vector<const EFFX*> effects;
  // Each inside transition: the effect, its side and its four factors.
  std::vector<std::tuple<const EFFX*, int32_t, float, float, float, float>> transitions;
  std::vector<const PART*> attached;
  D2D1_COLOR_F fgcol{};
  uint64_t lyricLength = 0;
  std::vector<std::wstring> lyricTexts;
  std::vector<const EFFX*> lyricEffects;
  std::vector<std::vector<uint8_t>> samples;

  bool operator==(const PartView& o) const {
    return name == o.name && pos == o.pos && owner == o.owner && effects == o.effects &&
           transitions == o.transitions && attached == o.attached && fgcol.r == o.fgcol.r &&
           fgcol.g == o.fgcol.g && fgcol.b == o.fgcol.b && fgcol.a == o.fgcol.a &&
           lyricLength == o.lyricLength && lyricTexts == o.lyricTexts &&
           lyricEffects == o.lyricEffects && samples == o.samples;
  }
};

// The members of the scene, its tracks and its parts that the actions touch. A track's parts are
// compared as a set ordered by position: several actions append without sorting and leave the
// order to the caller (the order is tested on its own below).
struct SceneView {
  std::vector<const TRACK*> tracks;
  std::vector<std::vector<const PART*>> partsByTrack;
  std::vector<std::vector<const EFFX*>> trackEffects;
  std::vector<const MARKER*> markers;
  std::vector<const PART*> clip;
  std::vector<PartView> parts;

  bool operator==(const SceneView&) const = default;
};

// A scene in a window with two tracks, parts on both, a part list (a clipboard), effects on a
// part and on a track, and two markers.
struct Fixture {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  TrackPtr t1, t2;
  PartPtr a, b, c, d, x, lyricPart, audioPart;
  EffectPtr e1 = std::make_shared<EFFX>();
  EffectPtr e2 = std::make_shared<EFFX>();
  std::shared_ptr<TRANSITION> tr1 = std::make_shared<TRANSITION>();
  std::shared_ptr<TRANSITION> tr2 = std::make_shared<TRANSITION>();
  std::shared_ptr<MARKER> m1 = MakeMarker();
  std::shared_ptr<MARKER> m2 = MakeMarker();
  std::vector<PartPtr> clip;
  std::vector<PartPtr> all;

  Fixture() {
    RegisterWindowWith(scene);
    t1 = AddTrackTo(scene);
    t2 = AddTrackTo(scene);
    a = Named(AddPartAt(t1, 0), L"a");
    b = Named(AddPartAt(t1, 100), L"b");
    c = Named(AddPartAt(t1, 200), L"c");
    d = Named(AddPartAt(t2, 50), L"d");
    x = Named(std::make_shared<PART>(), L"x");
    clip.push_back(x);
    a->effects.push_back(e1);
    t1->effects.push_back(e2);
    b->AddTransition(b, tr1, 1);
    b->TransitionsInside[0].start = 0.25f;
    b->TransitionsInside[0].end = 0.75f;
    b->TransitionsInside[0].intensity = 0.5f;
    b->TransitionsInside[0].stick = 0.125f;
    b->AddTransition(b, tr2, 2);
    m1->pos.m = 1;
    m2->pos.m = 2;
    scene->markers = {m1, m2};

    lyricPart = Named(MakePartWithChannel(), L"lyric");
    lyricPart->channels[0]->lyric = MakeLyricData();
    lyricPart->channels[0]->lyric->LyricAt(0)->text = L"one";
    lyricPart->channels[0]->lyric->LyricAt(1)->text = L"two";
    t2->AddPart(t2, lyricPart, false);

    audioPart = Named(MakePartWithChannel(), L"audio");
    AddChannel(audioPart);
    for (size_t ch = 0; ch < 2; ++ch) {
      auto& samples = audioPart->channels[ch]->audio->samples;
      samples.resize(16);
      for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<uint8_t>(ch * 100 + i);
      }
    }
    t2->AddPart(t2, audioPart, false);
  }

  PartPtr Named(PartPtr part, const wchar_t* name) {
    part->name = name;
    all.push_back(part);
    return part;
  }

  SceneView View() const {
    SceneView view;
    view.tracks = Raw(scene->tracks);
    for (const auto& track : {t1, t2}) {
      auto parts = track->parts;
      std::sort(parts.begin(), parts.end(), [](const PartPtr& l, const PartPtr& r) {
        return l->pos != r->pos ? l->pos < r->pos : l.get() < r.get();
      });
      view.partsByTrack.push_back(Raw(parts));
      view.trackEffects.push_back(Raw(track->effects));
    }
    view.markers = Raw(scene->markers);
    view.clip = Raw(clip);
    for (const auto& part : all) {
      PartView p;
      p.name = part->name;
      p.pos = part->pos;
      p.owner = part->ownerTrack.lock().get();
      p.effects = Raw(part->effects);
      for (const auto& t : part->TransitionsInside) {
        p.transitions.emplace_back(t.transition.get(), t.side, t.start, t.end, t.intensity, t.stick);
      }
      p.attached = Raw(part->attachedparts);
      p.fgcol = part->fgcol.color;
      if (const auto lyrics = part->GetLyricData()) {
        p.lyricLength = lyrics->s;
        for (const auto& line : lyrics->lyrics) {
          p.lyricTexts.push_back(line->text);
          p.lyricEffects.push_back(line->effect.get());
        }
      }
      for (const auto& channel : part->channels) {
        p.samples.push_back(channel->audio->samples);
      }
      view.parts.push_back(std::move(p));
    }
    return view;
  }
};

// A saved range: `bytes` in a new mapped temporary file.
std::shared_ptr<FMAP> SavedRange(const std::vector<unsigned char>& bytes) {
  const std::wstring path = GetTempFilePath(L"tmp", nullptr, nullptr);
  EXPECT_TRUE(WriteBufferToFile(path.c_str(), bytes, true));
  auto map = std::make_shared<FMAP>();
  EXPECT_TRUE(map->Open(path.c_str()));
  return map;
}

std::vector<unsigned char> Bytes(std::initializer_list<int> values) {
  std::vector<unsigned char> out;
  for (int v : values) {
    out.push_back(static_cast<unsigned char>(v));
  }
  return out;
}

// One case: `change` makes a change on the fixture and returns the action that records it.
struct ActionCase {
  const char* label;
  std::function<std::shared_ptr<UNDOACTION>(Fixture&)> change;
};

const std::vector<ActionCase>& ActionCases() {
  static const std::vector<ActionCase> cases = {
      {"restore a part onto its track",
       [](Fixture& f) {
         f.t1->RemovePart(f.b, false);
         auto action = RESTOREPARTACTION::Create(nullptr);
         action->part = f.b;
         action->track = f.t1;
         return action;
       }},
      {"restore a part into a part list",
       [](Fixture& f) {
         f.clip.clear();
         auto action = MakeRestorePartAction(nullptr);
         action->partList = &f.clip;
         action->part = f.x;
         return action;
       }},
      {"delete a part added to a track",
       [](Fixture& f) {
         auto part = std::make_shared<PART>();
         part->pos = 300;
         f.t1->AddPart(f.t1, part, false);
         std::shared_ptr<DELETEPARTACTION> action;
         MakeDeletePartAction(action, nullptr);
         action->part = part;
         action->track = f.t1;
         return action;
       }},
      {"delete an attached part",
       [](Fixture& f) {
         f.a->attachedparts.push_back(f.x);
         auto action = std::make_shared<DELETEPARTACTION>(nullptr);
         action->part = f.x;
         action->ownerPart = f.a;
         action->track = f.t1;
         return action;
       }},
      {"delete a part added to a part list",
       [](Fixture& f) {
         f.clip.push_back(f.d);
         auto action = std::make_shared<DELETEPARTACTION>(nullptr);
         action->partList = &f.clip;
         action->part = f.d;
         action->track = f.t2;
         return action;
       }},
      {"replace a marker",
       [](Fixture& f) {
         auto m3 = MakeMarker();
         m3->pos.m = 3;
         f.scene->RemoveMarker(f.m1, true, 0);
         f.scene->AddMarker(m3, true, 0, false, 1);
         std::shared_ptr<CHANGEMARKERACTION> action;
         MakeChangeMarkerAction(action, nullptr);
         action->scene = f.scene.get();
         action->oldMarker = f.m1;
         action->newMarker = m3;
         return action;
       }},
      {"move a part to another track",
       [](Fixture& f) {
         f.t1->RemovePart(f.b, true);
         f.b->pos = 400;
         f.t2->AddPart(f.t2, f.b, false);
         std::shared_ptr<MOVEPARTPOSACTION> action;
         MakeMovePartPosAction(action, nullptr);
         action->part = f.b;
         action->oldPos = 100;
         action->oldTrack = f.t1;
         action->newPos = 400;
         action->newTrack = f.t2;
         return action;
       }},
      {"move a part within its track",
       [](Fixture& f) {
         f.c->pos = 20;
         auto action = std::make_shared<MOVEPARTPOSACTION>(nullptr);
         action->part = f.c;
         action->oldPos = 200;
         action->oldTrack = f.t1;
         action->newPos = 20;
         action->newTrack = f.t1;
         return action;
       }},
      {"add an effect to a part",
       [](Fixture& f) {
         auto effect = std::make_shared<EFFX>();
         f.a->effects.push_back(effect);
         std::shared_ptr<REMOVEEFFXACTION> action;
         MakeRemoveEffectAction(action, nullptr);
         action->part = f.a;
         action->track = f.t1;
         action->effect = effect;
         return action;
       }},
      {"add an effect at the front of a part's chain",
       [](Fixture& f) {
         auto effect = std::make_shared<EFFX>();
         f.a->effects.insert(f.a->effects.begin(), effect);
         auto action = std::make_shared<REMOVEEFFXACTION>(nullptr);
         action->part = f.a;
         action->effect = effect;
         return action;
       }},
      {"add an effect at the front of a track's chain",
       [](Fixture& f) {
         auto effect = std::make_shared<EFFX>();
         f.t1->effects.insert(f.t1->effects.begin(), effect);
         auto action = std::make_shared<REMOVEEFFXACTION>(nullptr);
         action->track = f.t1;
         action->effect = effect;
         return action;
       }},
      {"add an effect to a track",
       [](Fixture& f) {
         auto effect = std::make_shared<EFFX>();
         f.t1->effects.push_back(effect);
         auto action = std::make_shared<REMOVEEFFXACTION>(nullptr);
         action->track = f.t1;
         action->effect = effect;
         return action;
       }},
      {"take an effect out of a part (re-add)",
       [](Fixture& f) {
         f.a->effects.clear();
         auto action = std::make_shared<REMOVEEFFXACTION>(nullptr);
         action->part = f.a;
         action->effect = f.e1;
         action->readd = 1;
         return action;
       }},
      {"restore an effect to a track before a part",
       [](Fixture& f) {
         f.t1->effects.clear();
         auto action = MakeRestoreEffectAction(nullptr);
         action->part = f.a;
         action->track = f.t1;
         action->effect = f.e2;
         return action;
       }},
      {"restore an effect to a part",
       [](Fixture& f) {
         f.a->effects.clear();
         auto action = MakeRestoreEffectAction(nullptr);
         action->part = f.a;
         action->effect = f.e1;
         return action;
       }},
      {"take a part's first inside transition out (re-add)",
       [](Fixture& f) {
         auto action = std::make_shared<REMOVEEFFXACTION>(nullptr);
         action->insidePlace = InsideTransitionPlace{f.b->TransitionsInside[0], 0};
         f.b->TransitionsInside.erase(f.b->TransitionsInside.begin());
         action->part = f.b;
         action->effect = f.tr1;
         action->transition = 1;
         action->readd = 1;
         return action;
       }},
      {"insert an inside transition between two",
       [](Fixture& f) {
         auto added = std::make_shared<TRANSITION>();
         AnimationTransition entry;
         entry.transition = added;
         entry.side = 2;
         entry.intensity = 0.5f;
         f.b->TransitionsInside.insert(f.b->TransitionsInside.begin() + 1, entry);
         auto action = std::make_shared<REMOVEEFFXACTION>(nullptr);
         action->part = f.b;
         action->effect = added;
         action->transition = 1;
         return action;
       }},
      {"restore a part's last inside transition",
       [](Fixture& f) {
         auto action = MakeRestoreEffectAction(nullptr);
         action->insidePlace = InsideTransitionPlace{f.b->TransitionsInside[1], 1};
         f.b->TransitionsInside.pop_back();
         action->part = f.b;
         action->effect = f.tr2;
         action->transition = 1;
         return action;
       }},
      {"insert a track",
       [](Fixture& f) {
         auto track = std::make_shared<TRACK>();
         f.scene->tracks.emplace(f.scene->tracks.begin() + 1, track);
         auto action = INSERTTRACKACTION::Create(nullptr);
         action->scene = f.scene.get();
         action->track = track;
         return action;
       }},
      {"delete a track",
       [](Fixture& f) {
         f.scene->tracks.erase(f.scene->tracks.begin());
         auto action = std::make_shared<DELETETRACKACTION>(nullptr);
         action->scene = f.scene.get();
         action->track = f.t1;
         action->index = 0;
         return action;
       }},
      {"rename a part",
       [](Fixture& f) {
         f.a->name = L"renamed";
         auto action = std::make_shared<RENAMEPARTACTION>(nullptr);
         action->part = f.a.get();
         action->oldName = L"a";
         action->newName = L"renamed";
         return action;
       }},
      {"change a part's style",
       [](Fixture& f) {
         BRUSH before = f.lyricPart->fgcol;
         LYRIC lyricBefore = *f.lyricPart->GetLyricData()->LyricAt(0);
         BRUSH after;
         after.color = D2D1_COLOR_F{1, 0, 0, 1};
         LYRIC lyricAfter;
         lyricAfter.text = L"template";
         lyricAfter.effect = std::make_shared<EFFX>();
         const std::vector<std::any> styleAfter{after, std::any(), lyricAfter};
         ApplyPartStyle(*f.lyricPart, styleAfter);
         auto action = std::make_shared<CHANGEPARTSTYLEACTION>(nullptr);
         action->part = f.lyricPart.get();
         action->styleBefore = {before, std::any(), lyricBefore};
         action->styleAfter = styleAfter;
         return action;
       }},
      {"change a part's effects and transitions",
       [](Fixture& f) {
         auto action = std::make_shared<CHANGEPARTSEFFECTSACTION>(nullptr);
         action->part = f.a.get();
         action->effectsBefore = f.a->effects;
         action->transitionsBefore = f.a->TransitionsInside;
         AnimationTransition transition;
         transition.side = 1;
         f.a->effects = {std::make_shared<EFFX>(), f.e1};
         f.a->TransitionsInside = {transition};
         action->effectsAfter = f.a->effects;
         action->transitionsAfter = f.a->TransitionsInside;
         return action;
       }},
      {"resize a part",
       [](Fixture& f) {
         SetPartPayloadDurations(*f.lyricPart, 96000);
         auto action = std::make_shared<SETSIZEPARTUA>(nullptr);
         action->part = f.lyricPart;
         action->length = 48000;
         return action;
       }},
      {"change audio in two channels",
       [](Fixture& f) {
         AUDIOCHANGEDATA saved;
         auto& left = f.audioPart->channels[0]->audio->samples;
         auto& right = f.audioPart->channels[1]->audio->samples;
         saved[0] = AUDIOCHANGEENTRY{4, SavedRange({left.begin() + 4, left.begin() + 12})};
         saved[1] = AUDIOCHANGEENTRY{0, SavedRange({right.begin(), right.end()})};
         std::fill(left.begin() + 4, left.begin() + 12, 0xEE);
         std::fill(right.begin(), right.end(), 0xDD);
         auto action = std::make_shared<CHANGEAUDIO>(nullptr);
         action->part = f.audioPart;
         action->savedAudio = saved;
         return action;
       }},
  };
  return cases;
}

}  // namespace

TEST(UndoActions, UndoRestoresTheStateBeforeAndRedoTheStateAfter) {
  for (const auto& c : ActionCases()) {
    SCOPED_TRACE(c.label);
    Fixture f;
    const SceneView before = f.View();
    const auto action = c.change(f);
    const SceneView after = f.View();
    ASSERT_FALSE(before == after);
    for (int round = 0; round < 2; ++round) {
      action->Undo();
      EXPECT_TRUE(f.View() == before) << "undo, round " << round;
      action->Redo();
      EXPECT_TRUE(f.View() == after) << "redo, round " << round;
    }
  }
}

TEST(UndoActions, MissingTargetsChangeNothing) {
  struct Case {
    const char* label;
    std::function<std::shared_ptr<UNDOACTION>(Fixture&)> make;
  };
  const std::vector<Case> cases = {
      {"restore part without part", [](Fixture& f) {
         auto a = RESTOREPARTACTION::Create(nullptr);
         a->track = f.t1;
         a->partList = &f.clip;
         return a;
       }},
      {"restore part without list or track", [](Fixture& f) {
         auto a = RESTOREPARTACTION::Create(nullptr);
         a->part = f.b;
         return a;
       }},
      {"delete part without target", [](Fixture& f) {
         auto a = std::make_shared<DELETEPARTACTION>(nullptr);
         a->part = f.b;
         return a;
       }},
      {"change marker without scene", [](Fixture& f) {
         auto a = std::make_shared<CHANGEMARKERACTION>(nullptr);
         a->oldMarker = f.m1;
         a->newMarker = f.m2;
         return a;
       }},
      {"move without part", [](Fixture& f) {
         auto a = std::make_shared<MOVEPARTPOSACTION>(nullptr);
         a->oldTrack = f.t1;
         a->newTrack = f.t2;
         return a;
       }},
      {"effect without place", [](Fixture& f) {
         auto a = std::make_shared<REMOVEEFFXACTION>(nullptr);
         a->effect = f.e1;
         return a;
       }},
      {"effect without effect", [](Fixture& f) {
         auto a = std::make_shared<REMOVEEFFXACTION>(nullptr);
         a->part = f.a;
         return a;
       }},
      {"inside transition step with an effect that is no transition", [](Fixture& f) {
         auto a = std::make_shared<REMOVEEFFXACTION>(nullptr);
         a->part = f.a;
         a->effect = f.e1;
         a->transition = 1;
         return a;
       }},
      {"restore effect without place", [](Fixture& f) {
         auto a = MakeRestoreEffectAction(nullptr);
         a->effect = f.e2;
         return a;
       }},
      {"insert track without scene", [](Fixture& f) {
         auto a = INSERTTRACKACTION::Create(nullptr);
         a->track = f.t1;
         return a;
       }},
      {"delete track without track", [](Fixture& f) {
         auto a = std::make_shared<DELETETRACKACTION>(nullptr);
         a->scene = f.scene.get();
         return a;
       }},
      {"rename without part", [](Fixture&) { return std::make_shared<RENAMEPARTACTION>(nullptr); }},
      {"style without part", [](Fixture&) {
         auto a = std::make_shared<CHANGEPARTSTYLEACTION>(nullptr);
         a->styleBefore = {BRUSH()};
         return a;
       }},
      {"style of other types", [](Fixture& f) {
         auto a = std::make_shared<CHANGEPARTSTYLEACTION>(nullptr);
         a->part = f.lyricPart.get();
         a->styleBefore = {std::wstring(L"no brush"), BRUSH(), 5};
         a->styleAfter = {};
         return a;
       }},
      {"effects without part", [](Fixture& f) {
         auto a = std::make_shared<CHANGEPARTSEFFECTSACTION>(nullptr);
         a->effectsBefore = {f.e1, f.e2};
         return a;
       }},
      {"audio without part", [](Fixture&) { return std::make_shared<CHANGEAUDIO>(nullptr); }},
      {"audio of another type", [](Fixture& f) {
         auto a = std::make_shared<CHANGEAUDIO>(nullptr);
         a->part = f.audioPart;
         a->savedAudio = std::string("bytes");
         return a;
       }},
      {"audio of a part without samples", [](Fixture& f) {
         auto a = std::make_shared<CHANGEAUDIO>(nullptr);
         a->part = f.lyricPart;
         AUDIOCHANGEDATA saved;
         saved[0] = AUDIOCHANGEENTRY{0, SavedRange(Bytes({1, 2}))};
         a->savedAudio = saved;
         return a;
       }},
      {"take switch to a number outside the group", [](Fixture& f) {
         auto a = std::make_shared<SWITCHTAKEACTION>(nullptr);
         a->part = f.a;
         a->take = 3;
         return a;
       }},
      {"resize without part", [](Fixture&) { return std::make_shared<SETSIZEPARTUA>(nullptr); }},
      {"xml state of kind 0", [](Fixture& f) {
         auto a = std::make_shared<ANYXMLACTION>(nullptr);
         a->target = f.a;
         a->before.SetElementName("before");
         return a;
       }},
      {"xml state of a part without style-player state", [](Fixture& f) {
         auto a = std::make_shared<ANYXMLACTION>(nullptr);
         a->kind = 1;
         a->target = f.a;
         a->before.SetElementName("before");
         return a;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    const SceneView before = f.View();
    const auto action = c.make(f);
    action->Undo();
    EXPECT_TRUE(f.View() == before);
    action->Redo();
    EXPECT_TRUE(f.View() == before);
    if (auto* xml = dynamic_cast<ANYXMLACTION*>(action.get())) {
      EXPECT_EQ(xml->before.GetElementName(), "before");
      EXPECT_EQ(xml->before.GetChildrenNum() + xml->after.GetChildrenNum(), 0u);
    }
  }
}

TEST(UndoActions, TakeSwitchGoesBackAndForth) {
  Fixture f;
  auto other = std::make_shared<PART>();
  f.a->takes = {other};
  f.a->take = 1;  // the group in take order: other, a
  auto action = std::make_shared<SWITCHTAKEACTION>(nullptr);
  action->part = f.a;
  action->take = 0;
  const size_t groups = f.scene->undo.size();
  for (int round = 0; round < 2; ++round) {
    action->Undo();
    EXPECT_EQ(f.t1->parts.front(), other) << round;
    EXPECT_EQ(action->part, other);
    EXPECT_EQ(action->take, 1u);
    EXPECT_EQ(other->takes, (std::vector<PartPtr>{f.a}));
    action->Redo();
    EXPECT_EQ(f.t1->parts.front(), f.a) << round;
    EXPECT_EQ(action->part, f.a);
    EXPECT_EQ(action->take, 0u);
    EXPECT_EQ(f.a->takes, (std::vector<PartPtr>{other}));
  }
  EXPECT_EQ(f.scene->undo.size(), groups);  // the action records nothing itself
}

TEST(UndoActions, InsideTransitionWithoutARecordedPlaceComesBackAsAFreshEntry) {
  Fixture f;
  auto action = std::make_shared<REMOVEEFFXACTION>(nullptr);
  f.b->TransitionsInside.erase(f.b->TransitionsInside.begin());
  action->part = f.b;
  action->effect = f.tr1;
  action->transition = 1;
  action->readd = 1;
  action->Undo();
  ASSERT_EQ(f.b->TransitionsInside.size(), 2u);
  const AnimationTransition& back = f.b->TransitionsInside[1];
  EXPECT_EQ(back.transition, f.tr1);
  EXPECT_EQ(back.side, 3);
  EXPECT_EQ(back.start, 0.0f);
  EXPECT_EQ(back.intensity, 1.0f);
  EXPECT_EQ(f.tr1->ownerPart.lock(), f.b);
  f.b->TransitionsInside[1].side = 1;
  action->Redo();
  action->Undo();  // from here on the place is recorded
  ASSERT_EQ(f.b->TransitionsInside.size(), 2u);
  EXPECT_EQ(f.b->TransitionsInside[1].side, 1);
}

TEST(UndoActions, RestoredPartIsSortedIntoItsTrack) {
  Fixture f;
  f.t1->RemovePart(f.b, false);
  auto action = RESTOREPARTACTION::Create(nullptr);
  action->part = f.b;
  action->track = f.t1;
  action->Undo();
  EXPECT_EQ(f.t1->parts, (std::vector<PartPtr>{f.a, f.b, f.c}));
  EXPECT_EQ(f.b->ownerTrack.lock(), f.t1);
}

TEST(UndoActions, RedoOfADeletedPartAppendsWithoutSorting) {
  Fixture f;
  auto part = std::make_shared<PART>();
  part->pos = 150;
  f.t1->AddPart(f.t1, part, false);
  ASSERT_EQ(f.t1->parts, (std::vector<PartPtr>{f.a, f.b, part, f.c}));
  auto action = std::make_shared<DELETEPARTACTION>(nullptr);
  action->part = part;
  action->track = f.t1;
  action->Undo();
  EXPECT_EQ(f.t1->parts, (std::vector<PartPtr>{f.a, f.b, f.c}));
  action->Redo();
  EXPECT_EQ(f.t1->parts, (std::vector<PartPtr>{f.a, f.b, f.c, part}));
}

TEST(UndoActions, MovedPartReturnsToTheEndOfItsOldTrack) {
  Fixture f;
  f.t1->RemovePart(f.a, true);
  f.a->pos = 500;
  f.t2->AddPart(f.t2, f.a, false);
  f.a->cachedLength = 7;
  auto action = std::make_shared<MOVEPARTPOSACTION>(nullptr);
  action->part = f.a;
  action->oldPos = 0;
  action->oldTrack = f.t1;
  action->newPos = 500;
  action->newTrack = f.t2;
  action->Undo();
  EXPECT_EQ(f.t1->parts, (std::vector<PartPtr>{f.b, f.c, f.a}));
  EXPECT_EQ(std::count(f.t2->parts.begin(), f.t2->parts.end(), f.a), 0);
  EXPECT_EQ(f.a->ownerTrack.lock(), f.t1);
  EXPECT_EQ(f.a->pos, 0u);
  EXPECT_EQ(f.a->cachedLength, kUnsetLength);
}

TEST(UndoActions, TrackPartEditsRunInsideTheSceneLinkLock) {
  // The link change clears every track's routing texts first: proof that the edit went through it.
  Fixture f;
  f.t1->routingText1 = L"route";
  f.t2->routingText2 = L"route";
  auto action = RESTOREPARTACTION::Create(nullptr);
  action->part = f.x;
  action->track = f.t1;
  action->Undo();
  EXPECT_TRUE(f.t1->routingText1.empty());
  EXPECT_TRUE(f.t2->routingText2.empty());

  auto loose = std::make_shared<TRACK>();
  loose->routingText1 = L"route";
  action->track = loose;
  action->Redo();
  EXPECT_EQ(loose->routingText1, L"route");
}

TEST(UndoActions, InsertedTrackDeletedSinceIsReinsertedAtItsFirstIndex) {
  Fixture f;
  auto track = std::make_shared<TRACK>();
  f.scene->tracks.insert(f.scene->tracks.begin() + 1, track);
  auto action = INSERTTRACKACTION::Create(nullptr);
  action->scene = f.scene.get();
  action->track = track;
  action->index = 1;
  f.scene->tracks.erase(f.scene->tracks.begin() + 1);
  action->Undo();
  EXPECT_EQ(f.scene->tracks, (std::vector<TrackPtr>{f.t1, f.t2}));
  EXPECT_EQ(action->index, 1u);
  action->Redo();
  EXPECT_EQ(f.scene->tracks, (std::vector<TrackPtr>{f.t1, track, f.t2}));
}

TEST(UndoActions, TrackIndexPastTheEndAppends) {
  Fixture f;
  auto track = std::make_shared<TRACK>();
  track->cachedObject = std::make_shared<int>(1);
  auto action = std::make_shared<DELETETRACKACTION>(nullptr);
  action->scene = f.scene.get();
  action->track = track;
  action->index = 99;
  action->Undo();
  EXPECT_EQ(f.scene->tracks, (std::vector<TrackPtr>{f.t1, f.t2, track}));
  action->Redo();
  EXPECT_EQ(f.scene->tracks, (std::vector<TrackPtr>{f.t1, f.t2}));
  EXPECT_EQ(track->cachedObject, nullptr);
  EXPECT_EQ(action->index, 99u);
}

TEST(UndoActions, MarkerChangeWithOnlyANewMarker) {
  Fixture f;
  auto marker = MakeMarker();
  f.scene->AddMarker(marker, true, 0, false, 1);
  auto action = std::make_shared<CHANGEMARKERACTION>(nullptr);
  action->scene = f.scene.get();
  action->newMarker = marker;
  action->Undo();
  EXPECT_EQ(f.scene->markers, (MarkerList{f.m1, f.m2}));
  action->Redo();
  EXPECT_EQ(f.scene->markers, (MarkerList{marker, f.m1, f.m2}));
  EXPECT_TRUE(f.scene->undo.empty());
}

TEST(UndoActions, PartStyleKeepsEachLinesOwnText) {
  Fixture f;
  LYRIC style;
  style.text = L"template";
  style.effect = std::make_shared<EFFX>();
  BRUSH brush;
  brush.color = D2D1_COLOR_F{0, 1, 0, 1};
  EXPECT_TRUE(ApplyPartStyle(*f.lyricPart, {brush}));
  EXPECT_EQ(f.lyricPart->fgcol.color.g, 1.0f);
  EXPECT_EQ(f.lyricPart->GetLyricData()->LyricAt(0)->effect, nullptr);
  EXPECT_TRUE(ApplyPartStyle(*f.lyricPart, {std::any(), std::any(), style}));
  const auto lyrics = f.lyricPart->GetLyricData();
  EXPECT_EQ(lyrics->LyricAt(0)->text, L"one");
  EXPECT_EQ(lyrics->LyricAt(1)->text, L"two");
  EXPECT_EQ(lyrics->LyricAt(1)->effect, style.effect);
}

TEST(UndoActions, ResizeUndoThenRedoRestoresTheFirstLength) {
  Fixture f;
  auto action = std::make_shared<SETSIZEPARTUA>(nullptr);
  action->part = f.lyricPart;
  action->length = 30000;
  action->Undo();
  EXPECT_EQ(f.lyricPart->GetLyricData()->s, 30000u);
  EXPECT_EQ(action->length, 48000u);
  action->Redo();
  EXPECT_EQ(f.lyricPart->GetLyricData()->s, 48000u);
  EXPECT_EQ(action->length, 30000u);
}

TEST(UndoActions, AudioExchangeSwapsTheSavedFiles) {
  Fixture f;
  auto& left = f.audioPart->channels[0]->audio->samples;
  const std::vector<uint8_t> original = left;
  AUDIOCHANGEDATA saved;
  saved[0] = AUDIOCHANGEENTRY{2, SavedRange(Bytes({9, 8, 7}))};
  const std::wstring firstFile = saved[0].saved->path;
  auto action = std::make_shared<CHANGEAUDIO>(nullptr);
  action->part = f.audioPart;
  action->savedAudio = saved;
  saved.clear();

  action->Undo();
  EXPECT_EQ(std::vector<uint8_t>(left.begin() + 2, left.begin() + 5), (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(left[1], original[1]);
  EXPECT_EQ(left[5], original[5]);
  const auto& entry = std::any_cast<AUDIOCHANGEDATA&>(action->savedAudio).at(0);
  ASSERT_NE(entry.saved, nullptr);
  EXPECT_EQ(entry.offset, 2u);
  EXPECT_EQ(entry.saved->size, 3u);
  EXPECT_EQ(std::vector<uint8_t>(entry.saved->view, entry.saved->view + 3),
            std::vector<uint8_t>(original.begin() + 2, original.begin() + 5));
  EXPECT_FALSE(FileExists(firstFile.c_str()));
  action->Redo();
  EXPECT_EQ(left, original);
}

TEST(UndoActions, AudioExchangeNeverLeavesTheBlock) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  struct Case {
    const char* label;
    uint64_t channel;
    uint64_t offset;
    std::vector<unsigned char> bytes;
  };
  const std::vector<Case> cases = {
      {"range runs past the end", 0, 14, Bytes({1, 2, 3})},
      {"range starts past the end", 0, 17, Bytes({1})},
      {"range longer than the block", 0, 0, std::vector<unsigned char>(17, 1)},
      {"offset that wraps when the length is added", 0, kMax - 1, Bytes({1, 2, 3, 4})},
      {"channel past the list", 2, 0, Bytes({1})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    AUDIOCHANGEDATA saved;
    saved[c.channel] = AUDIOCHANGEENTRY{c.offset, SavedRange(c.bytes)};
    const auto map = saved[c.channel].saved;
    auto action = std::make_shared<CHANGEAUDIO>(nullptr);
    action->part = f.audioPart;
    action->savedAudio = saved;
    const SceneView before = f.View();
    action->Undo();
    EXPECT_TRUE(f.View() == before);
    EXPECT_EQ(std::any_cast<AUDIOCHANGEDATA&>(action->savedAudio).at(c.channel).saved, map);
  }
}

TEST(UndoActions, AudioExchangeStopsAtTheFirstEntryItCannotTake) {
  Fixture f;
  // A MOD-player part reports four channels; it holds two records.
  f.audioPart->channels[0]->modp = std::make_shared<MODPLAYERDATA>();
  f.audioPart->channels[0]->modp->fourChannels = true;
  auto& left = f.audioPart->channels[0]->audio->samples;
  auto& right = f.audioPart->channels[1]->audio->samples;
  const std::vector<uint8_t> rightBefore = right;
  AUDIOCHANGEDATA saved;
  saved[0] = AUDIOCHANGEENTRY{0, SavedRange(Bytes({42}))};
  saved[1] = AUDIOCHANGEENTRY{0, std::make_shared<FMAP>()};  // nothing saved: passed over
  saved[3] = AUDIOCHANGEENTRY{0, SavedRange(Bytes({43}))};   // no such record: the run stops
  saved[5] = AUDIOCHANGEENTRY{0, SavedRange(Bytes({44}))};
  auto action = std::make_shared<CHANGEAUDIO>(nullptr);
  action->part = f.audioPart;
  action->savedAudio = saved;
  action->Undo();
  EXPECT_EQ(left[0], 42);
  EXPECT_EQ(right, rightBefore);

  saved.clear();
  saved[0] = AUDIOCHANGEENTRY{0, nullptr};
  saved[1] = AUDIOCHANGEENTRY{0, SavedRange(Bytes({45}))};
  action->savedAudio = saved;
  action->Undo();
  EXPECT_EQ(right, rightBefore);
}

TEST(UndoActions, NamesAreTheNumberedTexts) {
  struct Case {
    std::shared_ptr<UNDOACTION> action;
    const wchar_t* english;
  };
  const std::vector<Case> cases = {
      {RESTOREPARTACTION::Create(nullptr), L"Restore Part"},
      {std::make_shared<DELETEPARTACTION>(nullptr), L"Delete Part"},
      {std::make_shared<CHANGEMARKERACTION>(nullptr), L"Change Marker"},
      {std::make_shared<MOVEPARTPOSACTION>(nullptr), L"Move Part"},
      {std::make_shared<REMOVEEFFXACTION>(nullptr), L"Remove Effect"},
      {MakeRestoreEffectAction(nullptr), L"Restore Effect"},
      {INSERTTRACKACTION::Create(nullptr), L"Insert Track"},
      {std::make_shared<DELETETRACKACTION>(nullptr), L"Delete Track"},
      {std::make_shared<RENAMEPARTACTION>(nullptr), L"Rename Part"},
      {std::make_shared<CHANGEPARTSTYLEACTION>(nullptr), L"Style Change"},
      {std::make_shared<CHANGEPARTSEFFECTSACTION>(nullptr), L"Effect Change"},
      {std::make_shared<CHANGEAUDIO>(nullptr), L"Change Audio"},
      {std::make_shared<SWITCHTAKEACTION>(nullptr), L"Set Take"},
      {std::make_shared<SETSIZEPARTUA>(nullptr), L"Rezize Part"},
      {std::make_shared<ANYXMLACTION>(nullptr), L"Change"},
  };
  for (const auto& c : cases) {
    std::wstring text = L"old";
    EXPECT_EQ(&c.action->Name(text), &text);
    EXPECT_EQ(text, c.english);
  }
}

TEST(UndoActions, MakersGiveEmptyActionsWithTheDescription) {
  std::shared_ptr<DELETEPARTACTION> deletePart;
  MakeDeletePartAction(deletePart, L"Cut");
  std::shared_ptr<CHANGEMARKERACTION> marker;
  MakeChangeMarkerAction(marker, nullptr);
  std::shared_ptr<MOVEPARTPOSACTION> move;
  MakeMovePartPosAction(move, L"Drag");
  std::shared_ptr<REMOVEEFFXACTION> effect;
  MakeRemoveEffectAction(effect, nullptr);
  const auto restore = MakeRestorePartAction(L"Paste");
  const auto insert = INSERTTRACKACTION::Create(nullptr);

  EXPECT_EQ(deletePart->description, L"Cut");
  EXPECT_EQ(deletePart->partList, nullptr);
  EXPECT_EQ(deletePart->part, nullptr);
  EXPECT_EQ(marker->description, L"");
  EXPECT_EQ(marker->scene, nullptr);
  EXPECT_EQ(move->description, L"Drag");
  EXPECT_EQ(move->oldPos, 0u);
  EXPECT_EQ(effect->readd, 0);
  EXPECT_EQ(restore->description, L"Paste");
  EXPECT_EQ(restore->track, nullptr);
  EXPECT_EQ(insert->index, 0u);
  for (const UNDOACTION* a : std::initializer_list<const UNDOACTION*>{
           deletePart.get(), marker.get(), move.get(), effect.get(), restore.get(), insert.get()}) {
    EXPECT_EQ(a->group, 0);
  }
}

TEST(UndoActions, EffectStepsSetTheOwnerOfTheAddedEffect) {
  Fixture f;
  f.a->effects.clear();
  auto toPart = std::make_shared<REMOVEEFFXACTION>(nullptr);
  toPart->part = f.a;
  toPart->effect = f.e1;
  toPart->readd = 1;
  toPart->Undo();
  EXPECT_EQ(f.e1->ownerPart.lock(), f.a);

  f.t1->effects.clear();
  auto toTrack = MakeRestoreEffectAction(nullptr);
  toTrack->track = f.t1;
  toTrack->part = f.a;
  toTrack->effect = f.e2;
  toTrack->Undo();
  EXPECT_EQ(f.e2->ownerTrack.lock(), f.t1);
  EXPECT_EQ(f.t1->effects, (std::vector<EffectPtr>{f.e2}));
  EXPECT_EQ(f.a->effects, (std::vector<EffectPtr>{f.e1}));
}
