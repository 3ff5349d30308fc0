// The marker element and the routing link element: what is written when, what a reader makes of
// missing, out-of-range and hostile values, and that a written element reads back to the same
// text.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/MARKER.h"
#include "model/SceneTestSupport.h"
#include "model/TRACK.h"
#include "text/GuidText.h"
#include "transitions/TRANSITION.h"
#include "xml3/XML.h"
#include "projectfiles/ElementTestSupport.h"

namespace {

using XML3::XMLElement;
using element_test::Attribute;
using element_test::ChildNames;
using element_test::AttributeNames;

GUID NewGuid() {
  GUID g{};
  CoCreateGuid(&g);
  return g;
}

std::string Guid(const GUID& g) { return GuidToXmlText(g); }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

std::shared_ptr<MARKER> ReadMarker(const std::string& text, AE* project = nullptr) {
  XMLElement element(text.c_str());
  auto marker = MakeMarker();
  marker->LoadXml(project, element);
  return marker;
}

std::string WrittenMarker(const MARKER& marker) {
  XMLElement element("m");
  marker.SaveXml(element);
  return element.ToString();
}

}  // namespace

// ---- Markers ----------------------------------------------------------------------------------

TEST(MarkerXml, PlainMarkerWritesOnlyWhatIsSet) {
  auto marker = MakeMarker();
  marker->pos.m = 12;
  marker->t = L"Chorus";
  XMLElement element("m");
  marker->SaveXml(element);
  EXPECT_EQ(AttributeNames(element), (std::vector<std::string>{"Tempo", "t", "NumGoLoops"}));
  EXPECT_EQ(ChildNames(element), (std::vector<std::string>{"pos", "beat", "textcolor", "gopos", "mc"}));
  EXPECT_EQ(Attribute(*element.FindElement("pos"), "m"), "12");
  EXPECT_EQ(Attribute(*element.FindElement("beat"), "n"), "0");
  EXPECT_EQ(Attribute(*element.FindElement("beat"), "d"), "1");
  EXPECT_EQ(Attribute(element, "Tempo"), "0");

  const auto read = ReadMarker(element.ToString());
  EXPECT_EQ(read->pos.m, 12u);
  EXPECT_EQ(read->t, L"Chorus");
  EXPECT_EQ(read->NumGoLoops, 1);
  EXPECT_EQ(WrittenMarker(*read), element.ToString());
}

TEST(MarkerXml, EveryStoredValueReadsBackToTheSameText) {
  auto marker = MakeMarker();
  marker->pos = PR::POSITION{5, 3, 8};
  marker->beat = FRACTION{6, 8};
  marker->Tempo = 140;
  marker->ToTempo = 160;
  marker->pim = FRACTION{1, 2};
  marker->t = L"Br\u00fccke";
  marker->GoValid = true;
  marker->gopos = PR::POSITION{1, 1, 4};
  marker->NumGoLoops = 3;
  marker->ToTempo2 = 7;
  marker->ToTempo2s = 96000;
  marker->ef2 = true;
  marker->guids = {NewGuid(), GUID{}, NewGuid()};
  marker->vtsv = 2;
  marker->vts = {NewGuid(), NewGuid()};
  marker->vtsbetw = {NewGuid(), NewGuid()};
  marker->trmode = 1;
  MarkerEffectSetting setting;
  setting.t = NewGuid();
  setting.e = NewGuid();
  setting.m = 1;
  const std::string x = "<e n=\"gain\"/>";
  setting.x.assign(x.begin(), x.end());
  marker->eff = {setting, MarkerEffectSetting{}};
  marker->colv = 1;
  marker->col = D2D1_COLOR_F{0.1f, 0.2f, 0.3f, 0.4f};
  marker->mc.color = D2D1_COLOR_F{1, 0, 0, 1};
  marker->textcolor.color = D2D1_COLOR_F{0, 1, 0, 1};
  marker->vstv = true;
  marker->vstg = NewGuid();
  marker->vstva = 12;
  marker->lstm = 2;
  marker->lom = 1;
  marker->loms = {MarkerLayerOrder{NewGuid(), 3}, MarkerLayerOrder{NewGuid(), -1}};
  marker->lock = 1;

  const std::string first = WrittenMarker(*marker);
  const auto read = ReadMarker(first);
  EXPECT_EQ(read->pos.n, 3);
  EXPECT_EQ(read->pos.d, 8);
  EXPECT_EQ(read->beat, (FRACTION{6, 8}));
  EXPECT_EQ(read->pim, (FRACTION{1, 2}));
  EXPECT_EQ(read->t, L"Br\u00fccke");
  EXPECT_EQ(read->NumGoLoops, 3);
  EXPECT_EQ(read->gopos.d, 4);
  EXPECT_EQ(read->ToTempo2s, 96000u);
  EXPECT_EQ(read->guids.size(), 2u) << "the all-zero GUID is not written";
  EXPECT_EQ(read->vts, marker->vts);
  EXPECT_EQ(read->vtsbetw, marker->vtsbetw);
  ASSERT_EQ(read->eff.size(), 2u);
  EXPECT_EQ(read->eff[0].x, setting.x);
  EXPECT_TRUE(read->eff[1].x.empty());
  EXPECT_EQ(read->col.b, 0.3f);
  EXPECT_EQ(read->mc.color.r, 1.0f);
  EXPECT_TRUE(read->vstv);
  EXPECT_EQ(read->vstva, 12);
  ASSERT_EQ(read->loms.size(), 2u);
  EXPECT_EQ(read->loms[1].w, -1);
  EXPECT_EQ(WrittenMarker(*read), first);
}

TEST(MarkerXml, ReaderRules) {
  const std::string a = Guid(NewGuid());
  const std::string b = Guid(NewGuid());
  const std::string zero = Guid(GUID{});
  struct Case {
    const char* label;
    std::string text;
    std::function<void(const MARKER&)> check;
  };
  const Case cases[] = {
      {"empty element", "<m/>",
       [](const MARKER& m) {
         EXPECT_EQ(m.pos.m, 0u);
         EXPECT_EQ(m.pos.d, 0) << "every position attribute defaults to 0";
         EXPECT_EQ(m.NumGoLoops, 1);
         EXPECT_EQ(m.Tempo, 0);
         EXPECT_TRUE(m.t.empty());
         EXPECT_FALSE(m.GoValid);
       }},
      {"jump marker", "<m GoValid=\"1\" NumGoLoops=\"3\"><gopos m=\"2\" n=\"1\" d=\"2\"/></m>",
       [](const MARKER& m) {
         EXPECT_TRUE(m.GoValid);
         EXPECT_EQ(m.NumGoLoops, 3);
         EXPECT_EQ(m.gopos.m, 2u);
       }},
      {"vtsbetw with an all-zero GUID", "<m vtsv=\"1\"><vts vtsbetw=\"" + a + "," + zero + "," + b + "\"/></m>",
       [&](const MARKER& m) {
         ASSERT_EQ(m.vtsbetw.size(), 2u);
         EXPECT_EQ(Guid(m.vtsbetw[1]), b);
       }},
      {"vts ignored without vtsv", "<m><vts vtsbetw=\"" + a + "\"><g>" + a + "</g></vts></m>",
       [](const MARKER& m) {
         EXPECT_TRUE(m.vts.empty());
         EXPECT_TRUE(m.vtsbetw.empty());
       }},
      {"vts read with vtsv, lower-case GUIDs", "<m vtsv=\"1\"><vts><g>" + Lower(a) + "</g><g>" + zero + "</g><x>junk</x></vts></m>",
       [&](const MARKER& m) {
         ASSERT_EQ(m.vts.size(), 1u);
         EXPECT_EQ(Guid(m.vts[0]), a);
       }},
      {"colour ignored without colv", "<m><col r=\"1\" g=\"1\" b=\"1\" a=\"1\"/></m>",
       [](const MARKER& m) {
         EXPECT_EQ(m.colv, 0);
         EXPECT_EQ(m.col.a, 0.0f);
       }},
      {"pim ignored without ToTempo", "<m><pim n=\"3\" d=\"4\"/></m>",
       [](const MARKER& m) { EXPECT_EQ(m.pim, (FRACTION{0, 1})); }},
      {"layer orders only with lom", "<m><loms><e g=\"" + a + "\" w=\"2\"/></loms></m>",
       [](const MARKER& m) { EXPECT_TRUE(m.loms.empty()); }},
      {"plug-in preset values only with vstv", "<m vstva=\"4\" vstg=\"" + a + "\"/>",
       [](const MARKER& m) {
         EXPECT_EQ(m.vstva, 0);
         EXPECT_FALSE(m.vstv);
       }},
      {"guids of any child name", "<m><guids><g>" + a + "</g><q>" + b + "</q><g>" + zero + "</g></guids></m>",
       [](const MARKER& m) { EXPECT_EQ(m.guids.size(), 2u); }},
      {"effect settings default", "<m><eff><e/><e m=\"x\" x=\"***\"/></eff></m>",
       [](const MARKER& m) {
         ASSERT_EQ(m.eff.size(), 2u);
         EXPECT_EQ(m.eff[1].m, 0);
         EXPECT_TRUE(m.eff[1].x.empty());
       }},
      {"transitions need a project", "<m><trsm n=\"trs_fade\"/></m>",
       [](const MARKER& m) { EXPECT_FALSE(m.trsm); }},
      {"hostile numbers", "<m Tempo=\"fast\" NumGoLoops=\"\" lock=\"-\"><pos m=\"x\" n=\"y\" d=\"z\"/></m>",
       [](const MARKER& m) {
         EXPECT_EQ(m.Tempo, 0);
         EXPECT_EQ(m.NumGoLoops, 1);
         EXPECT_EQ(m.pos.m, 0u);
         EXPECT_EQ(m.pos.d, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    XMLElement element(c.text.c_str());
    const std::string before = element.ToString();
    auto marker = MakeMarker();
    marker->LoadXml(nullptr, element);
    c.check(*marker);
    EXPECT_EQ(element.ToString(), before) << "the element is not changed";
  }
}

TEST(MarkerXml, TransitionsAreMadeByTheEffectFactory) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  RegisterWindowWith(scene);
  const auto marker = ReadMarker(
      "<m vtsv=\"1\"><trsm n=\"trs_fade\"/><vts><vtstrs n=\"mute\"/></vts></m>", scene.get());
  EXPECT_TRUE(marker->trsm) << "a transition";
  EXPECT_FALSE(marker->vtstrs) << "an effect that is not a transition is let go";
  const auto unknown = ReadMarker("<m><trsm n=\"no such effect\"/></m>", scene.get());
  EXPECT_FALSE(unknown->trsm);

  XMLElement element("m");
  marker->SaveXml(element);
  EXPECT_TRUE(element.FindElement("trsm"));
  EXPECT_TRUE(element.FindElement("vts")) << "written with a whole-marker transition";
}

// ---- Links ------------------------------------------------------------------------------------

namespace {

struct LinkFixture {
  ModelStateGuard guard;
  std::shared_ptr<AE> scene = std::make_shared<AE>();
  std::shared_ptr<W> window = RegisterWindowWith(scene);
  std::shared_ptr<TRACK> track = AddTrackTo(scene);
  std::shared_ptr<LINKDEVICE> device;

  LinkFixture() {
    window->audioDevice.inputChannels = 2;
    window->audioDevice.outputChannels = 2;
    window->BuildRoutingDevices();
    device = window->routingDevices[0];
  }

  LINK Read(const std::string& text) {
    XMLElement element(text.c_str());
    LINK link = MakeLink();
    link.LoadXml(scene.get(), element, scene->RoutingDevices());
    return link;
  }
};

}  // namespace

TEST(LinkXml, LevelsAreRepairedWhenRead) {
  LinkFixture f;
  struct Case {
    const char* text;
    float wet;
    float mul;
  };
  const Case cases[] = {
      {"<l wet=\"12.0\"/>", 1.0f, 1.0f},      {"<l wet=\"0\"/>", 1.0f, 1.0f},
      {"<l wet=\"9.9\"/>", 9.9f, 1.0f},       {"<l wet=\"0.5\" mul=\"0.5\"/>", 0.5f, 0.5f},
      {"<l mul=\"1.5\"/>", 1.0f, 1.0f},       {"<l mul=\"0.0005\"/>", 1.0f, 1.0f},
      {"<l wet=\"nan\" mul=\"x\"/>", 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const LINK link = f.Read(c.text);
    EXPECT_EQ(link.wet, c.wet);
    EXPECT_EQ(link.mul, c.mul);
  }
}

TEST(LinkXml, WriterForm) {
  LinkFixture f;
  LINK link = MakeLink();
  link.from.track = f.track;
  link.from.prepost = 1;
  link.to.device = f.device;
  link.to.port = f.device->ports[3];
  link.to.ci = 1;
  XMLElement element("l");
  link.SaveXml(element);
  EXPECT_EQ(AttributeNames(element), (std::vector<std::string>{"g", "wet"})) << "mul 1.0, sml 0";
  EXPECT_EQ(ChildNames(element), (std::vector<std::string>{"from", "to"}));
  EXPECT_EQ(Attribute(element, "g"), Guid(link.g));
  EXPECT_EQ(Attribute(element, "wet"), "1.000000");
  const auto to = element.FindElement("to");
  EXPECT_EQ(AttributeNames(*to), (std::vector<std::string>{"dg", "pg", "ci", "prepost"}));
  EXPECT_EQ(Attribute(*to, "pg"), Guid(f.device->ports[3]->g)) << "upper case, braces";
  EXPECT_EQ(AttributeNames(*element.FindElement("from")), (std::vector<std::string>{"t", "ci", "prepost"}));

  link.mul = 0.5f;
  link.sml = 2;
  XMLElement more("l");
  link.SaveXml(more);
  EXPECT_EQ(Attribute(more, "mul"), "0.500000");
  EXPECT_EQ(Attribute(more, "sml"), "2");

  const LINK read = f.Read(more.ToString());
  EXPECT_TRUE(IsEqualGUID(read.g, link.g));
  EXPECT_EQ(read.from.track, f.track);
  EXPECT_EQ(read.from.prepost, 1);
  EXPECT_EQ(read.to.device, f.device);
  EXPECT_EQ(read.to.port, f.device->ports[3]);
  EXPECT_EQ(read.to.ci, 1u);
  EXPECT_EQ(read.sml, 2);
  XMLElement again("l");
  read.SaveXml(again);
  EXPECT_EQ(again.ToString(), more.ToString());
}

TEST(LinkXml, EndPointsAreResolvedByGuid) {
  LinkFixture f;
  const std::string dg = Guid(f.device->g);
  const std::string pg = Guid(f.device->ports[1]->g);
  GUID gone = f.device->g;
  gone.Data3 = 99;
  struct Case {
    const char* label;
    std::string to;
    bool device, port, track;
  };
  const Case cases[] = {
      {"device and port", "dg=\"" + dg + "\" pg=\"" + pg + "\"", true, true, false},
      {"lower-case GUIDs", "dg=\"" + Lower(dg) + "\" pg=\"" + Lower(pg) + "\"", true, true, false},
      {"a port that is gone", "dg=\"" + dg + "\" pg=\"" + Guid(gone) + "\"", true, false, false},
      {"a device that is gone", "dg=\"" + Guid(NewGuid()) + "\" pg=\"" + pg + "\"", false, false, false},
      {"a port without a device", "pg=\"" + pg + "\"", false, false, false},
      {"a track", "t=\"" + Guid(f.track->g) + "\"", false, false, true},
      {"a track that is gone", "t=\"" + Guid(NewGuid()) + "\"", false, false, false},
      {"nothing", "", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string text = "<l><to " + c.to + " ci=\"3\" prepost=\"1\"/></l>";
    XMLElement element(text.c_str());
    const std::string before = element.ToString();
    LINK link = MakeLink();
    link.LoadXml(f.scene.get(), element, f.scene->RoutingDevices());
    EXPECT_EQ(static_cast<bool>(link.to.device), c.device);
    EXPECT_EQ(static_cast<bool>(link.to.port), c.port);
    EXPECT_EQ(static_cast<bool>(link.to.track), c.track);
    EXPECT_EQ(link.to.ci, 3u);
    EXPECT_EQ(link.to.prepost, 1);
    EXPECT_FALSE(link.from.device || link.from.port || link.from.track) << "a missing from is empty";
    EXPECT_EQ(element.ToString(), before) << "the element is not changed";
  }
}

TEST(LinkXml, LinksWhoseEndsAreGoneArePrunedAfterReading) {
  LinkFixture f;
  GUID gone = f.device->g;
  gone.Data3 = 99;
  const std::string dg = Guid(f.device->g);
  const std::string texts[] = {
      // Kept: track to a port that exists.
      "<l sml=\"1\"><from t=\"" + Guid(f.track->g) + "\"/><to dg=\"" + dg + "\" pg=\"" +
          Guid(f.device->ports[2]->g) + "\"/></l>",
      // Removed: the source port no longer exists.
      "<l sml=\"2\"><from dg=\"" + dg + "\" pg=\"" + Guid(gone) + "\"/><to t=\"" + Guid(f.track->g) + "\"/></l>",
      // Removed: both ends empty.
      "<l sml=\"3\"/>",
      // Kept: track to track.
      "<l sml=\"4\"><from t=\"" + Guid(f.track->g) + "\"/><to t=\"" + Guid(f.track->g) + "\"/></l>",
  };
  f.scene->ModifyLinks([&](std::vector<LINK>& links) {
    for (const std::string& text : texts) links.push_back(f.Read(text));
  });
  EXPECT_EQ(f.scene->PruneLinks(), 2u);
  std::vector<int32_t> kept;
  f.scene->ReadLinks([&](const std::vector<LINK>& links) {
    for (const LINK& link : links) kept.push_back(link.sml);
  });
  EXPECT_EQ(kept, (std::vector<int32_t>{1, 4}));
}

TEST(LinkXml, ChannelIndexesAboveTheLimitAreCapped) {
  LinkFixture f;
  struct Case {
    const char* ci;
    uint64_t read;
  } cases[] = {{"5", 5}, {"1023", 1023}, {"1024", 1023}, {"4294967296", 1023}, {"18446744073709551615", 1023}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ci);
    const LINK link = f.Read(std::string("<l><from ci=\"") + c.ci + "\"/><to ci=\"" + c.ci + "\"/></l>");
    EXPECT_EQ(link.from.ci, c.read);
    EXPECT_EQ(link.to.ci, c.read);
  }
}

TEST(LinkXml, AGuidThatDoesNotScanReadsAsNullAndNamesNothing) {
  LinkFixture f;
  // A track whose GUID is null must not be found through a GUID that failed to scan.
  AddTrackTo(f.scene)->g = GUID{};
  const std::string bad = "{not-a-guid}";
  const LINK link = f.Read("<l g=\"" + bad + "\"><from t=\"" + bad + "\"/><to dg=\"" + bad + "\" pg=\"" +
                           Guid(f.device->ports[0]->g) + "\"/></l>");
  EXPECT_TRUE(IsEqualGUID(link.g, GUID{}));
  EXPECT_FALSE(link.from.track);
  EXPECT_FALSE(link.to.device);
  EXPECT_FALSE(link.to.port);
}
