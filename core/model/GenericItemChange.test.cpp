// The snapshot undo action: for every kind, Undo gives back the state the snapshot recorded and
// Redo the changed state, again and again; wrong or missing items and snapshots change nothing.
#include "model/GENERICITEMCHANGE.h"

#include <gtest/gtest.h>

#include "engine/AUX.h"
#include "mixer/LINKDEVICE.h"
#include "mixer/MIXER3.h"
#include "mixer/PAN.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/AE.h"
#include "model/AUDIODATA.h"
#include "model/CHANNEL.h"
#include "model/EFFX.h"
#include "model/MARKER.h"
#include "model/MINIMARKER.h"
#include "model/ModelXml.h"
#include "model/PART.h"
#include "model/PartTestSupport.h"
#include "model/SceneTestSupport.h"
#include "model/TRACK.h"
#include "text/TextFormat.h"
#include "text/Utf8Text.h"

namespace {

// A mixer strip with the given gain (dB) and fader and nothing else.
MixerStrip StripWith(float gain, float fader) {
  MixerStrip strip;
  strip.gain = gain;
  strip.fader = fader;
  return strip;
}

using Snapshot = std::shared_ptr<GENERICITEMCHANGE>;


struct MiniMarkerOwner {
  std::vector<MINIMARKER> miniMarkers;
};

std::string U8(const std::wstring& text) { return Utf8FromWide(text); }

std::string EffectDump(const std::shared_ptr<EFFX>& e) {
  return FormatString("[op=%.3f by=%d adj=%d inv=%d]", static_cast<double>(e->opacity), e->bypass,
                      e->adjustment, e->invisibility);
}

std::string PartDump(const PART& p) {
  std::string out = FormatString(
      "n=%s pos=%llu muted=%d locked=%u vol=%.3f notes=%s fin=%lld fout=%lld lm=%d rm=%d milk=%zu "
      "ctnl=%d visual=%d bc=%s take=%llu agvz=%.3f ov=%.3f,%.3f,%.3f,%.3f ver=%d/%s fadeoff=%d "
      "fg=%.3f,%.3f outpan=%zu freeze=%zu",
      U8(p.name).c_str(), static_cast<unsigned long long>(p.pos), p.muted, p.locked,
      static_cast<double>(p.volume), U8(p.notes).c_str(), static_cast<long long>(p.fades.fin),
      static_cast<long long>(p.fades.fout), p.fades.leftmode, p.fades.rightmode, p.milk.size(), p.ctnl,
      p.visual, U8(p.bc).c_str(), static_cast<unsigned long long>(p.take), static_cast<double>(p.agvz),
      static_cast<double>(p.ov_x), static_cast<double>(p.ov_y), static_cast<double>(p.ov_w),
      static_cast<double>(p.ov_h), p.version, U8(p.versionname).c_str(), p.fadeoff,
      static_cast<double>(p.fgcol.color.r), static_cast<double>(p.fgcol.color.a), p.outpan.points.size(),
      p.FreezePositions ? p.FreezePositions->positions.size() : 0);
  for (const auto& e : p.effects) out += " effect" + EffectDump(e);
  for (const auto& t : p.takes) out += " take(" + PartDump(*t) + ")";
  for (const auto& a : p.attachedparts) out += " attached(" + PartDump(*a) + ")";
  for (const auto& c : p.channels) out += FormatString(" ss=%u", c->audio->ss);
  for (const auto& t : p.TransitionsInside) out += FormatString(" trs=%d/%.3f", t.side, static_cast<double>(t.end));
  return out;
}

std::string TrackDump(const TRACK& t) {
  std::string out = FormatString(
      "n=%s muted=%d solo=%d arm=%d notes=%s fader=%.3f gain=%.3f autolink=%d wave=%u rtf1=%.3f "
      "latency=%lld vidv=%d color=%.3f ver=%d/%s fdbc=%.3f",
      U8(t.name).c_str(), t.muted, t.solo, t.armed, U8(t.notes).c_str(),
      static_cast<double>(t.mixerStrip.fader), static_cast<double>(t.mixerStrip.gain), t.autolink, t.wave,
      static_cast<double>(t.rtf1), static_cast<long long>(t.latency), t.videoVisible,
      static_cast<double>(t.color.color.g), t.version, U8(t.versionName).c_str(),
      static_cast<double>(t.fdbc.value));
  for (const auto& lane : t.laneStates) out += FormatString(" lane=%.1f/%d", static_cast<double>(lane.height), lane.sticky);
  for (const auto& e : t.effects) out += " effect" + EffectDump(e);
  for (const auto& e : t.mixerStrip.effects) out += " strip" + EffectDump(e);
  for (const auto& p : t.parts) out += " part(" + PartDump(*p) + ")";
  for (const auto& s : t.subTracks) out += " sub(" + TrackDump(*s) + ")";
  return out;
}

// A scene in a window: three tracks, a part with one payload record on the first, effects,
// markers, master strips and director options.
struct Fixture {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<TRACK> t1, t2, t3;
  std::shared_ptr<PART> part;
  std::shared_ptr<EFFX> effect = std::make_shared<EFFX>();
  std::shared_ptr<MARKER> m1 = MakeMarker();
  std::shared_ptr<MARKER> m2 = MakeMarker();
  std::shared_ptr<MiniMarkerOwner> owner = std::make_shared<MiniMarkerOwner>();
  std::shared_ptr<AUX> bus0 = MakeAux();
  std::shared_ptr<AUX> bus1 = MakeAux();

  Fixture() {
    RegisterWindowWith(scene);
    t1 = AddTrackTo(scene);
    t2 = AddTrackTo(scene);
    t3 = AddTrackTo(scene);
    t1->name = L"one";
    t2->name = L"two";
    t3->name = L"three";
    part = MakePartWithChannel();
    part->name = L"part";
    part->pos = 1000;
    t1->AddPart(t1, part, false);
    part->effects.push_back(effect);
    m1->pos.m = 1;
    m2->pos.m = 2;
    scene->markers = {m1, m2};
    scene->aux = {bus0};
    scene->director = std::make_shared<AE_DIRECTOR>();
    scene->director->options = {{"tempo", "fixed"}};
  }

  std::string MarkerDump() const {
    std::string out;
    for (const auto& m : scene->markers) {
      out += FormatString("%s@%llu,%lld/%lld ", m == m1 ? "m1" : "m2", static_cast<unsigned long long>(m->pos.m),
                          static_cast<long long>(m->pos.n), static_cast<long long>(m->pos.d));
    }
    return out;
  }

  std::string TrackOrder() const {
    std::string out;
    for (const auto& t : scene->tracks) out += U8(t->name) + " ";
    return out;
  }

  std::string AuxOrder() const {
    std::string out;
    for (const auto& b : scene->aux) out += b == bus0 ? "bus0 " : b == bus1 ? "bus1 " : "other ";
    return out;
  }
};

// One kind: `prepare` sets up the state before; `record` fills the action's item, scene, extra
// and kind, stores the snapshot of that state, then makes the change; `view` shows the state the
// kind exchanges.
struct KindCase {
  const char* label;
  std::function<void(Fixture&)> prepare;
  std::function<void(Fixture&, GENERICITEMCHANGE&)> record;
  std::function<std::string(Fixture&)> view;
};

void Nothing(Fixture&) {}

const std::vector<KindCase>& KindCases() {
  static const std::vector<KindCase> cases = {
      {"1 fade lengths",
       [](Fixture& f) {
         f.part->fades.fin = 10;
         f.part->fades.fout = 20;
       },
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.item = f.part;
         a.kind = GENERICITEMCHANGE::kFade;
         a.snapshot = std::pair<int64_t, int64_t>{10, 20};
         f.part->fades.fin = 100;
         f.part->fades.fout = 200;
       },
       [](Fixture& f) { return PartDump(*f.part); }},
      {"2 part notes",
       Nothing,
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.item = f.part;
         a.kind = GENERICITEMCHANGE::kPartNotes;
         a.snapshot = f.part->notes;
         f.part->notes = L"new notes";
       },
       [](Fixture& f) { return U8(f.part->notes); }},
      {"3 track notes",
       [](Fixture& f) {
         f.t1->notes = L"old";
       },
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.item = f.t1;
         a.kind = GENERICITEMCHANGE::kTrackNotes;
         a.snapshot = f.t1->notes;
         f.t1->notes = L"new";
       },
       [](Fixture& f) { return U8(f.t1->notes); }},
      {"4 marker position",
       Nothing,
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.item = f.m1;
         a.scene = f.scene.get();
         a.kind = GENERICITEMCHANGE::kMarkerPosition;
         a.snapshot = f.m1->pos;
         PR::POSITION moved;
         moved.m = 5;
         moved.n = 1;
         moved.d = 2;
         MoveMarker(f.scene->markers, *f.m1, moved);
       },
       [](Fixture& f) { return f.MarkerDump(); }},
      {"5 track index",
       Nothing,
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.item = f.t1;
         a.kind = GENERICITEMCHANGE::kTrackIndex;
         a.snapshot = uint64_t{0};
         f.scene->tracks = {f.t2, f.t3, f.t1};
       },
       [](Fixture& f) { return f.TrackOrder(); }},
      {"6 effect state",
       [](Fixture& f) {
         f.effect->opacity = 0.5f;
       },
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.item = f.effect;
         a.kind = GENERICITEMCHANGE::kEffectState;
         a.snapshot = EffectXmlText(*f.effect);
         f.effect->opacity = 0.25f;
         f.effect->bypass = 1;
         f.effect->adjustment = 3;
       },
       [](Fixture& f) { return EffectDump(f.effect); }},
      {"7 part state",
       [](Fixture& f) {
         auto take = std::make_shared<PART>();
         take->name = L"take";
         f.part->takes.push_back(take);
         auto attached = std::make_shared<PART>();
         attached->name = L"attached";
         f.part->attachedparts.push_back(attached);
         f.part->volume = 0.5f;
         f.part->fades.leftmode = 2;
         f.part->TransitionsInside.push_back(AnimationTransition{});
       },
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.item = f.part;
         a.kind = GENERICITEMCHANGE::kPartState;
         a.snapshot = PartXmlText(*f.part);
         f.part->name = L"renamed";
         f.part->pos = 5000;
         f.part->muted = true;
         f.part->locked = 2;
         f.part->volume = 0.25f;
         f.part->notes = L"notes";
         f.part->fades.fin = 300;
         f.part->fades.fout = 400;
         f.part->fades.leftmode = 1;
         f.part->fades.rightmode = 3;
         f.part->milk = {1, 2, 3};
         f.part->ctnl = 1;
         f.part->visual = 1;
         f.part->bc = L"category";
         f.part->take = 1;
         f.part->agvz = 2.0f;
         f.part->ov_x = 0.25f;
         f.part->version = 2;
         f.part->versionname = L"v2";
         f.part->fadeoff = 0;
         f.part->fgcol.color = D2D1_COLOR_F{1, 0, 0, 1};
         f.part->outpan.points.push_back(POINTPATH::Point{0.5f, 0.5f});
         f.part->FreezePositions = std::make_shared<PartFreezeList>();
         f.part->FreezePositions->positions.push_back({1, 2});
         f.effect->opacity = 0.75f;
         f.part->takes[0]->name = L"take renamed";
         f.part->attachedparts[0]->pos = 77;
         f.part->channels[0]->audio->ss = 8;
         f.part->TransitionsInside[0].end = 0.5f;
       },
       [](Fixture& f) {
         return PartDump(*f.part) + (f.part->ownerTrack.lock() == f.t1 ? " on t1" : " elsewhere");
       }},
      {"8 bay category",
       Nothing,
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.item = f.part;
         a.kind = GENERICITEMCHANGE::kBayCategory;
         a.snapshot = f.part->bc;
         f.part->bc = L"Drums";
       },
       [](Fixture& f) { return U8(f.part->bc); }},
      {"11 track state",
       [](Fixture& f) {
         auto trackEffect = std::make_shared<EFFX>();
         f.t1->effects.push_back(trackEffect);
         f.t1->mixerStrip.effects.push_back(std::make_shared<EFFX>());
         auto sub = std::make_shared<TRACK>();
         sub->name = L"sub";
         f.t1->subTracks.push_back(sub);
         f.t1->GetTimelineState(1).height = 40;
         f.t1->wave = 3;
       },
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.item = f.t1;
         a.kind = GENERICITEMCHANGE::kTrackState;
         a.snapshot = TrackXmlText(*f.t1);
         f.t1->name = L"renamed";
         f.t1->muted = 1;
         f.t1->solo = 1;
         f.t1->armed = 1;
         f.t1->notes = L"notes";
         f.t1->mixerStrip.fader = 0.5f;
         f.t1->mixerStrip.gain = 2.0f;
         f.t1->autolink = 0;
         f.t1->wave = 1;
         f.t1->rtf1 = 2.0f;
         f.t1->latency = -5;
         f.t1->videoVisible = 0;
         f.t1->color.color.g = 0.25f;
         f.t1->version = 1;
         f.t1->versionName = L"alt";
         f.t1->fdbc.value = 1.5f;
         f.t1->laneStates[1].height = 80;
         f.t1->laneStates[0].sticky = 1;
         f.t1->effects[0]->invisibility = 1;
         f.t1->mixerStrip.effects[0]->bypass = 1;
         f.part->name = L"part renamed";
         f.t1->subTracks[0]->name = L"sub renamed";
       },
       [](Fixture& f) { return TrackDump(*f.t1); }},
      {"12 aux bus created",
       Nothing,
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.scene = f.scene.get();
         a.kind = GENERICITEMCHANGE::kCreateAux;
         a.snapshot = f.bus1;
         f.scene->aux.push_back(f.bus1);
       },
       [](Fixture& f) { return f.AuxOrder(); }},
      {"14 mini-marker list",
       [](Fixture& f) {
         MINIMARKER first;
         first.kind = 2;
         first.text = L"first";
         first.range = {5, 6};
         f.owner->miniMarkers.push_back(first);
       },
       [](Fixture& f, GENERICITEMCHANGE& a) {
         const auto list = std::shared_ptr<std::vector<MINIMARKER>>(f.owner, &f.owner->miniMarkers);
         a.item = list;
         a.kind = GENERICITEMCHANGE::kMiniMarkers;
         a.snapshot = MiniMarkersXmlText(*list);
         f.owner->miniMarkers[0].text = L"changed";
         MINIMARKER second;
         second.flag = 1;
         second.value1 = 9;
         second.value2 = 10;
         CoCreateGuid(&second.id);
         f.owner->miniMarkers.push_back(second);
       },
       [](Fixture& f) { return MiniMarkersXmlText(f.owner->miniMarkers); }},
      {"15 track volume",
       Nothing,
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.item = f.t2;
         a.kind = GENERICITEMCHANGE::kTrackVolume;
         a.snapshot = f.t2->mixerStrip.fader;
         f.t2->mixerStrip.fader = 0.3f;
       },
       [](Fixture& f) { return TrackDump(*f.t2); }},
      {"16 scene placement",
       [](Fixture& f) {
         f.scene->aux = {f.bus0, f.bus1};
       },
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.item = f.scene;
         a.kind = GENERICITEMCHANGE::kScenePlacement;
         a.snapshot = JAEPOS{f.scene->tracks, f.scene->aux};
         f.scene->tracks = {f.t3, f.t1};
         f.scene->aux = {f.bus1, f.bus0};
       },
       [](Fixture& f) { return f.TrackOrder() + "| " + f.AuxOrder(); }},
      {"17 fade record",
       Nothing,
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.item = f.part;
         a.kind = GENERICITEMCHANGE::kFadeRecord;
         a.snapshot = f.part->fades;
         f.part->fades = PARTFADE{1, 2, 3, 4, std::any(), 5, 6, 7};
       },
       [](Fixture& f) {
         const PARTFADE& x = f.part->fades;
         return FormatString("%lld %lld %d %d %d %d %llu", static_cast<long long>(x.fin),
                             static_cast<long long>(x.fout), x.leftmode, x.rightmode, x.fadeapplytol,
                             x.fadeapplytor, static_cast<unsigned long long>(x.reserved));
       }},
      {"18 track list",
       Nothing,
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.scene = f.scene.get();
         a.kind = GENERICITEMCHANGE::kTrackList;
         a.snapshot = f.scene->tracks;
         f.scene->tracks.erase(f.scene->tracks.begin() + 1);
       },
       [](Fixture& f) { return f.TrackOrder(); }},
      {"13 aux bus state",
       [](Fixture& f) {
         f.bus0->name = L"Hall";
         f.bus0->strip.fader = 0.5f;
       },
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.scene = f.scene.get();
         a.item = f.bus0;
         a.kind = GENERICITEMCHANGE::kAuxState;
         a.snapshot = AuxXmlText(*f.bus0);
         f.bus0->name = L"Plate";
         f.bus0->channels = 4;
         f.bus0->strip.fader = 0.75f;
       },
       [](Fixture& f) {
         return FormatString("%s %u %.3f %s", U8(f.bus0->name).c_str(), f.bus0->channels,
                             static_cast<double>(f.bus0->strip.fader), GuidToXmlText(f.bus0->g).c_str()) +
                " | " + f.AuxOrder();
       }},
      {"19 track name",
       Nothing,
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.item = f.t3;
         a.kind = GENERICITEMCHANGE::kTrackName;
         a.snapshot = f.t3->name;
         f.t3->name = L"drums";
       },
       [](Fixture& f) { return U8(f.t3->name); }},
      {"20 master strip 0",
       [](Fixture& f) {
         f.scene->masterStrips[0].effects.push_back(std::make_shared<EFFX>());
       },
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.scene = f.scene.get();
         a.extra = int32_t{0};
         a.kind = GENERICITEMCHANGE::kMasterStrip;
         a.snapshot = MixerStripXmlText(f.scene->masterStrips[0], 0);
         f.scene->masterStrips[0].fader = 0.5f;
         f.scene->masterStrips[0].gain = -3.0f;
         f.scene->masterStrips[0].effects[0]->opacity = 0.5f;
       },
       [](Fixture& f) {
         const MixerStrip& s = f.scene->masterStrips[0];
         return FormatString("%.3f %.3f ", static_cast<double>(s.fader), static_cast<double>(s.gain)) +
                EffectDump(s.effects[0]) + FormatString(" other=%.3f", static_cast<double>(f.scene->masterStrips[1].fader));
       }},
      {"20 master strip 1",
       [](Fixture& f) {
         f.scene->masterStrips[1].gain = 1.0f;
       },
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.scene = f.scene.get();
         a.extra = int32_t{1};
         a.kind = GENERICITEMCHANGE::kMasterStrip;
         a.snapshot = MixerStripXmlText(f.scene->masterStrips[1], 1);
         f.scene->masterStrips[1].gain = 0.0f;
         f.scene->masterStrips[1].fader = 2.0f;
       },
       [](Fixture& f) {
         return FormatString("%.3f %.3f %.3f", static_cast<double>(f.scene->masterStrips[1].fader),
                             static_cast<double>(f.scene->masterStrips[1].gain),
                             static_cast<double>(f.scene->masterStrips[0].fader));
       }},
      {"21 output pan",
       [](Fixture& f) {
         f.t2->outPan = std::make_shared<PAN>();
         f.t2->outPan->points = {{0.25f, 0.5f}, {0.75f, 0.5f}};
       },
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.item = f.t2;
         a.kind = GENERICITEMCHANGE::kOutputPan;
         XML3::XMLElement settings("outpan");
         f.t2->outPan->SaveXml(settings);
         a.snapshot = settings;
         f.t2->outPan->law = 3.0f;
         f.t2->outPan->points = {{0.1f, 0.9f}};
         f.t2->outPan->listeners = {{0.0f, 0.0f}, {1.0f, 0.0f}};
       },
       [](Fixture& f) {
         const PAN& p = *f.t2->outPan;
         std::string out = FormatString("law=%.3f", static_cast<double>(p.law));
         for (const auto& pt : p.points) out += FormatString(" pt=%.3f,%.3f", static_cast<double>(pt.x), static_cast<double>(pt.y));
         for (const auto& l : p.listeners) out += FormatString(" l=%.3f,%.3f", static_cast<double>(l.x), static_cast<double>(l.y));
         return out;
       }},
      {"23 director options",
       [](Fixture& f) {
         f.scene->director->value = 4;
       },
       [](Fixture& f, GENERICITEMCHANGE& a) {
         a.item = f.scene;
         a.kind = GENERICITEMCHANGE::kDirectorOptions;
         a.snapshot = DirectorOptionsXmlText(*f.scene->director);
         f.scene->director->value = 7;
         f.scene->director->options = {{"mode", "free"}, {"quant", "1/8"}};
       },
       [](Fixture& f) {
         std::string out = FormatString("%d", f.scene->director->value);
         for (const auto& [k, v] : f.scene->director->options) out += " " + k + "=" + v;
         return out;
       }},
  };
  return cases;
}

}  // namespace

TEST(GenericItemChange, EveryKindUndoesAndRedoesExactly) {
  for (const auto& c : KindCases()) {
    SCOPED_TRACE(c.label);
    Fixture f;
    Snapshot action;
    MakeGenericItemChange(action, L"step");
    c.prepare(f);
    const std::string before = c.view(f);
    c.record(f, *action);
    const std::string after = c.view(f);
    ASSERT_NE(before, after);
    for (int round = 0; round < 2; ++round) {
      action->Undo();
      EXPECT_EQ(c.view(f), before) << "undo, round " << round;
      action->Redo();
      EXPECT_EQ(c.view(f), after) << "redo, round " << round;
    }
  }
}

TEST(GenericItemChange, MismatchedOrMissingPiecesChangeNothing) {
  struct Case {
    const char* label;
    std::function<void(Fixture&, GENERICITEMCHANGE&)> make;
  };
  const std::vector<Case> cases = {
      {"kind 0", [](Fixture& f, GENERICITEMCHANGE& a) { a.item = f.part; a.snapshot = std::wstring(L"x"); }},
      {"unknown kind 9", [](Fixture& f, GENERICITEMCHANGE& a) {
         a.kind = 9;
         a.item = f.part;
         a.snapshot = std::wstring(L"x");
       }},
      {"notes snapshot of another type", [](Fixture& f, GENERICITEMCHANGE& a) {
         a.kind = GENERICITEMCHANGE::kPartNotes;
         a.item = f.part;
         a.snapshot = std::string("narrow");
       }},
      {"part notes on a track item", [](Fixture& f, GENERICITEMCHANGE& a) {
         a.kind = GENERICITEMCHANGE::kPartNotes;
         a.item = f.t1;
         a.snapshot = std::wstring(L"x");
       }},
      {"fade without item", [](Fixture&, GENERICITEMCHANGE& a) {
         a.kind = GENERICITEMCHANGE::kFade;
         a.snapshot = std::pair<int64_t, int64_t>{1, 2};
       }},
      {"track index not below the track count", [](Fixture& f, GENERICITEMCHANGE& a) {
         a.kind = GENERICITEMCHANGE::kTrackIndex;
         a.item = f.t1;
         a.snapshot = uint64_t{3};
       }},
      {"effect state that is a part's snapshot", [](Fixture& f, GENERICITEMCHANGE& a) {
         a.kind = GENERICITEMCHANGE::kEffectState;
         a.item = f.effect;
         a.snapshot = PartXmlText(*f.part);
       }},
      {"part state from no text", [](Fixture& f, GENERICITEMCHANGE& a) {
         a.kind = GENERICITEMCHANGE::kPartState;
         a.item = f.part;
         a.snapshot = std::string();
       }},
      {"part state of a part in no scene", [](Fixture& f, GENERICITEMCHANGE& a) {
         auto loose = std::make_shared<PART>();
         loose->name = L"loose";
         a.kind = GENERICITEMCHANGE::kPartState;
         a.snapshot = PartXmlText(*loose);
         loose->name = L"changed";
         a.item = loose;
         f.part->notes = L"keep";
       }},
      {"track state of a track in no scene", [](Fixture&, GENERICITEMCHANGE& a) {
         auto loose = std::make_shared<TRACK>();
         a.kind = GENERICITEMCHANGE::kTrackState;
         a.snapshot = TrackXmlText(*loose);
         a.item = loose;
       }},
      {"aux bus without scene", [](Fixture& f, GENERICITEMCHANGE& a) {
         a.kind = GENERICITEMCHANGE::kCreateAux;
         a.snapshot = f.bus0;
       }},
      {"aux bus state that is a part's snapshot", [](Fixture& f, GENERICITEMCHANGE& a) {
         a.kind = GENERICITEMCHANGE::kAuxState;
         a.scene = f.scene.get();
         a.item = f.bus0;
         a.snapshot = PartXmlText(*f.part);
       }},
      {"aux bus state without scene", [](Fixture& f, GENERICITEMCHANGE& a) {
         a.kind = GENERICITEMCHANGE::kAuxState;
         a.item = f.bus0;
         f.bus0->name = L"keep";
         a.snapshot = AuxXmlText(*MakeAux());
       }},
      {"track list of another type", [](Fixture& f, GENERICITEMCHANGE& a) {
         a.kind = GENERICITEMCHANGE::kTrackList;
         a.scene = f.scene.get();
         a.snapshot = JAEPOS{};
       }},
      {"master strip 2", [](Fixture& f, GENERICITEMCHANGE& a) {
         a.kind = GENERICITEMCHANGE::kMasterStrip;
         a.scene = f.scene.get();
         a.extra = int32_t{2};
         a.snapshot = MixerStripXmlText(StripWith(0.5f, 0.25f), 0);
       }},
      {"master strip -1", [](Fixture& f, GENERICITEMCHANGE& a) {
         a.kind = GENERICITEMCHANGE::kMasterStrip;
         a.scene = f.scene.get();
         a.extra = int32_t{-1};
         a.snapshot = MixerStripXmlText(StripWith(0.5f, 0.25f), 0);
       }},
      {"master strip without index", [](Fixture& f, GENERICITEMCHANGE& a) {
         a.kind = GENERICITEMCHANGE::kMasterStrip;
         a.scene = f.scene.get();
         a.snapshot = MixerStripXmlText(StripWith(0.5f, 0.25f), 0);
       }},
      {"output pan of a track without a panner", [](Fixture& f, GENERICITEMCHANGE& a) {
         a.kind = GENERICITEMCHANGE::kOutputPan;
         a.item = f.t1;
         a.snapshot = XML3::XMLElement("pan");
       }},
      {"whole scene", [](Fixture& f, GENERICITEMCHANGE& a) {
         a.kind = GENERICITEMCHANGE::kSceneState;
         a.item = f.scene;
         a.snapshot = std::string("<ae/>");
       }},
      {"director options of a scene without them", [](Fixture& f, GENERICITEMCHANGE& a) {
         f.scene->director.reset();
         a.kind = GENERICITEMCHANGE::kDirectorOptions;
         a.item = f.scene;
         a.snapshot = std::string("<directoroptions value=\"3\"/>");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    Snapshot action;
    MakeGenericItemChange(action, nullptr);
    c.make(f, *action);
    const std::any item = action->item;
    const std::string state = TrackDump(*f.t1) + TrackDump(*f.t2) + f.TrackOrder() + f.AuxOrder() +
                              FormatString("%.3f %.3f", static_cast<double>(f.scene->masterStrips[0].fader),
                                           static_cast<double>(f.scene->masterStrips[1].fader)) +
                              EffectDump(f.effect) + (f.scene->director ? "director" : "");
    const auto* text = std::any_cast<std::string>(&action->snapshot);
    const std::string snapshotText = text ? *text : std::string();
    const auto* loose = std::any_cast<std::shared_ptr<PART>>(&item);
    const std::string looseBefore = loose && *loose ? PartDump(**loose) : std::string();
    action->Undo();
    action->Redo();
    const std::string stateAfter = TrackDump(*f.t1) + TrackDump(*f.t2) + f.TrackOrder() + f.AuxOrder() +
                                   FormatString("%.3f %.3f", static_cast<double>(f.scene->masterStrips[0].fader),
                                                static_cast<double>(f.scene->masterStrips[1].fader)) +
                                   EffectDump(f.effect) + (f.scene->director ? "director" : "");
    EXPECT_EQ(stateAfter, state);
    if (text) {
      EXPECT_EQ(*std::any_cast<std::string>(&action->snapshot), snapshotText) << "the snapshot is kept";
    }
    if (loose && *loose) {
      EXPECT_EQ(PartDump(**loose), looseBefore);
    }
  }
}

TEST(GenericItemChange, CreatedAuxBusComesBackAtTheEnd) {
  Fixture f;
  f.scene->aux = {f.bus1, f.bus0};
  Snapshot action;
  MakeGenericItemChange(action, L"Create Aux");
  action->scene = f.scene.get();
  action->kind = GENERICITEMCHANGE::kCreateAux;
  action->snapshot = f.bus1;
  const std::shared_ptr<W> application = W::GetMain(false);
  ASSERT_NE(application, nullptr);
  // An audio device with channels: without a device nothing is rebuilt.
  application->audioDevice.outputChannels = 2;
  action->Undo();
  EXPECT_EQ(f.AuxOrder(), "bus0 ");
  EXPECT_TRUE(application->routingDevices.empty()) << "undo rebuilds no routing devices";
  action->Redo();
  EXPECT_EQ(f.AuxOrder(), "bus0 bus1 ");
  std::vector<std::wstring> auxNames;
  for (const auto& device : application->routingDevices) {
    if (device->kind == kLinkDeviceAux) {
      auxNames.push_back(device->name);
    }
  }
  ASSERT_EQ(auxNames.size(), 2u) << "redo rebuilds the routing devices";
  EXPECT_EQ(auxNames[1], L"AUX 2");
  EXPECT_TRUE(IsEqualGUID(application->routingDevices.back()->g, f.bus1->g));
  application->routingDevices.clear();
  action->Redo();
  EXPECT_EQ(f.AuxOrder(), "bus0 bus1 ");
  EXPECT_TRUE(application->routingDevices.empty()) << "a bus already there changes nothing";
}

TEST(GenericItemChange, TrackListExchangeRefreshesEveryMixerConsole) {
  Fixture f;
  const auto console1 = MakeMixer3();
  const auto console2 = MakeMixer3();
  f.scene->mixers3 = {console1, nullptr, console2};
  Snapshot action;
  MakeGenericItemChange(action, nullptr);
  action->scene = f.scene.get();
  action->kind = GENERICITEMCHANGE::kTrackList;
  action->snapshot = std::vector<std::shared_ptr<TRACK>>{f.t3};
  action->Undo();
  EXPECT_EQ(f.TrackOrder(), "three ");
  EXPECT_TRUE(console1->stripsStale);
  EXPECT_TRUE(console2->stripsStale);
}

TEST(GenericItemChange, TwoUndosOfARenameGiveBackTheNewName) {
  Fixture f;
  Snapshot action;
  MakeGenericItemChange(action, L"Rename");
  action->item = f.t1;
  action->kind = GENERICITEMCHANGE::kTrackName;
  action->snapshot = f.t1->name;
  f.t1->name = L"bass";
  action->Undo();
  EXPECT_EQ(f.t1->name, L"one");
  action->Undo();
  EXPECT_EQ(f.t1->name, L"bass");
}

TEST(GenericItemChange, TrackIndexMovesTheTrackAndKeepsWhereItWas) {
  Fixture f;
  f.t2->cachedObject = std::make_shared<int>(1);
  Snapshot action;
  MakeGenericItemChange(action, nullptr);
  action->item = f.t2;
  action->kind = GENERICITEMCHANGE::kTrackIndex;
  action->snapshot = uint64_t{2};
  action->Undo();
  EXPECT_EQ(f.TrackOrder(), "one three two ");
  EXPECT_EQ(std::any_cast<uint64_t>(action->snapshot), 1u);
  EXPECT_EQ(f.t2->cachedObject, nullptr);
}

TEST(GenericItemChange, PartStateKeepsThePartOnItsTrackAndItsObjects) {
  Fixture f;
  const auto channel = f.part->channels[0];
  Snapshot action;
  MakeGenericItemChange(action, nullptr);
  action->item = f.part;
  action->kind = GENERICITEMCHANGE::kPartState;
  action->snapshot = PartXmlText(*f.part);
  f.part->pos = 9;
  action->Undo();
  EXPECT_EQ(f.part->pos, 1000u);
  EXPECT_EQ(f.part->ownerTrack.lock(), f.t1);
  EXPECT_EQ(f.part->channels[0], channel);
  EXPECT_EQ(f.part->effects, (std::vector<std::shared_ptr<EFFX>>{f.effect}));
  EXPECT_EQ(f.t1->parts, (std::vector<std::shared_ptr<PART>>{f.part}));
}

TEST(GenericItemChange, NameAndMaker) {
  Snapshot action;
  MakeGenericItemChange(action, nullptr);
  EXPECT_EQ(action->description, L"");
  EXPECT_EQ(action->kind, 0);
  EXPECT_EQ(action->group, 0);
  EXPECT_EQ(action->scene, nullptr);
  EXPECT_FALSE(action->item.has_value());
  EXPECT_FALSE(action->extra.has_value());
  EXPECT_FALSE(action->snapshot.has_value());
  std::wstring text;
  EXPECT_EQ(action->Name(text), L"Change Parameter");
  MakeGenericItemChange(action, L"Fade");
  EXPECT_EQ(action->description, L"Fade");
}
