// The scene element: a scene written, read into a fresh scene and written again gives the same
// text; the reader's defaults and repairs; the passes after the tracks (cross links, shared
// effects, groups); states, bays, links; hostile input.
#include <gtest/gtest.h>

#include <windows.h>

#include <any>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/AUX.h"
#include "mixer/LINKDEVICE.h"
#include "mixer/MIXER3.h"
#include "TrackRecords.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/LINK.h"
#include "model/MARKER.h"
#include "model/PART.h"
#include "model/SceneTestSupport.h"
#include "model/TIMELINE.h"
#include "model/TRACK.h"
#include "text/GuidText.h"
#include "xml3/XML.h"
#include "projectfiles/ElementTestSupport.h"

namespace {

using XML3::XMLElement;
using element_test::Attribute;

constexpr const wchar_t* kFolder = L"C:\\projects\\demo";

std::shared_ptr<XMLElement> Parse(const std::string& text) {
  return std::make_shared<XMLElement>(text.c_str());
}

std::string Written(AE& scene) {
  XMLElement element("ae");
  scene.SaveXml(element);
  return element.ToString();
}

// A fresh scene of the window, as the project reader makes one, read from `text`.
std::shared_ptr<AE> ReadScene(const std::shared_ptr<W>& window, const std::string& text) {
  auto scene = std::make_shared<AE>();
  scene->owner = window.get();
  auto element = Parse(text);
  scene->LoadXml(scene.get(), kFolder, *element);
  return scene;
}

int32_t ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int32_t ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

std::string Guid(const GUID& g) { return GuidToXmlText(g); }

GUID NewGuid() {
  GUID g{};
  CoCreateGuid(&g);
  return g;
}

SYSTEMTIME StateTime() {
  SYSTEMTIME time{};
  time.wYear = 2024;
  time.wMonth = 3;
  time.wDay = 9;
  time.wDayOfWeek = 6;
  time.wHour = 17;
  time.wMinute = 4;
  time.wSecond = 59;
  time.wMilliseconds = 321;
  return time;
}

// A scene with every element kind that the readers can bring back whole.
struct RichScene {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<W> window = RegisterWindowWith(scene);

  RichScene() {
    window->audioDevice.inputChannels = 2;
    window->audioDevice.outputChannels = 2;
    AE& s = *scene;
    s.vps = 333.7f;
    s.SetMode(2);
    s.prefersimplevideo = false;
    s.dbfs = 1;
    s.stickyselection = true;
    s.playingmodifier = 1.5f;
    s.hdr_if = 2;
    s.bayShown = false;
    s.BayHeightIfTracksMoreLeft = 0.45f;
    s.subbay = true;
    s.markersDisplay = 1;
    s.videoAspect = FRACTION{4, 3};
    s.vfps = 25;
    s.trm = 1;
    s.name = L"Sc\u00e8ne \u4e00";
    s.partmode = false;
    s.notes = L"notes & <more>";
    s.sbh = 1.5f;
    s.bayright = 2.5f;
    s.toolswidth = 32.0f;
    s.trsheight = 60.0f;
    s.qmh = 3.0f;
    s.sqm = 2;
    s.apsapm = 1;
    s.panelRect = D2D1_RECT_F{10, 5, 310, 400};
    s.sevb = 1;
    s.shvv = 3;
    s.cve = 2;
    s.law = 120.0f;
    s.raw = 130.0f;
    s.lastbaytype = 4;
    s.baycolumns = 3;
    s.bayvz = 2.0f;
    s.vprimbld = 1;
    s.lstm = 2;
    s.audm = 5;
    s.vbgc = D2D1_COLOR_F{0.1f, 0.2f, 0.3f, 0.4f};

    auto first = std::make_shared<TIMELINE>(scene.get());
    first->start = 1000;
    first->length = 96000;
    first->pos = 500;
    first->resn = 3;
    first->resd = 8;
    auto second = std::make_shared<TIMELINE>(scene.get());
    second->vpm = 2;
    second->vpml = true;
    second->resn = 1;
    second->resd = 4;
    s.timelines = {first, second};
    s.selection = SAMPLERANGE{100, 200};

    const auto a = AddTrackTo(scene);
    a->name = L"Drums";
    const auto b = AddTrackTo(scene);
    b->name = L"Bass";
    b->tempoTrack = 1;

    auto bus = MakeAux();
    bus->name = L"Reverb";
    s.aux.push_back(bus);
    STREAMSERVER server;
    server.g = NewGuid();
    server.p = 8080;
    server.tls = 1;
    s.streamingservers.push_back(server);
    s.mixers3.push_back(MakeMixer3());
    s.masterStrips[0].fader = 0.5f;
    s.masterStrips[1].gain = -6.0f;

    auto marker = MakeMarker();
    marker->pos.m = 4;
    marker->t = L"Verse";
    marker->Tempo = 90;
    auto later = MakeMarker();
    later->pos.m = 8;
    later->beat = FRACTION{3, 4};
    auto skipped = MakeMarker();
    skipped->t = L"skipped";
    skipped->unsaved = true;
    s.markers = {marker, later, skipped};

    window->BuildRoutingDevices();
    const auto device = window->routingDevices[0];
    s.ModifyLinks([&](std::vector<LINK>& links) {
      LINK out = MakeLink();
      out.from.track = a;
      out.from.prepost = 1;
      out.to.device = device;
      out.to.port = device->ports[2];
      out.to.ci = 1;
      out.wet = 0.5f;
      links.push_back(out);
      LINK in = MakeLink();
      in.from.device = device;
      in.from.port = device->ports[0];
      in.to.track = b;
      in.mul = 0.25f;
      in.sml = 3;
      links.push_back(in);
      LINK transient = MakeLink();
      transient.unsaved = 1;
      transient.from.track = b;
      transient.to.track = a;
      links.push_back(transient);
    });

    auto state = std::make_shared<STATE>();
    state->kind = 2;
    state->state = XMLElement("<e vps=\"400\" name=\"old\"><tracks/></e>");
    state->state_name = L"Snapshot \u00e9";
    state->state_when = StateTime();
    s.states.push_back(state);

    s.director = std::make_shared<AE_DIRECTOR>();
    s.director->value = 4;
    s.director->options = {{"tempo", "fixed"}};
  }
};

}  // namespace

TEST(SceneXml, WrittenReadAndWrittenAgainGivesTheSameText) {
  RichScene f;
  const std::string first = Written(*f.scene);
  const auto read = ReadScene(f.window, first);
  EXPECT_EQ(Written(*read), first);

  // What the text cannot show: the values as the reader set them.
  EXPECT_EQ(read->mode, 2);
  EXPECT_EQ(read->name, f.scene->name);
  EXPECT_EQ(read->tracks.size(), 2u);
  EXPECT_EQ(read->tempoTrack, read->tracks[1]);
  EXPECT_EQ(read->markers.size(), 2u) << "the skipped marker is not written";
  EXPECT_EQ(read->timelines.size(), 2u);
  EXPECT_EQ(read->panelRequest.right, 300.0f);
  EXPECT_EQ(read->panelRect.right, 0.0f) << "the laid-out rectangle is cleared";
  EXPECT_EQ(read->vps, 333.0f) << "whole pixels";
  size_t links = 0;
  read->ReadLinks([&](const std::vector<LINK>& list) {
    links = list.size();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].from.track, read->tracks[0]);
    EXPECT_TRUE(list[0].to.port);
    EXPECT_EQ(list[0].wet, 0.5f);
    EXPECT_EQ(list[1].to.track, read->tracks[1]);
    EXPECT_EQ(list[1].mul, 0.25f);
  });
  EXPECT_EQ(links, 2u) << "the transient link is not written";
  ASSERT_EQ(read->states.size(), 1u);
  EXPECT_EQ(read->states[0]->kind, 2u);
  EXPECT_EQ(read->states[0]->state_name, L"Snapshot \u00e9");
  const SYSTEMTIME when = read->states[0]->state_when;
  const SYSTEMTIME expected = StateTime();
  EXPECT_EQ(std::memcmp(&when, &expected, sizeof when), 0) << "to the millisecond";
  ASSERT_TRUE(read->director);
  EXPECT_EQ(read->director->value, 4);
}

TEST(SceneXml, WriterConditions) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  scene->vbgc = D2D1_COLOR_F{1, 1, 1, 0};
  scene->BayHeightIfTracksMoreLeft = 0.29f;
  scene->playingmodifier = 1.0005f;
  XMLElement element("ae");
  scene->SaveXml(element);

  for (const char* name : {"dbfs", "stickyselection", "playingmodifier", "hdr_if", "hidebay",
                           "BayHeightIfTracksMoreLeft", "notes", "sevb", "shvv", "vprimbld", "audm"}) {
    EXPECT_EQ(Attribute(element, name), "(missing)") << name;
  }
  EXPECT_EQ(Attribute(element, "lastvs_w"), std::to_string(ScreenWidth()));
  EXPECT_EQ(Attribute(element, "lastvs_h"), std::to_string(ScreenHeight()));
  EXPECT_EQ(Attribute(element, "panelright"), "250.000000") << "nothing laid out yet";

  std::vector<std::string> children;
  for (const auto& child : element.GetChildren()) children.push_back(child->GetElementName());
  const std::vector<std::string> expected = {"timelines", "selection", "tracks",  "aux",
                                             "streamingservers", "mixers3", "mastermixer",
                                             "groups", "markers", "links"};
  EXPECT_EQ(children, expected) << "no vbgc with alpha 0, no states, no director options";
  EXPECT_EQ(element.FindElement("markers")->GetChildrenNum(), 0u) << "an empty markers child";
  const auto master = element.FindElement("mastermixer");
  ASSERT_EQ(master->GetChildrenNum(), 2u);
  EXPECT_EQ(master->GetChildren()[0]->GetElementName(), "m0");
  EXPECT_EQ(master->GetChildren()[1]->GetElementName(), "m1");

  // audm comes after the tracks child: the last attribute.
  scene->audm = 3;
  scene->vbgc.a = std::numeric_limits<float>::quiet_NaN();
  XMLElement again("ae");
  scene->SaveXml(again);
  EXPECT_EQ(again.GetVariables().back()->GetName(), "audm");
  EXPECT_TRUE(again.FindElement("vbgc")) << "a NaN alpha counts as a colour";
}

TEST(SceneXml, ReaderDefaultsAndRepairs) {
  ModelStateGuard guard;
  const auto window = RegisterWindowWith(std::make_shared<AE>());
  const std::string w = std::to_string(ScreenWidth());
  const std::string h = std::to_string(ScreenHeight());
  const std::string wOther = std::to_string(ScreenWidth() + 1);
  const std::string hOther = std::to_string(ScreenHeight() + 1);
  const float halfScreen = static_cast<float>(std::min(ScreenHeight() / 2, 400));
  struct Case {
    const char* label;
    std::string text;
    std::function<void(const AE&)> check;
  };
  const Case cases[] = {
      {"empty element", "<ae/>",
       [&](const AE& s) {
         EXPECT_EQ(s.vps, 400.0f);
         EXPECT_EQ(s.mode, 0);
         EXPECT_FALSE(s.prefersimplevideo);
         EXPECT_EQ(s.trm, 2);
         EXPECT_EQ(s.playingmodifier, 1.0f);
         EXPECT_TRUE(s.bayShown);
         EXPECT_EQ(s.videoAspect, (FRACTION{16, 9}));
         EXPECT_EQ(s.vfps, 30);
         EXPECT_TRUE(s.partmode);
         EXPECT_EQ(s.trsheight, 50.0f);
         EXPECT_EQ(s.toolswidth, 32.0f);
         EXPECT_EQ(s.panelRequest.right, 250.0f);
         EXPECT_EQ(s.cve, 1);
         EXPECT_EQ(s.law, 100.0f);
         EXPECT_EQ(s.raw, 150.0f);
         EXPECT_EQ(s.lastbaytype, 0);
         EXPECT_EQ(s.baycolumns, 2);
         EXPECT_EQ(s.bayvz, 1.0f);
         EXPECT_EQ(s.lstm, 1);
         EXPECT_EQ(s.sqm, 0);
         EXPECT_EQ(s.vbgc.a, 0.0f);
         EXPECT_EQ(s.selection.start, 0);
         EXPECT_EQ(s.selection.length, -1);
         EXPECT_TRUE(s.timelines.empty());
         EXPECT_TRUE(s.states.empty());
         EXPECT_FALSE(s.director);
         EXPECT_EQ(s.mixers3.size(), 1u) << "a scene always has a mixer console";
       }},
      {"vps on the same screen", "<ae vps=\"321\" lastvs_w=\"" + w + "\" lastvs_h=\"" + h + "\"/>",
       [](const AE& s) { EXPECT_EQ(s.vps, 321.0f); }},
      {"vps on another screen width", "<ae vps=\"321\" lastvs_w=\"" + wOther + "\" lastvs_h=\"" + h + "\"/>",
       [&](const AE& s) { EXPECT_EQ(s.vps, halfScreen); }},
      {"vps on another screen height", "<ae vps=\"321\" lastvs_w=\"" + w + "\" lastvs_h=\"" + hOther + "\"/>",
       [&](const AE& s) { EXPECT_EQ(s.vps, halfScreen); }},
      {"bayvz too small, baycolumns 0", "<ae bayvz=\"0.05\" baycolumns=\"0\"/>",
       [](const AE& s) {
         EXPECT_EQ(s.bayvz, 1.0f);
         EXPECT_EQ(s.baycolumns, 2);
       }},
      {"bayvz 50", "<ae bayvz=\"50.0\" baycolumns=\"-3\"/>",
       [](const AE& s) {
         EXPECT_EQ(s.bayvz, 1.0f);
         EXPECT_EQ(s.baycolumns, 2);
       }},
      {"bayvz in range", "<ae bayvz=\"49.5\" baycolumns=\"5\"/>",
       [](const AE& s) {
         EXPECT_EQ(s.bayvz, 49.5f);
         EXPECT_EQ(s.baycolumns, 5);
       }},
      {"bayvz NaN", "<ae bayvz=\"nan\"/>", [](const AE& s) { EXPECT_EQ(s.bayvz, 1.0f); }},
      {"toolswidth is always 32", "<ae toolswidth=\"99\"/>", [](const AE& s) { EXPECT_EQ(s.toolswidth, 32.0f); }},
      {"hidebay 1 hides", "<ae hidebay=\"1\"/>", [](const AE& s) { EXPECT_FALSE(s.bayShown); }},
      {"hidebay 2 leaves the bay", "<ae hidebay=\"2\"/>", [](const AE& s) { EXPECT_TRUE(s.bayShown); }},
      {"playing modifier near 1 not applied", "<ae playingmodifier=\"1.0005\"/>",
       [](const AE& s) { EXPECT_EQ(s.playingmodifier, 1.0f); }},
      {"playing modifier clamped", "<ae playingmodifier=\"5\"/>",
       [](const AE& s) { EXPECT_EQ(s.playingmodifier, 2.0f); }},
      {"mode out of range", "<ae mode=\"9\"/>", [](const AE& s) { EXPECT_EQ(s.mode, 0); }},
      {"mode sets the views' preview mode before they are read",
       "<ae mode=\"1\"><timelines><timeline vpm=\"2\"/><x/></timelines></ae>",
       [](const AE& s) {
         ASSERT_EQ(s.timelines.size(), 2u) << "children of any name";
         EXPECT_EQ(s.mode, 1);
         EXPECT_EQ(s.timelines[0]->vpm, 2);
         EXPECT_EQ(s.timelines[1]->vpm, 0) << "a missing vpm reads as 0";
       }},
      {"panel width", "<ae panelright=\"280\"/>",
       [](const AE& s) {
         EXPECT_EQ(s.panelRequest.right, 280.0f);
         EXPECT_EQ(s.panelRect.right, 0.0f);
       }},
      {"background colour", "<ae><vbgc r=\"0.5\" g=\"0.25\" b=\"1\" a=\"0.75\"/></ae>",
       [](const AE& s) {
         EXPECT_EQ(s.vbgc.r, 0.5f);
         EXPECT_EQ(s.vbgc.a, 0.75f);
       }},
      {"markers are sorted by position",
       "<ae><markers><m t=\"b\"><pos m=\"9\"/></m><m t=\"a\"><pos m=\"2\" n=\"1\" d=\"2\"/></m>"
       "<m t=\"c\"><pos m=\"2\" n=\"1\" d=\"4\"/></m></markers></ae>",
       [](const AE& s) {
         ASSERT_EQ(s.markers.size(), 3u);
         EXPECT_EQ(s.markers[0]->t, L"c");
         EXPECT_EQ(s.markers[1]->t, L"a");
         EXPECT_EQ(s.markers[2]->t, L"b");
       }},
      {"aux buses (any child name) and streaming servers",
       "<ae><aux><a n=\"One\" nch=\"3\"/><bus n=\"Two\"/></aux><streamingservers><s p=\"9\" tls=\"1\"/>"
       "</streamingservers></ae>",
       [](const AE& s) {
         ASSERT_EQ(s.aux.size(), 2u);
         EXPECT_EQ(s.aux[0]->name, L"One");
         EXPECT_EQ(s.aux[0]->channels, 3u);
         EXPECT_EQ(s.aux[1]->name, L"Two");
         EXPECT_EQ(s.aux[1]->channels, 1u);
         EXPECT_EQ(s.aux[0]->owner, W::GetMain(false).get());
         EXPECT_NE(s.aux[0]->owner, nullptr);
         ASSERT_EQ(s.streamingservers.size(), 1u);
         EXPECT_EQ(s.streamingservers[0].p, 9);
       }},
      {"no states child, no director", "<ae><states/><directoroptions value=\"2\"/></ae>",
       [](const AE& s) {
         EXPECT_TRUE(s.states.empty());
         ASSERT_TRUE(s.director);
         EXPECT_EQ(s.director->value, 2);
       }},
      {"a state with a time beyond the calendar", "<ae><states><e state_name=\"x\" state_when=\"18446744073709551615\"/></states></ae>",
       [](const AE& s) {
         ASSERT_EQ(s.states.size(), 1u);
         EXPECT_EQ(s.states[0]->state_name, L"x");
         EXPECT_EQ(s.states[0]->state_when.wYear, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto element = Parse(c.text);
    const std::string before = element->ToString();
    auto scene = std::make_shared<AE>();
    scene->owner = window.get();
    scene->LoadXml(scene.get(), kFolder, *element);
    c.check(*scene);
    EXPECT_EQ(element->ToString(), before) << "the element is not changed";
  }
}

TEST(SceneXml, MissingMasterMixerResetsTheMasterStrips) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  for (auto& strip : scene->masterStrips) {
    strip.fader = 0.25f;
    strip.gain = 3.0f;
  }
  XMLElement element("<ae><mastermixer><m1 gain=\"-6\"/></mastermixer></ae>");
  scene->LoadXml(scene.get(), kFolder, element);
  EXPECT_EQ(scene->masterStrips[0].fader, 1.0f);
  EXPECT_EQ(scene->masterStrips[0].gain, 0.0f);
  EXPECT_EQ(scene->masterStrips[1].fader, 1.0f);
  EXPECT_EQ(scene->masterStrips[1].gain, -6.0f);
  EXPECT_TRUE(scene->masterStrips[0].effects.empty());
}

TEST(SceneXml, PassesAfterTheTracks) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  RegisterWindowWith(scene);
  // Tracks the scene already holds take part in the passes like the ones read.
  const auto early = AddTrackTo(scene);
  const auto late = AddTrackTo(scene);
  const auto part = AddPartAt(early, 0);
  const auto shared = std::make_shared<EFFX>();
  shared->sharedAudio = 7;
  const auto duplicate = std::make_shared<EFFX>();
  duplicate->sharedAudio = 7;
  const auto own = std::make_shared<EFFX>();
  own->sharedAudio = 0;
  early->effects = {shared};
  late->effects = {duplicate, own};

  const GUID lyric = NewGuid();
  const GUID target = NewGuid();
  const GUID automation = NewGuid();
  const GUID master = NewGuid();
  const GUID selfLinked = NewGuid();
  const GUID missingPart = NewGuid();
  const std::string text =
      "<ae><tracks>"
      "<e g=\"" + Guid(lyric) + "\" subt=\"" + Guid(NewGuid()) + "\"/>"
      "<e g=\"" + Guid(target) + "\" subt=\"" + Guid(lyric) + "\"/>"
      "<e g=\"" + Guid(automation) + "\" mat=\"" + Guid(master) + "\"/>"
      "<e g=\"" + Guid(master) + "\" mat=\"" + Guid(automation) + "\"/>"
      "<e g=\"" + Guid(selfLinked) + "\" mat=\"" + Guid(selfLinked) + "\"/>"
      "</tracks><groups>"
      "<e>" + Guid(part->g) + " " + Guid(missingPart) + " </e>"
      "<e>" + Guid(missingPart) + " </e>"
      "<e>not-a-guid {0} " + Guid(part->g) + "</e>"
      "</groups></ae>";
  XMLElement element(text.c_str());
  scene->LoadXml(scene.get(), kFolder, element);
  ASSERT_EQ(scene->tracks.size(), 7u);
  const auto& lyricTrack = scene->tracks[2];
  const auto& targetTrack = scene->tracks[3];
  const auto& automationTrack = scene->tracks[4];
  const auto& masterTrack = scene->tracks[5];
  const auto& selfTrack = scene->tracks[6];

  EXPECT_FALSE(lyricTrack->subt) << "subt naming no track";
  EXPECT_EQ(targetTrack->subt, lyricTrack);
  EXPECT_EQ(automationTrack->mat, masterTrack);
  EXPECT_FALSE(masterTrack->mat) << "would make the two tracks hold each other";
  EXPECT_FALSE(selfTrack->mat) << "a track does not hold itself";

  EXPECT_EQ(late->effects[0], shared) << "the earlier track's object";
  EXPECT_EQ(late->effects[1], own);
  EXPECT_EQ(early->effects[0], shared);

  ASSERT_EQ(scene->groups.size(), 2u) << "a group without parts is dropped";
  EXPECT_EQ(scene->groups[0], (std::vector<std::shared_ptr<PART>>{part}));
  EXPECT_EQ(scene->groups[1], (std::vector<std::shared_ptr<PART>>{part}));
  EXPECT_EQ(part->GetTrack(false), early) << "owner links";
  EXPECT_EQ(early->ownerScene.lock(), scene) << "owners relinked";

  // A group is written as GUIDs each followed by a blank.
  XMLElement written("ae");
  scene->SaveXml(written);
  EXPECT_EQ(written.FindElement("groups")->GetChildren()[0]->GetContent(), Guid(part->g) + " ");
}

TEST(SceneXml, SpeedTracksAndMasterStripEffectsAreMadeAgain) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  RegisterWindowWith(scene);
  const GUID known = NewGuid();
  scene->effectProviders.push_back(
      [known](AE*, XMLElement& element, uint32_t, HWND) -> std::shared_ptr<EFFX> {
        const auto clsid = element.GetVariable("clsid");
        if (!clsid || clsid->GetValue() != Guid(known)) return nullptr;
        return std::make_shared<EFFX>();
      });
  const GUID a = NewGuid();
  const GUID b = NewGuid();
  const std::string text =
      "<ae><mastermixer><m0><effects><e clsid=\"" + Guid(known) + "\"/><e clsid=\"" +
      Guid(NewGuid()) + "\"/></effects></m0></mastermixer><tracks>"
      "<e g=\"" + Guid(a) + "\"><speedtracks><st g=\"" + Guid(b) + "\"/><st g=\"" + Guid(a) +
      "\"/><st g=\"" + Guid(NewGuid()) + "\"/></speedtracks></e>"
      "<e g=\"" + Guid(b) + "\"><speedtracks><st g=\"" + Guid(a) + "\"/></speedtracks></e>"
      "<e g=\"" + Guid(NewGuid()) + "\"/>"
      "</tracks></ae>";
  XMLElement element(text.c_str());
  scene->LoadXml(scene.get(), kFolder, element);
  ASSERT_EQ(scene->tracks.size(), 3u);
  const auto speedTracks = [](const TRACK& track) {
    const auto info = std::any_cast<std::shared_ptr<SPEEDTRACKINFO>>(&track.speedTrack);
    return info && *info ? (*info)->tracks : std::vector<std::shared_ptr<TRACK>>{};
  };
  EXPECT_EQ(speedTracks(*scene->tracks[0]), std::vector<std::shared_ptr<TRACK>>{scene->tracks[1]})
      << "itself and a missing track are not listed";
  EXPECT_TRUE(speedTracks(*scene->tracks[1]).empty()) << "would make the lists hold each other";
  EXPECT_FALSE(scene->tracks[2]->speedTrack.has_value());
  EXPECT_EQ(scene->masterStrips[0].effects.size(), 1u) << "the unknown effect is dropped";

  XMLElement written("ae");
  scene->SaveXml(written);
  const auto tracks = written.FindElement("tracks")->GetChildren();
  ASSERT_TRUE(tracks[0]->FindElement("speedtracks"));
  EXPECT_EQ(tracks[0]->FindElement("speedtracks")->GetChildrenNum(), 1u);
  EXPECT_FALSE(tracks[1]->FindElement("speedtracks"));
}

TEST(SceneXml, BusesAreWrittenAsAAndTheirEffectsAreMadeAgain) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  const auto window = RegisterWindowWith(scene);
  const GUID known = NewGuid();
  scene->effectProviders.push_back(
      [known](AE*, XMLElement& element, uint32_t, HWND) -> std::shared_ptr<EFFX> {
        const auto clsid = element.GetVariable("clsid");
        if (!clsid || clsid->GetValue() != Guid(known)) return nullptr;
        return std::make_shared<EFFX>();
      });
  for (const wchar_t* name : {L"Hall", L"Plate"}) {
    auto bus = MakeAux(2);
    bus->name = name;
    scene->aux.push_back(bus);
  }
  auto effect = std::make_shared<EFFX>();
  effect->clsid = known;
  scene->aux[1]->effects = {effect, std::make_shared<EFFX>()};
  scene->aux[1]->strip.effects = {effect};
  XMLElement written("ae");
  scene->SaveXml(written);
  const auto list = written.FindElement("aux");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->GetChildrenNum(), 2u);
  for (const auto& child : list->GetChildren()) EXPECT_EQ(child->GetElementName(), "a");

  auto read = std::make_shared<AE>();
  read->owner = window.get();
  read->effectProviders = scene->effectProviders;
  read->LoadXml(read.get(), kFolder, written);
  ASSERT_EQ(read->aux.size(), 2u);
  EXPECT_EQ(read->aux[0]->name, L"Hall");
  EXPECT_TRUE(IsEqualGUID(read->aux[1]->g, scene->aux[1]->g));
  EXPECT_EQ(read->aux[1]->channels, 2u);
  // The effect the scene knows is made again; the one it does not know is dropped.
  ASSERT_EQ(read->aux[1]->effects.size(), 1u);
  EXPECT_TRUE(IsEqualGUID(read->aux[1]->effects[0]->clsid, known));
  ASSERT_EQ(read->aux[1]->strip.effects.size(), 1u);
  EXPECT_EQ(read->aux[0]->owner, W::GetMain(false).get());
}

TEST(SceneXml, BaysGoToTheApplicationObject) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  const auto window = RegisterWindowWith(scene);
  const size_t before = window->bays->size();
  XMLElement element("<ae><bays><bay><p n=\"One\"/><p n=\"Two\"/></bay><b/></bays></ae>");
  scene->LoadXml(scene.get(), kFolder, element);
  ASSERT_EQ(window->bays->size(), before + 2);
  const auto& bay = (*window->bays)[before];
  EXPECT_TRUE(bay->label.empty());
  ASSERT_EQ(bay->parts.size(), 2u);
  EXPECT_EQ(bay->parts[0]->name, L"One");
  EXPECT_EQ(bay->parts[1]->name, L"Two");
  EXPECT_TRUE((*window->bays)[before + 1]->parts.empty());
  EXPECT_TRUE(scene->tracks.empty()) << "bay parts stay off the timeline";
  XMLElement written("ae");
  scene->SaveXml(written);
  EXPECT_FALSE(written.FindElement("bays")) << "the scene writes no bays";
}

TEST(SceneXml, LinksAreReadAgainstTheRoutingDevicesAndNotPruned) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  const auto window = RegisterWindowWith(scene);
  window->audioDevice.outputChannels = 2;
  window->BuildRoutingDevices();
  const auto device = window->routingDevices[0];
  window->routingDevices.clear();  // the reader rebuilds them
  GUID missingPort = device->g;
  missingPort.Data3 = 77;
  const GUID track = NewGuid();
  const std::string text =
      "<ae><tracks><e g=\"" + Guid(track) + "\"/></tracks><links>"
      "<l wet=\"1\"><from t=\"" + Guid(track) + "\"/><to dg=\"" + Guid(device->g) + "\" pg=\"" +
      Guid(device->ports[1]->g) + "\" ci=\"1\"/></l>"
      "<l><from t=\"" + Guid(track) + "\"/><to dg=\"" + Guid(device->g) + "\" pg=\"" +
      Guid(missingPort) + "\"/></l>"
      "</links></ae>";
  XMLElement element(text.c_str());
  scene->LoadXml(scene.get(), kFolder, element);
  scene->ReadLinks([&](const std::vector<LINK>& links) {
    ASSERT_EQ(links.size(), 2u) << "not pruned while reading";
    EXPECT_EQ(links[0].from.track, scene->tracks[0]);
    ASSERT_TRUE(links[0].to.port);
    EXPECT_TRUE(IsEqualGUID(links[0].to.port->g, device->ports[1]->g));
    EXPECT_TRUE(links[1].to.device);
    EXPECT_FALSE(links[1].to.port) << "a port that is gone";
  });
  EXPECT_EQ(scene->PruneLinks(), 1u);
}

TEST(SceneXml, HostileInputReadsAsDefaults) {
  ModelStateGuard guard;
  const auto window = RegisterWindowWith(std::make_shared<AE>());
  std::string deep;
  for (int i = 0; i < 900; ++i) deep += "<x a=\"1\">";
  for (int i = 0; i < 900; ++i) deep += "</x>";
  const std::string texts[] = {
      "<ae vps=\"many\" mode=\"x\" varw=\"?\" varh=\"\" vfps=\"-\" bayvz=\"z\" baycolumns=\"q\" "
      "playingmodifier=\"inf\" partmode=\"no\" name=\"\xff\xfe\"/>",
      "<ae><timelines>" + deep + "</timelines><tracks>" + deep + "</tracks><markers>" + deep +
          "</markers><links>" + deep + "</links><states>" + deep + "</states><aux>" + deep +
          "</aux><groups>" + deep + "</groups><mixers3>" + deep + "</mixers3><unknown>" + deep +
          "</unknown></ae>",
      "<ae><selection f=\"-\" l=\"x\"/><vbgc r=\"x\"/><mastermixer><m0 fader=\"x\"/></mastermixer>"
      "<links><l g=\"{bad}\" wet=\"nan\" mul=\"-1\"><from dg=\"zz\" pg=\"{}\" t=\"1\" ci=\"x\"/></l></links>"
      "<groups><e>{{{ }}} \x01\x02</e></groups></ae>",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    auto scene = std::make_shared<AE>();
    scene->owner = window.get();
    XMLElement element(text.c_str());
    scene->LoadXml(scene.get(), kFolder, element);
    EXPECT_EQ(scene->mode, 0);
    EXPECT_EQ(scene->vfps, 30);
    EXPECT_EQ(scene->bayvz, 1.0f);
    EXPECT_EQ(scene->baycolumns, 2);
    EXPECT_TRUE(scene->groups.empty());
    EXPECT_EQ(scene->masterStrips[0].fader, 1.0f);
    EXPECT_TRUE(std::isfinite(scene->playingmodifier));
    scene->ReadLinks([](const std::vector<LINK>& links) {
      for (const LINK& link : links) {
        EXPECT_EQ(link.wet, 1.0f);
        EXPECT_EQ(link.mul, 1.0f);
        EXPECT_FALSE(link.from.device);
        EXPECT_FALSE(link.from.track);
      }
    });
    EXPECT_FALSE(Written(*scene).empty()) << "and can be written again";
  }
}
