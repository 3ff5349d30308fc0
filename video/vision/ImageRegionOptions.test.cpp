// The image region options element "iro": what is written when, and what reading restores.
#include "vision/ImageRegionOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "xml3/XML3.h"
#include "xml3/XmlTestUtil.h"

using XML3::XMLElement;
using xmltest::Dump;

TEST(ImageRegionOptions, WritesOnlyWhatDiffersFromTheDefaults) {
  struct Case {
    const char* label;
    std::function<void(ImageRegionOptions&)> change;
    const char* written;  // "" when nothing is written
  };
  const Case cases[] = {
      {"defaults", [](ImageRegionOptions&) {}, ""},
      {"opacity is never written", [](ImageRegionOptions& o) { o.op = 0.5f; }, ""},
      {"second x within 0.001 of 0", [](ImageRegionOptions& o) { o.second.x = 0.0005f; }, ""},
      {"first x", [](ImageRegionOptions& o) { o.first.x = 0.5f; }, "iro[xx=0.500000]"},
      {"second x wins the shared attribute",
       [](ImageRegionOptions& o) {
         o.first.x = 0.5f;
         o.second.x = 0.25f;
       },
       "iro[xx=0.250000]"},
      {"placement", [](ImageRegionOptions& o) { o.x = 0; }, "iro[x=0]"},
  };
  for (const auto& c : cases) {
    ImageRegionOptions options;
    c.change(options);
    XMLElement element("iro");
    const bool wrote = options.SaveXml(element);
    EXPECT_EQ(wrote, *c.written != 0) << c.label;
    if (wrote) {
      EXPECT_EQ(Dump(element), c.written) << c.label;
    }
  }
  // A width that is not a number counts as set.
  ImageRegionOptions notANumber;
  notANumber.first.w = std::numeric_limits<float>::quiet_NaN();
  XMLElement nanElement("iro");
  EXPECT_TRUE(notANumber.SaveXml(nanElement));
  EXPECT_TRUE(nanElement.GetVariable("wi"));
}

TEST(ImageRegionOptions, BothXValuesAreReadFromTheSharedAttributeAndOpacityIsRead) {
  XMLElement element("<iro xx=\"0.75\" op=\"0.5\"/>");
  ImageRegionOptions options;
  options.LoadXml(element);
  EXPECT_EQ(options.first.x, 0.75f);
  EXPECT_EQ(options.second.x, 0.75f);
  EXPECT_EQ(options.op, 0.5f);
}

