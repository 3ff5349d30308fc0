#include "engine/PanSetup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shell/AppState.h"
#include "xml3/XML3.h"

namespace {

// {286A8067-4439-4125-B1A4-F0AF8217B2AE} and another class id.
constexpr GUID kDriverA = {0x286A8067, 0x4439, 0x4125, {0xB1, 0xA4, 0xF0, 0xAF, 0x82, 0x17, 0xB2, 0xAE}};
constexpr GUID kDriverB = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

TEST(LoadPanSetup, TakesTheEntryOfTheDriverInUse) {
  const std::string text =
      "<options><pan_setup cid=\"{11111111-2222-3333-4444-555555555555}\"><p law=\"1.5\"/></pan_setup>"
      "<other/><pan_setup cid=\"{286a8067-4439-4125-b1a4-f0af8217b2ae}\">"
      "<p law=\"3\"><pt x=\"0.25\" y=\"0.5\"/></p><p/></pan_setup></options>";
  auto options = std::make_shared<XML3::XML>(XML3::XML::XMLFromText(text.c_str(), text.size()));
  const auto previous = GetOptionsDocument();
  SetOptionsDocument(options);

  DevicePanSetup().clear();
  EXPECT_TRUE(LoadPanSetup(kDriverA));
  ASSERT_EQ(DevicePanSetup().size(), 2u);
  EXPECT_FLOAT_EQ(DevicePanSetup()[0].law, 3.0f);
  ASSERT_EQ(DevicePanSetup()[0].points.size(), 1u);
  EXPECT_FLOAT_EQ(DevicePanSetup()[0].points[0].x, 0.25f);
  EXPECT_FLOAT_EQ(DevicePanSetup()[1].law, 2.0f);

  EXPECT_TRUE(LoadPanSetup(kDriverB));
  ASSERT_EQ(DevicePanSetup().size(), 1u);
  EXPECT_FLOAT_EQ(DevicePanSetup()[0].law, 1.5f);

  EXPECT_FALSE(LoadPanSetup(GUID{})) << "no driver";
  EXPECT_EQ(DevicePanSetup().size(), 1u);
  SetOptionsDocument(nullptr);
  EXPECT_FALSE(LoadPanSetup(kDriverA)) << "no options";
  EXPECT_EQ(DevicePanSetup().size(), 1u);
  SetOptionsDocument(previous);
}

}  // namespace
