// The track records' elements as a caller sees them: automation targets, layer blend records, DMX
// settings and speed tracks. Written text compared whole, write -> read -> write identical, the
// reader defaults for omitted attributes, and hostile input reading as defaults.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "TrackRecords.h"
#include "automation/AutomationTarget.h"
#include "model/AE.h"
#include "model/SceneTestSupport.h"
#include "model/TRACK.h"
#include "text/GuidText.h"
#include "xml3/XML.h"

namespace {

using XML3::XMLElement;

const GUID kGuidA = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
const GUID kGuidB = {0x76543210, 0xFEDC, 0xBA98, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}};
const char* const kTextA = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
const char* const kTextB = "{76543210-FEDC-BA98-1032-547698BADCFE}";

template <typename Record>
std::string Written(const Record& record, const char* name = "e") {
  XMLElement element(name);
  record.SaveXml(element);
  return element.ToString();
}

// The written text without the writer's line breaks and indentation.
std::string Lines(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != '\t') out += c;
  }
  return out;
}

bool SameGuid(const GUID& a, const GUID& b) { return IsEqualGUID(a, b) != 0; }

}  // namespace

// ---- Automation targets -------------------------------------------------------------------------

TEST(TrackRecordsXml, AutomationTargetWritesEveryValueInOrderAndRevOnlyWhenSet) {
  AutomationTarget target;
  target.kind = 3;
  target.target = kGuidA;
  target.index = 7;
  target.parameter = kGuidB;
  target.parameterNumber = 12;
  target.unit = 2;
  target.parameterName = L"Cutoff \u00e9";
  EXPECT_EQ(Lines(Written(target, "a")),
            std::string("<a t=\"3\" i=\"7\" gi=\"-1\" c=\"") + kTextA + "\" c2=\"" + kTextB +
                "\" vp=\"12\" vu=\"2\" pr=\"Cutoff \xC3\xA9\"/>");
  target.invert = 1;
  const std::string withRev = Lines(Written(target, "a"));
  EXPECT_NE(withRev.find("pr=\"Cutoff \xC3\xA9\" rev=\"1\"/>"), std::string::npos) << withRev;

  XMLElement element(Written(target, "a").c_str());
  AutomationTarget back;
  back.LoadXml(element);
  EXPECT_EQ(Written(back, "a"), Written(target, "a"));
}

TEST(TrackRecordsXml, AutomationTargetReaderDefaultsAndHostileValues) {
  struct Case {
    const char* label;
    const char* text;
  } cases[] = {
      {"empty", "<a/>"},
      {"hostile", "<a t=\"x\" i=\"\" gi=\"minus\" c=\"{nope}\" c2=\"123\" vp=\"?\" vu=\"-\" "
                  "rev=\"no\"><junk q=\"1\"/></a>"},
  };
  for (const auto& c : cases) {
    XMLElement element(c.text);
    AutomationTarget target;
    target.kind = 9;
    target.secondIndex = 4;
    target.invert = 1;
    target.LoadXml(element);
    EXPECT_EQ(target.kind, 0) << c.label;
    EXPECT_EQ(target.index, 0) << c.label;
    EXPECT_EQ(target.secondIndex, -1) << c.label;
    EXPECT_TRUE(SameGuid(target.target, GUID{})) << c.label;
    EXPECT_TRUE(SameGuid(target.parameter, GUID{})) << c.label;
    EXPECT_EQ(target.parameterNumber, 0) << c.label;
    EXPECT_EQ(target.unit, 0) << c.label;
    EXPECT_TRUE(target.parameterName.empty()) << c.label;
    EXPECT_EQ(target.invert, 0) << c.label;
  }
}

TEST(TrackRecordsXml, AutomationTargetListAppendsOneChildPerTargetAndReadsAnyName) {
  std::vector<AutomationTarget> none;
  XMLElement empty("automation");
  EXPECT_FALSE(SaveAutomationTargets(none, empty));
  EXPECT_EQ(empty.GetChildrenNum(), 0u);

  std::vector<AutomationTarget> targets(2);
  targets[0].kind = 2;
  targets[0].target = kGuidA;
  targets[1].kind = 7;
  targets[1].index = 1;
  XMLElement list("automation");
  EXPECT_TRUE(SaveAutomationTargets(targets, list));
  ASSERT_EQ(list.GetChildrenNum(), 2u);
  EXPECT_EQ(list.GetChildren()[0]->GetElementName(), "a");

  XMLElement mixed("<automation><a t=\"2\"/><other t=\"7\" i=\"1\"/></automation>");
  std::vector<AutomationTarget> read(1);
  read[0].kind = 99;
  LoadAutomationTargets(read, mixed);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].kind, 99);
  EXPECT_EQ(read[1].kind, 2);
  EXPECT_EQ(read[2].kind, 7);
  EXPECT_EQ(read[2].index, 1);
}

// ---- Layer blend records ------------------------------------------------------------------------

TEST(TrackRecordsXml, LayerBlendWritesOnlyWhatDiffersFromDefaultsInItsOrder) {
  struct Case {
    const char* label;
    void (*set)(LayerBlend&);
    const char* expected;
    // "%f" keeps six decimals: a difference below that is written but cannot read back.
    bool readsBackWhole = true;
  } cases[] = {
      {"plain", [](LayerBlend&) {},
       "<bld scx=\"0.500000\" scy=\"0.500000\" r=\"0.000000\" rx=\"0.500000\" ry=\"0.500000\"/>"},
      {"mask only", [](LayerBlend& b) { b.nextLayerMask = 1; },
       "<bld nlbb=\"1\" scx=\"0.500000\" scy=\"0.500000\" r=\"0.000000\" rx=\"0.500000\" "
       "ry=\"0.500000\"/>"},
      {"x within 0.001 not written", [](LayerBlend& b) { b.x = 0.0005f; },
       "<bld scx=\"0.500000\" scy=\"0.500000\" r=\"0.000000\" rx=\"0.500000\" ry=\"0.500000\"/>"},
      {"width next float above 1 written",
       [](LayerBlend& b) { b.w = std::nextafter(1.0f, 2.0f); },
       "<bld w=\"1.000000\" scx=\"0.500000\" scy=\"0.500000\" r=\"0.000000\" rx=\"0.500000\" "
       "ry=\"0.500000\"/>",
       false},
      {"blend mode 0 written, -1 not", [](LayerBlend& b) { b.blendMode = 0; },
       "<bld b=\"0\" scx=\"0.500000\" scy=\"0.500000\" r=\"0.000000\" rx=\"0.500000\" "
       "ry=\"0.500000\"/>"},
      {"everything",
       [](LayerBlend& b) {
         b.blendMode = 4;
         b.backgroundOption = 2;
         b.x = 0.25f;
         b.y = -0.5f;
         b.w = 0.5f;
         b.h = 0.75f;
         b.scx = -1.0f;
         b.scy = 0.3f;
         b.rotation = 45.0f;
         b.rotationX = 0.1f;
         b.rotationY = 0.9f;
         b.opacity = 0.4f;
         b.track = kGuidA;
         b.nextLayerMask = 3;
       },
       "<bld lyopt=\"2\" b=\"4\" x=\"0.250000\" y=\"-0.500000\" w=\"0.500000\" h=\"0.750000\" "
       "o=\"0.400000\" trk=\"{01234567-89AB-CDEF-0123-456789ABCDEF}\" nlbb=\"3\" scx=\"-1.000000\" "
       "scy=\"0.300000\" r=\"45.000000\" rx=\"0.100000\" ry=\"0.900000\"/>"},
  };
  for (const auto& c : cases) {
    LayerBlend blend;
    c.set(blend);
    const std::string text = Written(blend, "bld");
    EXPECT_EQ(Lines(text), c.expected) << c.label;
    if (!c.readsBackWhole) continue;
    XMLElement element(text.c_str());
    LayerBlend back;
    back.LoadXml(element);
    EXPECT_EQ(Written(back, "bld"), text) << c.label;
  }
}

TEST(TrackRecordsXml, LayerBlendReaderDefaults) {
  struct Case {
    const char* label;
    const char* text;
    float x, y, w, h, scx, scy;
  } cases[] = {
      {"empty: whole frame, reference 0.5", "<bld/>", 0, 0, 1, 1, 0.5f, 0.5f},
      {"nearly whole frame", "<bld x=\"0.0009\" w=\"1.0009\"/>", 0.0009f, 0, 1.0009f, 1, 0.5f,
       0.5f},
      {"moved rectangle: reference none", "<bld x=\"0.2\"/>", 0.2f, 0, 1, 1, -1.0f, -1.0f},
      {"smaller rectangle: reference none", "<bld h=\"0.5\"/>", 0, 0, 1, 0.5f, -1.0f, -1.0f},
      {"hostile values", "<bld b=\"x\" lyopt=\"?\" x=\"abc\" y=\"nan\" w=\"inf\" h=\"\" o=\"-\" "
                         "scx=\"q\" r=\"z\" rx=\"\" trk=\"{bad}\" nlbb=\"k\"><u/></bld>",
       0, 0, 1, 1, 0.5f, 0.5f},
  };
  for (const auto& c : cases) {
    XMLElement element(c.text);
    LayerBlend blend;
    blend.blendMode = 5;
    blend.backgroundOption = 1;
    blend.rotation = 9;
    blend.rotationX = 0;
    blend.opacity = 0.1f;
    blend.track = kGuidB;
    blend.nextLayerMask = 2;
    blend.LoadXml(element);
    EXPECT_EQ(blend.blendMode, -1) << c.label;
    EXPECT_EQ(blend.backgroundOption, 0) << c.label;
    EXPECT_FLOAT_EQ(blend.x, c.x) << c.label;
    EXPECT_FLOAT_EQ(blend.y, c.y) << c.label;
    EXPECT_FLOAT_EQ(blend.w, c.w) << c.label;
    EXPECT_FLOAT_EQ(blend.h, c.h) << c.label;
    EXPECT_FLOAT_EQ(blend.scx, c.scx) << c.label;
    EXPECT_FLOAT_EQ(blend.scy, c.scy) << c.label;
    EXPECT_FLOAT_EQ(blend.rotation, 0.0f) << c.label;
    EXPECT_FLOAT_EQ(blend.rotationX, 0.5f) << c.label;
    EXPECT_FLOAT_EQ(blend.rotationY, 0.5f) << c.label;
    EXPECT_FLOAT_EQ(blend.opacity, 1.0f) << c.label;
    EXPECT_TRUE(SameGuid(blend.track, GUID{})) << c.label;
    EXPECT_EQ(blend.nextLayerMask, 0) << c.label;
  }
}

TEST(TrackRecordsXml, LayerBlendSetBlendKeepsOpacityForNegativeAndDropsCache) {
  LayerBlend blend;
  blend.opacity = 0.7f;
  blend.cache = std::make_shared<int>(1);
  blend.cacheList.push_back(std::make_shared<int>(2));
  blend.SetBlend(3, -1.0f);
  EXPECT_EQ(blend.blendMode, 3);
  EXPECT_FLOAT_EQ(blend.opacity, 0.7f);
  EXPECT_EQ(blend.cache, nullptr);
  EXPECT_TRUE(blend.cacheList.empty());
  blend.SetBlend(-1, 0.0f);
  EXPECT_EQ(blend.blendMode, -1);
  EXPECT_FLOAT_EQ(blend.opacity, 0.0f);
}

// ---- DMX settings -------------------------------------------------------------------------------

TEST(TrackRecordsXml, DmxWritesUniverseAndChannelsOnTheTrackElement) {
  struct Case {
    const char* label;
    int32_t universe;
    std::vector<int32_t> channels;
    const char* expected;
  } cases[] = {
      {"nothing", 0, {}, "<e />"},
      {"universe only", 2, {}, "<e dmxu=\"2\"/>"},
      {"channels in list order", 0, {5, 1, 5},
       "<e><dmxrec_channels dmxchannel_5=\"5\" dmxchannel_1=\"1\"/></e>"},
      {"both", -3, {0, 512}, "<e dmxu=\"-3\"><dmxrec_channels dmxchannel_0=\"0\" "
                             "dmxchannel_512=\"512\"/></e>"},
  };
  for (const auto& c : cases) {
    TRACK_DMX_PARAMS dmx;
    dmx.universe = c.universe;
    dmx.channels = c.channels;
    const std::string text = Written(dmx);
    EXPECT_EQ(Lines(text), c.expected) << c.label;
    XMLElement element(text.c_str());
    TRACK_DMX_PARAMS back;
    back.LoadXml(element);
    EXPECT_EQ(Written(back), text) << c.label;
  }
}

TEST(TrackRecordsXml, DmxReaderTakesPrefixedAttributesInOrderWhateverTheirNumber) {
  struct Case {
    const char* label;
    const char* text;
    int32_t universe;
    std::vector<int32_t> channels;
  } cases[] = {
      {"empty", "<e/>", 0, {}},
      {"any case, number in name unused",
       "<e dmxu=\"4\"><dmxrec_channels dmxchannel_3=\"3\" DMXCHANNEL_9=\"12\"/></e>", 4, {3, 12}},
      {"other attributes skipped, bad values 0",
       "<e dmxu=\"u\"><dmxrec_channels dmxchan=\"1\" x=\"2\" dmxchannel_=\"z\" "
       "dmxChannel_7=\"7\"><junk dmxchannel_1=\"1\"/></dmxrec_channels></e>",
       0, {0, 7}},
  };
  for (const auto& c : cases) {
    XMLElement element(c.text);
    TRACK_DMX_PARAMS dmx;
    dmx.universe = 8;
    dmx.channels = {99};
    dmx.LoadXml(element);
    EXPECT_EQ(dmx.universe, c.universe) << c.label;
    EXPECT_EQ(dmx.channels, c.channels) << c.label;
  }
}

// ---- Speed tracks -------------------------------------------------------------------------------

TEST(TrackRecordsXml, SpeedTracksWriteOneEntryPerTrackAndReadAgainstTheScene) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  auto first = AddTrackTo(scene);
  auto second = AddTrackTo(scene);
  auto twin = AddTrackTo(scene);
  first->g = kGuidA;
  second->g = kGuidB;
  twin->g = kGuidB;

  SPEEDTRACKINFO none;
  EXPECT_EQ(Lines(Written(none)), "<e />");

  SPEEDTRACKINFO info;
  info.tracks = {second, nullptr, first};
  const std::string text = Written(info);
  EXPECT_EQ(Lines(text), std::string("<e><speedtracks><st g=\"") + kTextB + "\"/><st g=\"" +
                             kTextA + "\"/></speedtracks></e>");

  // A GUID held by two tracks gives both; the list is appended to.
  XMLElement element(text.c_str());
  SPEEDTRACKINFO back;
  back.tracks.push_back(first);
  back.LoadXml(scene.get(), element);
  EXPECT_EQ(back.tracks, (std::vector<std::shared_ptr<TRACK>>{first, second, twin, first}));
}

TEST(TrackRecordsXml, SpeedTracksReaderSkipsWhatMatchesNothing) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  auto track = AddTrackTo(scene);
  track->g = kGuidA;
  auto unnamed = AddTrackTo(scene);
  unnamed->g = GUID{};

  const std::string text = std::string("<e><speedtracks><x g=\"") + kTextB + "\"/><st g=\"{bad}\"/>" +
                           "<st/><any g=\"" + kTextA + "\"/></speedtracks></e>";
  XMLElement element(text.c_str());
  SPEEDTRACKINFO info;
  info.LoadXml(scene.get(), element);
  EXPECT_EQ(info.tracks, (std::vector<std::shared_ptr<TRACK>>{track}));

  SPEEDTRACKINFO noScene;
  noScene.LoadXml(nullptr, element);
  EXPECT_TRUE(noScene.tracks.empty());

  XMLElement bare("e");
  SPEEDTRACKINFO nothing;
  nothing.LoadXml(scene.get(), bare);
  EXPECT_TRUE(nothing.tracks.empty());
}
