#include "engine/AUX.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixer/PAN.h"
#include "model/EFFX.h"

namespace {

std::vector<std::string> AttributeNames(const XML3::XMLElement& element) {
  std::vector<std::string> names;
  for (const auto& v : element.GetVariables()) names.push_back(v->GetName());
  return names;
}

std::vector<std::string> ChildNames(const XML3::XMLElement& element) {
  std::vector<std::string> names;
  for (const auto& child : element.GetChildren()) names.push_back(child->GetElementName());
  return names;
}

std::string Attribute(const XML3::XMLElement& element, const char* name) {
  const auto v = element.GetVariable(name);
  return v ? v->GetValue() : "(absent)";
}

// Replaces the bus's effect maker for one test: it makes a plain EFFX record with the "clsid" of
// its element, and nothing for an element without one.
struct TestReaders {
  TestReaders() : saved(AUX::xmlReaders) {
    AUX::xmlReaders.makeEffect = [](AE*, XML3::XMLElement& element) -> std::shared_ptr<EFFX> {
      const auto clsid = element.GetVariable("clsid");
      if (!clsid) return nullptr;
      auto effect = std::make_shared<EFFX>();
      effect->clsid = GuidFromXmlText(clsid->GetValue());
      return effect;
    };
  }
  ~TestReaders() { AUX::xmlReaders = saved; }
  AuxXmlReaders saved;
};

TEST(AuxBus, ChannelCountOfANewBus) {
  struct Case {
    int32_t requested;
    uint32_t channels;
  };
  for (const Case& c : {Case{0, 1}, Case{-3, 1}, Case{1, 1}, Case{4, 4}}) {
    SCOPED_TRACE(c.requested);
    const auto bus = MakeAux(c.requested);
    EXPECT_EQ(bus->channels, c.channels);
    EXPECT_EQ(bus->busChannels.size(), c.channels);
    EXPECT_EQ(bus->mixerPosition, UINT64_MAX);
    EXPECT_EQ(bus->secondPosition, UINT64_MAX);
    EXPECT_FALSE(bus->outputPan);
  }
  const auto a = MakeAux();
  const auto b = MakeAux();
  EXPECT_EQ(a->channels, 2u);
  EXPECT_FALSE(IsEqualGUID(a->g, b->g));
  EXPECT_FALSE(IsEqualGUID(a->g, GUID{}));
}

TEST(AuxXml, ANewBusWritesOnlyWhatIsAlwaysWritten) {
  AUX bus(1);
  bus.color.color = D2D1_COLOR_F{1, 0, 0, 0};  // solid with alpha 0: invisible
  XML3::XMLElement element("a");
  bus.SaveXml(element);
  EXPECT_EQ(AttributeNames(element), (std::vector<std::string>{"g", "nch", "n", "w2"}));
  EXPECT_EQ(Attribute(element, "g"), GuidToXmlText(bus.g));
  EXPECT_EQ(Attribute(element, "g").size(), 38u);
  EXPECT_EQ(Attribute(element, "nch"), "1");
  EXPECT_EQ(Attribute(element, "n"), "");
  EXPECT_EQ(Attribute(element, "w2"), "18446744073709551615");
  EXPECT_EQ(ChildNames(element), (std::vector<std::string>{"live"}));
}

TEST(AuxXml, EverySetValueIsWrittenInOrderAndReadBack) {
  TestReaders readers;
  AUX bus(3);
  bus.name = L"Hall \u00e9";
  bus.hidden = 2;
  bus.groupBus = 5;
  bus.volumeMode = 1;
  bus.mixerPosition = 7;
  bus.muted = 1;
  bus.armed = 1;
  bus.soloed = 1;
  bus.latency = -12345678901LL;
  bus.strip.fader = 0.5f;
  bus.color.color = D2D1_COLOR_F{0.25f, 0.5f, 0.75f, 1.0f};
  bus.textColor.type = static_cast<int32_t>(BrushType::Linear);
  bus.outputPan = MakePan();
  bus.outputPan->law = 3.0f;
  bus.outputPan->points = {D2D1_POINT_2F{0.25f, 0.75f}};
  bus.effects = {std::make_shared<EFFX>(), std::make_shared<EFFX>()};
  bus.networkInputs = {JRTP{"10.0.0.2", 7900}};
  bus.networkOutputs = {JRTP{"10.0.0.3", 7902}, JRTP{"", 0}};
  XML3::XMLElement element("a");
  bus.SaveXml(element);
  EXPECT_EQ(AttributeNames(element),
            (std::vector<std::string>{"g", "nch", "hide", "n", "gs", "mixervolumemode", "w2", "muted",
                                      "armed", "solo", "latency"}));
  EXPECT_EQ(ChildNames(element),
            (std::vector<std::string>{"live", "color", "fgcolor", "pan", "effs", "jins", "jouts"}));
  EXPECT_EQ(Attribute(*element.FindElement("jins")->GetChildren()[0], "port"), "7900");
  EXPECT_EQ(Attribute(element, "gs"), "1");
  EXPECT_EQ(Attribute(element, "w2"), "7");
  EXPECT_EQ(Attribute(element, "latency"), "-12345678901");
  EXPECT_EQ(Attribute(element, "muted"), "1");
  ASSERT_EQ(element.FindElement("effs")->GetChildrenNum(), 2u);
  EXPECT_EQ(element.FindElement("effs")->GetChildren()[0]->GetElementName(), "e");

  element.FindElement("effs")->AddElement("e");  // an element the maker does not know: skipped

  AE* const project = reinterpret_cast<AE*>(&bus);  // only passed on to the test maker
  AUX loaded(1);
  loaded.effects.push_back(std::make_shared<EFFX>());  // replaced
  loaded.LoadXml(project, element);
  EXPECT_TRUE(IsEqualGUID(loaded.g, bus.g));
  EXPECT_EQ(loaded.name, bus.name);
  EXPECT_EQ(loaded.channels, 3u);
  EXPECT_EQ(loaded.busChannels.size(), 3u);
  EXPECT_EQ(loaded.hidden, 2);
  EXPECT_EQ(loaded.groupBus, 1);
  EXPECT_EQ(loaded.volumeMode, 1);
  EXPECT_EQ(loaded.mixerPosition, 7u);
  EXPECT_EQ(loaded.muted, 1);
  EXPECT_EQ(loaded.armed, 1);
  EXPECT_EQ(loaded.soloed, 1);
  EXPECT_EQ(loaded.latency, -12345678901LL);
  EXPECT_FLOAT_EQ(loaded.strip.fader, 0.5f);
  EXPECT_FLOAT_EQ(loaded.color.color.b, 0.75f);
  EXPECT_EQ(loaded.textColor.type, static_cast<int32_t>(BrushType::Linear));
  ASSERT_TRUE(loaded.outputPan);
  EXPECT_FLOAT_EQ(loaded.outputPan->law, 3.0f);
  ASSERT_EQ(loaded.outputPan->points.size(), 1u);
  ASSERT_EQ(loaded.effects.size(), 2u);
  EXPECT_TRUE(IsEqualGUID(loaded.effects[0]->clsid, bus.effects[0]->clsid));
  EXPECT_TRUE(IsEqualGUID(loaded.effects[1]->clsid, bus.effects[1]->clsid));
  ASSERT_EQ(loaded.networkInputs.size(), 1u);
  EXPECT_EQ(loaded.networkInputs[0].ip, "10.0.0.2");
  EXPECT_EQ(loaded.networkInputs[0].port, 7900);
  ASSERT_EQ(loaded.networkOutputs.size(), 2u);
  EXPECT_EQ(loaded.networkOutputs[0].ip, "10.0.0.3");
  EXPECT_EQ(loaded.networkOutputs[1].port, 0);

  XML3::XMLElement again("a");
  loaded.SaveXml(again);
  EXPECT_EQ(AttributeNames(again), AttributeNames(element));
  for (const auto& v : element.GetVariables()) {
    EXPECT_EQ(Attribute(again, v->GetName().c_str()), v->GetValue()) << v->GetName();
  }
}

TEST(AuxXml, ReaderDefaultsAndLimits) {
  struct Case {
    const char* label;
    const char* text;
    uint32_t channels;
  };
  const Case cases[] = {
      {"nch 1", "<a nch=\"1\"/>", 1},
      {"nch 0", "<a nch=\"0\"/>", 1},
      {"nch absent", "<a/>", 1},
      {"nch 4", "<a nch=\"4\"/>", 4},
      {"nch negative", "<a nch=\"-5\"/>", 1},
      {"nch not a number", "<a nch=\"many\"/>", 1},
      {"nch far too large is capped", "<a nch=\"100000\"/>", static_cast<uint32_t>(kMaxAuxChannels)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AUX bus(2);
    bus.name = L"old";
    bus.muted = 1;
    bus.latency = 9;
    bus.mixerPosition = 3;
    bus.strip.fader = 0.25f;
    bus.color.color.a = 1.0f;
    auto pan = MakePan();
    bus.outputPan = pan;
    XML3::XMLElement element(c.text);
    bus.LoadXml(nullptr, element);
    EXPECT_EQ(bus.channels, c.channels);
    EXPECT_EQ(bus.busChannels.size(), c.channels);
    EXPECT_TRUE(IsEqualGUID(bus.g, GUID{})) << "a missing identity reads as null";
    EXPECT_EQ(bus.name, L"");
    EXPECT_EQ(bus.muted, 0);
    EXPECT_EQ(bus.latency, 0);
    EXPECT_EQ(bus.mixerPosition, UINT64_MAX);
    EXPECT_FLOAT_EQ(bus.strip.fader, 1.0f);
    EXPECT_FALSE(bus.color.IsVisible());
    EXPECT_EQ(bus.outputPan, pan);  // kept when "pan" is absent
  }
  AUX bus(1);
  XML3::XMLElement element("<a g=\"nonsense\" w2=\"x\" latency=\"y\" hide=\"z\"/>");
  bus.LoadXml(nullptr, element);
  EXPECT_TRUE(IsEqualGUID(bus.g, GUID{})) << "an unparsable identity reads as null";
  EXPECT_EQ(bus.mixerPosition, UINT64_MAX);
  EXPECT_EQ(bus.latency, 0);
  EXPECT_EQ(bus.hidden, 0);
}

TEST(AuxXml, WithoutEffectReadersTheChainIsKept) {
  const AuxXmlReaders saved = AUX::xmlReaders;
  AUX::xmlReaders = {};
  AUX bus(1);
  auto effect = std::make_shared<EFFX>();
  bus.effects.push_back(effect);
  XML3::XMLElement element("<a><effs/></a>");
  bus.LoadXml(nullptr, element);
  AUX::xmlReaders = saved;
  ASSERT_EQ(bus.effects.size(), 1u);
  EXPECT_EQ(bus.effects[0], effect);
}

}  // namespace
