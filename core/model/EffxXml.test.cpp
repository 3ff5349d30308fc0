// The effect's own members in its XML element: what is written when, and what reading restores.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/EFFX.h"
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

TEST(EffxXml, EveryKeptMemberIsReadBack) {
  EFFX source;
  source.opacity = 0.5f;
  source.applyWhileRecording = 1;
  source.bypass = 1;
  source.adjustment = 2;
  source.automationActive = 1;
  source.invisibility = 1;
  source.channelMask = 5;
  source.channelMix = std::make_shared<EFFX::ChannelMaskRanges>();
  source.channelMix->values[0] = 0.25f;
  source.channelMix->values[17] = 0.75f;
  source.reuse = 3;
  source.range = BYTERANGE(100, 400);
  source.portMap.manual = 1;
  source.portMap.entries = {{0, 1, 1, nullptr}, {2, 3, 0, nullptr}};
  source.clsid = kGuidA;
  source.ghost = kGuidB;
  source.trackingMask = kGuidC;
  source.trackingMaskIndex = 4;
  source.trackingMaskRect = {0.5f, 0.25f, 10.0f, 20.0f};
  source.unstackGuid = kGuidB;
  source.sharedAudio = 123456789012345ull;
  source.unstackGuids = {kGuidA, kGuidC};
  source.groups = {kGuidC, kGuidB, kGuidA};
  auto mask = std::make_shared<COMP>();
  mask->dry = 0.5f;
  mask->declip = 1;
  source.frequencyMask = mask;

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
