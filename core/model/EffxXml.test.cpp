// The effect's own members in its XML element: what is written when, and what reading restores.
#include <gtest/gtest.h>

#include <objbase.h>

#include <functional>
#include <string>

#include "model/EFFX.h"
#include "videngine/BITMAPMASK.h"
#include "xml3/XML3.h"

namespace {

constexpr GUID kGuidA = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
constexpr GUID kGuidB = {0xFEDCBA98, 0x7654, 0x3210, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
constexpr GUID kGuidC = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

bool Has(const XML3::XMLElement& e, const char* name) { return e.GetVariable(name) != nullptr; }
std::string Value(const XML3::XMLElement& e, const char* name) {
  auto v = e.GetVariable(name);
  return v ? v->GetValue() : std::string("<missing>");
}

}  // namespace

TEST(EffxXml, DefaultEffectWritesOnlyItsIdentityAndAnEmptyGeometryMask) {
  EFFX e;
  XML3::XMLElement element;
  e.SaveXml(element);
  ASSERT_EQ(element.GetVariableNum(), 1u);
  EXPECT_EQ(element.GetVariables()[0]->GetName(), "clsid");
  ASSERT_EQ(element.GetChildrenNum(), 1u);
  EXPECT_EQ(element.GetChildren()[0]->GetElementName(), "gmask");
  EXPECT_EQ(element.GetChildren()[0]->GetVariableNum(), 0u);
}

TEST(EffxXml, GuidsAreWrittenInRegistryForm) {
  EFFX e;
  e.clsid = kGuidA;
  XML3::XMLElement element;
  e.SaveXml(element);
  EXPECT_EQ(Value(element, "clsid"), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
}

TEST(EffxXml, OpacityIsWrittenOnlyWhenItDiffersFromOne) {
  const std::pair<float, bool> cases[] = {{1.0f, false}, {0.9995f, false}, {1.0009f, false},
                                          {0.998f, true},  {0.5f, true},     {1.5f, true}};
  for (const auto& [opacity, written] : cases) {
    EFFX e;
    e.opacity = opacity;
    XML3::XMLElement element;
    e.SaveXml(element);
    EXPECT_EQ(Has(element, "opacity"), written) << opacity;
  }
}

namespace {

// An effect with every member that the element carries away from its default.
void MakeRich(EFFX& e) {
  e.opacity = 0.998f;
  e.applyWhileRecording = 1;
  e.bypass = 1;
  e.adjustment = 2;
  e.automationActive = 1;
  e.invisibility = 1;
  e.curveTimes.points = {{200, 0.5f}, {100, 0.25f}, {100, 0.75f}};
  e.channelMask = 1;
  e.channelMix = std::make_shared<EFFX::ChannelMaskRanges>();
  e.channelMix->values[0] = 0.25f;
  e.reuse = 3;
  e.range = BYTERANGE(100, 400);
  e.portMap.manual = 1;
  e.portMap.entries = {{0, 1, 1, nullptr}, {2, 3, 0, nullptr}};
  e.clsid = kGuidA;
  e.ghost = kGuidB;
  e.trackingMask = kGuidC;
  e.trackingMaskIndex = 4;
  e.trackingMaskRect = {0.5f, 0.25f, 10.0f, 20.0f};
  e.unstackGuid = kGuidB;
  e.sharedAudio = 77;
  e.unstackGuids = {kGuidA, kGuidC};
  e.groups = {kGuidC};
  e.geometryMask.element = std::make_shared<XML3::XMLElement>(R"(<g k="1"><path d="M 0 0 L 1 1"/></g>)");
  auto mask = std::make_shared<COMP>();
  mask->dry = 0.5f;
  mask->declip = 1;
  e.frequencyMask = mask;
}

}  // namespace

TEST(EffxXml, EveryKeptMemberIsReadBack) {
  EFFX source;
  MakeRich(source);
  // Values of its own where the rich effect's would not show that they were read back.
  source.opacity = 0.5f;
  source.channelMask = 5;
  source.channelMix->values[17] = 0.75f;
  source.sharedAudio = 123456789012345ull;
  source.groups = {kGuidC, kGuidB, kGuidA};
  const auto mask = source.frequencyMask.load();

  XML3::XMLElement element;
  source.SaveXml(element);
  EFFX target;
  target.LoadXml(element);

  EXPECT_FLOAT_EQ(target.opacity, 0.5f);
  EXPECT_EQ(target.applyWhileRecording, 1);
  EXPECT_EQ(target.bypass, 1);
  EXPECT_EQ(target.adjustment, 2);
  EXPECT_EQ(target.automationActive, 1);
  EXPECT_EQ(target.invisibility, 1);
  EXPECT_EQ(target.channelMask, 5);
  ASSERT_TRUE(target.channelMix);
  EXPECT_EQ(target.channelMix->values, source.channelMix->values);
  EXPECT_EQ(target.reuse, 3);
  EXPECT_EQ(target.range.start, 100);
  EXPECT_EQ(target.range.length, 400);
  EXPECT_EQ(target.portMap.manual, 1u);
  ASSERT_EQ(target.portMap.entries.size(), 2u);
  EXPECT_EQ(target.portMap.entries[1].port, 2);
  EXPECT_EQ(target.portMap.entries[1].channel, 3);
  EXPECT_EQ(target.portMap.entries[1].connected, 0u);
  EXPECT_TRUE(IsEqualGUID(target.clsid, kGuidA));
  EXPECT_TRUE(IsEqualGUID(target.ghost, kGuidB));
  EXPECT_TRUE(IsEqualGUID(target.trackingMask, kGuidC));
  EXPECT_EQ(target.trackingMaskIndex, 4);
  EXPECT_FLOAT_EQ(target.trackingMaskRect.w, 10.0f);
  EXPECT_FLOAT_EQ(target.trackingMaskRect.h, 20.0f);
  EXPECT_TRUE(IsEqualGUID(target.unstackGuid, kGuidB));
  EXPECT_EQ(target.sharedAudio, 123456789012345ull);
  EXPECT_EQ(target.unstackGuids, source.unstackGuids);
  EXPECT_EQ(target.groups, source.groups);
  const auto loadedMask = target.frequencyMask.load();
  ASSERT_TRUE(loadedMask);
  EXPECT_NE(loadedMask, mask);
  EXPECT_FLOAT_EQ(loadedMask->dry, 0.5f);
  EXPECT_EQ(loadedMask->declip, 1);

  // And written again, the element is the same text.
  XML3::XMLElement again;
  target.SaveXml(again);
  EXPECT_EQ(again.ToString(), element.ToString());
}

TEST(EffxXml, ReadingAnEmptyElementGivesTheDefaultsAndKeepsWhatItMayKeep) {
  EFFX e;
  e.opacity = 0.3f;
  e.bypass = 1;
  e.range = BYTERANGE(5, 6);
  e.reuse = 7;
  e.portMap.entries.resize(2);
  e.trackingMask = kGuidA;
  e.unstackGuids = {kGuidA};
  e.channelMix = std::make_shared<EFFX::ChannelMaskRanges>();
  e.frequencyMask = std::make_shared<COMP>();
  const GUID id = e.clsid;
  XML3::XMLElement empty;
  e.LoadXml(empty);
  EXPECT_FLOAT_EQ(e.opacity, 1.0f);
  EXPECT_EQ(e.bypass, 0);
  EXPECT_EQ(e.range.start, 0);
  EXPECT_EQ(e.range.length, -1);
  EXPECT_TRUE(e.portMap.entries.empty());
  EXPECT_TRUE(IsEqualGUID(e.trackingMask, GUID{}));
  EXPECT_TRUE(e.unstackGuids.empty());
  // Kept: a reuse count, identity, channel mask ranges and frequency mask the element does not replace.
  EXPECT_EQ(e.reuse, 7);
  EXPECT_TRUE(IsEqualGUID(e.clsid, id));
  EXPECT_TRUE(e.channelMix);
  EXPECT_TRUE(e.frequencyMask.load());
}

TEST(EffxXml, ReadingRules) {
  struct Case {
    const char* label;
    const char* xml;
    std::function<void(const EFFX&)> check;
  };
  const Case cases[] = {
      {"bypass non-zero becomes 1", R"(<e bypass="7"/>)", [](const EFFX& e) { EXPECT_EQ(e.bypass, 1); }},
      {"reuse zero is not taken", R"(<e reuse="0"/>)", [](const EFFX& e) { EXPECT_EQ(e.reuse, 9); }},
      {"reuse negative is not taken", R"(<e reuse="-4"/>)", [](const EFFX& e) { EXPECT_EQ(e.reuse, 9); }},
      {"reuse positive is taken", R"(<e reuse="2"/>)", [](const EFFX& e) { EXPECT_EQ(e.reuse, 2); }},
      {"zero clsid keeps the identity", R"(<e clsid="{00000000-0000-0000-0000-000000000000}"/>)",
       [](const EFFX& e) { EXPECT_TRUE(IsEqualGUID(e.clsid, kGuidC)); }},
      {"unreadable clsid keeps the identity", R"(<e clsid="{not a guid}"/>)",
       [](const EFFX& e) { EXPECT_TRUE(IsEqualGUID(e.clsid, kGuidC)); }},
      {"lower-case clsid is read", R"(<e clsid="{01234567-89ab-cdef-0123-456789abcdef}"/>)",
       [](const EFFX& e) { EXPECT_TRUE(IsEqualGUID(e.clsid, kGuidA)); }},
      {"group list ends at the first missing index",
       R"(<e group_0="{01234567-89AB-CDEF-0123-456789ABCDEF}" group_2="{FEDCBA98-7654-3210-FEDC-BA9876543210}"/>)",
       [](const EFFX& e) { EXPECT_EQ(e.groups, std::vector<GUID>{kGuidA}); }},
      {"null entries are skipped, the list goes on",
       R"(<e unstack_guids_0="" unstack_guids_1="{FEDCBA98-7654-3210-FEDC-BA9876543210}"/>)",
       [](const EFFX& e) { EXPECT_EQ(e.unstackGuids, std::vector<GUID>{kGuidB}); }},
      {"channel mask without ranges gives fresh ranges", R"(<e channelmask="1"/>)",
       [](const EFFX& e) {
         ASSERT_TRUE(e.channelMix);
         EXPECT_EQ(e.channelMix->values, EFFX::ChannelMaskRanges().values);
       }},
      {"ranges are read only with a channel mask", R"(<e><cmp rf="0.5"/></e>)",
       [](const EFFX& e) { EXPECT_FALSE(e.channelMix); }},
      {"missing range ends read as defaults", R"(<e channelmask="1"><cmp rf="0.5" yt="0.5"/></e>)",
       [](const EFFX& e) {
         ASSERT_TRUE(e.channelMix);
         EXPECT_FLOAT_EQ(e.channelMix->values[0], 0.5f);
         EXPECT_FLOAT_EQ(e.channelMix->values[1], 1.0f);
         EXPECT_FLOAT_EQ(e.channelMix->values[17], 0.5f);
       }},
      {"a map that is not manual has no entries", R"(<e><vmix manual="0" x0="1" f0="2" t0="3"/></e>)",
       [](const EFFX& e) { EXPECT_TRUE(e.portMap.entries.empty()); }},
      {"an entry without connected flag is connected", R"(<e><vmix manual="1" x0="" f0="2"/></e>)",
       [](const EFFX& e) {
         ASSERT_EQ(e.portMap.entries.size(), 1u);
         EXPECT_EQ(e.portMap.entries[0].connected, 1u);
         EXPECT_EQ(e.portMap.entries[0].port, 2);
         EXPECT_EQ(e.portMap.entries[0].channel, 0);
       }},
      {"frequency mask without dry and declip", R"(<e><freqmask/></e>)",
       [](const EFFX& e) {
         const auto mask = e.frequencyMask.load();
         ASSERT_TRUE(mask);
         EXPECT_EQ(mask->dry, 0.0f);
         EXPECT_EQ(mask->declip, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EFFX e;
    e.reuse = 9;
    e.clsid = kGuidC;
    XML3::XMLElement element(c.xml);
    e.LoadXml(element);
    c.check(e);
  }
}

TEST(EffxXml, ConditionalParts) {
  struct Case {
    const char* label;
    std::function<void(EFFX&)> setup;
    std::function<void(XML3::XMLElement&)> check;
  };
  const Case cases[] = {
      {"a map with entries but not manual writes only its flag",
       [](EFFX& e) { e.portMap.entries.resize(1); },
       [](XML3::XMLElement& x) {
         auto vmix = x.FindElement("vmix");
         ASSERT_TRUE(vmix);
         EXPECT_EQ(vmix->GetVariableNum(), 1u);
         EXPECT_EQ(Value(*vmix, "manual"), "0");
       }},
      {"the default range is not written", [](EFFX&) {},
       [](XML3::XMLElement& x) {
         EXPECT_FALSE(x.FindElement("genericeff_range"));
       }},
      {"a tracking mask index goes with its mask id", [](EFFX& e) { e.trackingMaskIndex = 3; },
       [](XML3::XMLElement& x) {
         EXPECT_FALSE(Has(x, "mtmaski"));
         EXPECT_FALSE(x.FindElement("mtr"));
       }},
      {"mask index written even when 0", [](EFFX& e) { e.trackingMask = kGuidA; },
       [](XML3::XMLElement& x) { EXPECT_EQ(Value(x, "mtmaski"), "0"); }},
      {"dry 0 and declip 0 are not written", [](EFFX& e) { e.frequencyMask = std::make_shared<COMP>(); },
       [](XML3::XMLElement& x) {
         EXPECT_TRUE(x.FindElement("freqmask"));
         EXPECT_FALSE(Has(x, "dry"));
         EXPECT_FALSE(Has(x, "declip"));
       }},
      {"shared audio in decimal", [](EFFX& e) { e.sharedAudio = 18446744073709551615ull; },
       [](XML3::XMLElement& x) { EXPECT_EQ(Value(x, "shared_audio"), "18446744073709551615"); }},
      {"bypass as 1", [](EFFX& e) { e.bypass = 1; },
       [](XML3::XMLElement& x) { EXPECT_EQ(Value(x, "bypass"), "1"); }},
      {"list keys are numbered", [](EFFX& e) { e.groups = {kGuidA, kGuidB}; },
       [](XML3::XMLElement& x) {
         EXPECT_TRUE(Has(x, "group_0"));
         EXPECT_TRUE(Has(x, "group_1"));
         EXPECT_FALSE(Has(x, "group_2"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EFFX e;
    c.setup(e);
    XML3::XMLElement element;
    e.SaveXml(element);
    c.check(element);
  }
}

namespace {

// A 5 x 3 opaque picture as PNG, in Base64.
constexpr const char* kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAUAAAADCAYAAABbNsX4AAAACXBIWXMAAA7EAAAOxAGVKw4bAAAAGUlEQVQImWPk5GD/"
    "z8LCwoCCRUREGIgSBABgrQIph8OnmQAAAABJRU5ErkJggg==";


std::string Written(EFFX& e) {
  XML3::XMLElement element;
  e.SaveXml(element);
  return element.ToString();
}

}  // namespace

TEST(EffxXml, RichEffectElementInFull) {
  EFFX e;
  MakeRich(e);
  XML3::XMLElement element;
  e.SaveXml(element);
  const std::string expected =
      "<e opacity=\"0.998000\" wrec=\"1\" bypass=\"1\" adj=\"2\" autom_aeff=\"1\" invisibility=\"1\" "
      "channelmask=\"1\" reuse=\"3\" clsid=\"{01234567-89AB-CDEF-0123-456789ABCDEF}\" "
      "ghost=\"{FEDCBA98-7654-3210-FEDC-BA9876543210}\" mtmask=\"{11111111-2222-3333-4444-555555555555}\" "
      "mtmaski=\"4\" unstack_guid=\"{FEDCBA98-7654-3210-FEDC-BA9876543210}\" shared_audio=\"77\" "
      "unstack_guids_0=\"{01234567-89AB-CDEF-0123-456789ABCDEF}\" "
      "unstack_guids_1=\"{11111111-2222-3333-4444-555555555555}\" "
      "group_0=\"{11111111-2222-3333-4444-555555555555}\" dry=\"0.500000\" declip=\"1\">"
      "<ctime><points><p t=\"100\" v=\"0.250000\"/><p t=\"100\" v=\"0.750000\"/><p t=\"200\" v=\"0.500000\"/>"
      "</points></ctime>"
      "<cmp rf=\"0.250000\" rt=\"1.000000\" gf=\"0.000000\" gt=\"1.000000\" bf=\"0.000000\" bt=\"1.000000\" "
      "af=\"0.000000\" at=\"1.000000\" hf=\"0.000000\" ht=\"1.000000\" sf=\"0.000000\" st=\"1.000000\" "
      "lf=\"0.000000\" lt=\"1.000000\" xf=\"0.000000\" xt=\"1.000000\" yf=\"0.000000\" yt=\"1.000000\"/>"
      "<genericeff_range f=\"100\" l=\"400\"/>"
      "<vmix manual=\"1\" x0=\"1\" f0=\"0\" t0=\"1\" x1=\"0\" f1=\"2\" t1=\"3\"/>"
      "<mtr x=\"0.500000\" y=\"0.250000\" w=\"10.000000\" h=\"20.000000\"/>"
      "<gmask k=\"1\"><path d=\"M 0 0 L 1 1\"/></gmask>"
      "<freqmask /></e>";
  XML3::XMLSerialization compact;
  compact.compact = true;
  EXPECT_EQ(element.ToString(&compact), expected);
  // The time curve was sorted in place.
  ASSERT_EQ(e.curveTimes.points.size(), 3u);
  EXPECT_EQ(e.curveTimes.points[0].t, 100);
  EXPECT_FLOAT_EQ(e.curveTimes.points[1].v, 0.75f);
}

TEST(EffxXml, RichEffectWrittenReadAndWrittenAgainIsTheSame) {
  EFFX source;
  MakeRich(source);
  XML3::XMLElement element;
  source.SaveXml(element);
  EFFX target;
  target.LoadXml(element);
  EXPECT_EQ(Written(target), element.ToString());
  ASSERT_EQ(target.curveTimes.points.size(), 3u);
  EXPECT_EQ(target.curveTimes.points[2].t, 200);
  ASSERT_TRUE(target.geometryMask.element);
  EXPECT_FALSE(target.geometryMask.HasGeometry());
  // Read twice into one effect: no entry is doubled.
  target.LoadXml(element);
  EXPECT_EQ(Written(target), element.ToString());
  EXPECT_EQ(target.curveTimes.points.size(), 3u);
  EXPECT_EQ(target.portMap.entries.size(), 2u);
  EXPECT_EQ(target.unstackGuids.size(), 2u);
}

TEST(EffxXml, MaskRecords) {
  struct Case {
    const char* label;
    std::function<void(EFFX&)> setup;
    std::function<void(XML3::XMLElement&)> check;
  };
  const Case cases[] = {
      {"a bitmap mask without picture leaves an empty child",
       [](EFFX& e) { e.bitmapMask = std::make_shared<BITMAPMASK>(); },
       [](XML3::XMLElement& x) {
         const auto bmask = x.FindElement("bmask");
         ASSERT_TRUE(bmask);
         EXPECT_EQ(bmask->GetVariableNum(), 0u);
       }},
      {"a renderer's copy of a mask is not written",
       [](EFFX& e) {
         e.bitmapMask = std::make_shared<BITMAPMASK>();
         e.bitmapMask->source = std::make_shared<BITMAPMASK>();
       },
       [](XML3::XMLElement& x) { EXPECT_FALSE(x.FindElement("bmask")); }},
      {"the separately held geometry mask is written instead of the own one",
       [](EFFX& e) {
         e.geometryMask.element = std::make_shared<XML3::XMLElement>(R"(<g own="1"/>)");
         e.sharedGeometryMask = std::make_shared<GeometryHolder>();
         e.sharedGeometryMask->element = std::make_shared<XML3::XMLElement>(R"(<g shared="1"/>)");
       },
       [](XML3::XMLElement& x) {
         const auto gmask = x.FindElement("gmask");
         ASSERT_TRUE(gmask);
         EXPECT_EQ(Value(*gmask, "shared"), "1");
         EXPECT_FALSE(Has(*gmask, "own"));
       }},
      {"a time curve without points writes no ctime", [](EFFX&) {},
       [](XML3::XMLElement& x) { EXPECT_FALSE(x.FindElement("ctime")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EFFX e;
    c.setup(e);
    XML3::XMLElement element;
    e.SaveXml(element);
    c.check(element);
  }
}

TEST(EffxXml, ReaderDefaultsAndKeptRecords) {
  // Each case reads one element into an effect that starts with a bitmap mask, a geometry mask,
  // time-curve points and a frequency mask of its own.
  struct Case {
    const char* label;
    const char* xml;
    std::function<void(const EFFX&, const std::shared_ptr<BITMAPMASK>& oldMask)> check;
  };
  const Case cases[] = {
      {"no children: the curve is emptied, the masks stay", "<e/>",
       [](const EFFX& e, const std::shared_ptr<BITMAPMASK>& oldMask) {
         EXPECT_TRUE(e.curveTimes.points.empty());
         EXPECT_EQ(e.bitmapMask, oldMask);
         EXPECT_TRUE(e.geometryMask.element);
         EXPECT_TRUE(e.frequencyMask.load());
       }},
      {"an empty bmask gives a new mask without picture", "<e><bmask/></e>",
       [](const EFFX& e, const std::shared_ptr<BITMAPMASK>& oldMask) {
         ASSERT_TRUE(e.bitmapMask);
         EXPECT_NE(e.bitmapMask, oldMask);
         EXPECT_FALSE(e.bitmapMask->image);
         EXPECT_EQ(e.bitmapMask->loaded, 0);
         EXPECT_FLOAT_EQ(e.bitmapMask->lop, 0.0f);
         EXPECT_EQ(e.bitmapMask->high, 10);
       }},
      {"an empty gmask empties the geometry mask", "<e><gmask/></e>",
       [](const EFFX& e, const std::shared_ptr<BITMAPMASK>&) { EXPECT_FALSE(e.geometryMask.element); }},
      {"a tracking rectangle with missing values reads zeros",
       R"(<e mtmask="{11111111-2222-3333-4444-555555555555}"><mtr x="2"/></e>)",
       [](const EFFX& e, const std::shared_ptr<BITMAPMASK>&) {
         EXPECT_EQ(e.trackingMaskIndex, 0);
         EXPECT_FLOAT_EQ(e.trackingMaskRect.x, 2.0f);
         EXPECT_FLOAT_EQ(e.trackingMaskRect.w, 0.0f);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EFFX e;
    const auto oldMask = std::make_shared<BITMAPMASK>();
    e.bitmapMask = oldMask;
    e.geometryMask.element = std::make_shared<XML3::XMLElement>(R"(<g k="1"/>)");
    e.curveTimes.points = {{5, 1.0f}};
    e.frequencyMask = std::make_shared<COMP>();
    XML3::XMLElement element(c.xml);
    e.LoadXml(element);
    c.check(e, oldMask);
  }
}

TEST(EffxXml, HostileInputReadsAsDefaults) {
  struct Case {
    const char* label;
    const char* xml;
    std::function<void(const EFFX&)> check;
  };
  const Case cases[] = {
      {"numbers that do not scan", R"(<e opacity="abc" adj="x" reuse="y" shared_audio="z"/>)",
       [](const EFFX& e) {
         EXPECT_FLOAT_EQ(e.opacity, 1.0f);
         EXPECT_EQ(e.adjustment, 0);
         EXPECT_EQ(e.reuse, 0);
         EXPECT_EQ(e.sharedAudio, 0u);
       }},
      {"floats that are not finite", R"(<e opacity="nan"><mtr x="inf" y="-inf"/></e>)",
       [](const EFFX& e) {
         EXPECT_FLOAT_EQ(e.opacity, 1.0f);
         EXPECT_FLOAT_EQ(e.trackingMaskRect.x, 0.0f);
         EXPECT_FLOAT_EQ(e.trackingMaskRect.y, 0.0f);
       }},
      {"curve points with bad values read as zero",
       R"(<e><ctime><points><p t="x" v="nan"/><q/><p t="-5" v="0.5"/></points></ctime></e>)",
       [](const EFFX& e) {
         ASSERT_EQ(e.curveTimes.points.size(), 3u);
         EXPECT_EQ(e.curveTimes.points[0].t, 0);
         EXPECT_FLOAT_EQ(e.curveTimes.points[0].v, 0.0f);
         EXPECT_EQ(e.curveTimes.points[2].t, -5);
       }},
      {"bad GUIDs read as null", R"(<e mtmask="{zz}" unstack_guid="nonsense" ghost="{1}"/>)",
       [](const EFFX& e) {
         EXPECT_TRUE(IsEqualGUID(e.trackingMask, GUID{}));
         EXPECT_TRUE(IsEqualGUID(e.unstackGuid, GUID{}));
         EXPECT_TRUE(IsEqualGUID(e.ghost, GUID{}));
       }},
      {"a bitmap mask that is no PNG has no picture",
       R"(<e><bmask bmask="bm90IGEgcGljdHVyZQ==" lop="0.5"/></e>)",
       [](const EFFX& e) {
         ASSERT_TRUE(e.bitmapMask);
         EXPECT_FALSE(e.bitmapMask->image);
         EXPECT_EQ(e.bitmapMask->loaded, 0);
       }},
      {"bad Base64 in a bitmap mask", R"(<e><bmask bmask="%%%" lop="0.5"/></e>)",
       [](const EFFX& e) {
         ASSERT_TRUE(e.bitmapMask);
         EXPECT_FALSE(e.bitmapMask->image);
         EXPECT_FLOAT_EQ(e.bitmapMask->lop, 0.0f);
       }},
      {"unknown children are passed over", R"(<e><zz a="1"><e/></zz><vmix manual="x"/></e>)",
       [](const EFFX& e) {
         EXPECT_EQ(e.portMap.manual, 0u);
         EXPECT_TRUE(e.portMap.entries.empty());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EFFX e;
    XML3::XMLElement element(c.xml);
    e.LoadXml(element);
    c.check(e);
  }
}

TEST(EffxXml, BitmapMaskIsReadWithTheReadersDefaults) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    const std::string xml = std::string(R"(<e><bmask bmask=")") + kPng + R"("/></e>)";
    XML3::XMLElement element(xml.c_str());
    EFFX e;
    e.LoadXml(element);
    ASSERT_TRUE(e.bitmapMask);
    EXPECT_TRUE(e.bitmapMask->image);
    EXPECT_EQ(e.bitmapMask->loaded, 1);
    EXPECT_FLOAT_EQ(e.bitmapMask->lop, 1.0f);
    EXPECT_EQ(e.bitmapMask->low, 5);
    EXPECT_EQ(e.bitmapMask->high, 15);
    // Written again, the mask carries its picture and its values.
    XML3::XMLElement again;
    e.SaveXml(again);
    const auto bmask = again.FindElement("bmask");
    ASSERT_TRUE(bmask);
    EXPECT_TRUE(Has(*bmask, "bmask"));
    EXPECT_EQ(Value(*bmask, "lop"), "1.000000");
    EXPECT_EQ(Value(*bmask, "high"), "15");
  }
  CoUninitialize();
}
