#include "text/GuidText.h"

#include <gtest/gtest.h>

#include <objbase.h>

TEST(GuidText, RegistryFormRoundTripsAndOtherTextGivesZero) {
  const GUID g = {0x286A8067, 0x4439, 0x4125, {0xB1, 0xA4, 0xF0, 0xAF, 0x82, 0x17, 0xB2, 0xAE}};
  EXPECT_EQ(GuidToXmlText(g), "{286A8067-4439-4125-B1A4-F0AF8217B2AE}");
  struct {
    const char* text;
    bool parses;
  } const cases[] = {
      {"{286A8067-4439-4125-B1A4-F0AF8217B2AE}", true},
      {"286a8067-4439-4125-b1a4-f0af8217b2ae", true},
      {"{286A8067-4439-4125-B1A4-F0AF8217B2AE", false},
      {"286A8067-4439-4125-B1A4F0AF8217B2AE", false},
      {"{286A8067-4439-4125-B1A4-F0AF8217B2AG}", false},
      {"", false},
      {"{}", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsEqualGUID(GuidFromXmlText(c.text), g), c.parses) << c.text;
    if (!c.parses) {
      EXPECT_TRUE(IsEqualGUID(GuidFromXmlText(c.text), GUID{})) << c.text;
    }
  }
}
