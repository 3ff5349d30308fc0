#include "engine/AUX.h"

#include <gtest/gtest.h>

namespace {

TEST(AuxXml, SavedBusLoadsBackIntoAnotherBusWithTheSameIdentity) {
  AUX bus;
  bus.name = L"Hall \u00e9";
  bus.channels = 6;
  bus.volume = 0.25f;
  XML3::XMLElement element("aux");
  bus.SaveXml(element);
  ASSERT_FALSE(element.GetVariables().empty());
  EXPECT_EQ(element.GetVariables().front()->GetName(), "g");

  AUX other;
  EXPECT_FALSE(IsEqualGUID(other.g, bus.g));
  other.LoadXml(nullptr, element);
  EXPECT_TRUE(IsEqualGUID(other.g, bus.g));
  EXPECT_EQ(other.name, bus.name);
  EXPECT_EQ(other.channels, 6u);
  EXPECT_FLOAT_EQ(other.volume, 0.25f);
}

TEST(AuxXml, MissingOrUnreadableValuesLeaveTheMember) {
  struct Case {
    const char* label;
    const char* text;
  };
  const Case cases[] = {
      {"no attributes", "<aux/>"},
      {"not a GUID, no channels", "<aux g=\"nonsense\" ch=\"0\"/>"},
      {"negative channel count", "<aux ch=\"-3\" v=\"x\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    AUX bus;
    bus.name = L"keep";
    const GUID before = bus.g;
    XML3::XMLElement element(c.text);
    bus.LoadXml(nullptr, element);
    EXPECT_TRUE(IsEqualGUID(bus.g, before));
    EXPECT_EQ(bus.name, L"keep");
    EXPECT_EQ(bus.channels, 2u);
    EXPECT_FLOAT_EQ(bus.volume, 1.0f);
  }
}

TEST(AuxXml, NewBusesHaveDistinctGuids) {
  const auto a = MakeAux();
  const auto b = MakeAux();
  EXPECT_FALSE(IsEqualGUID(a->g, b->g));
  EXPECT_FALSE(IsEqualGUID(a->g, GUID{}));
}

}  // namespace
