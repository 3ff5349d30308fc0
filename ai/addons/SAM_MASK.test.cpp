// A segmentation mask's element: what is written, what reading restores, and the reader's
// defaults for missing or broken values.
#include "addons/SAM_MASK.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml3/XML3.h"

using XML3::XMLElement;

namespace {

std::string Attribute(const XMLElement& element, const char* name) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValue() : std::string("(missing)");
}

}  // namespace

TEST(SamMask, WritesFormatAlwaysAndDataAndNameWhenSet) {
  SAM_MASK mask;
  mask.format = 2;
  XMLElement empty("s");
  mask.SaveXml(empty);
  EXPECT_EQ(empty.GetVariableNum(), 1u);
  EXPECT_EQ(Attribute(empty, "format"), "2");

  mask.data = {1, 2, 3, 250};
  mask.name = L"sky \u5c71";
  XMLElement full("s");
  mask.SaveXml(full);
  EXPECT_EQ(Attribute(full, "d"), "AQID+g==\r\n");
  EXPECT_EQ(Attribute(full, "n"), "sky \xE5\xB1\xB1");
}

TEST(SamMask, BytesNameAndFormatReadBack) {
  SAM_MASK mask;
  mask.data.assign(100, 0x5A);  // more than one Base64 line
  mask.name = L"\u5c71";
  mask.format = 4;
  XMLElement element("s");
  mask.SaveXml(element);
  SAM_MASK read;
  read.LoadXml(element);
  EXPECT_EQ(read.data, mask.data);
  EXPECT_EQ(read.name, mask.name);
  EXPECT_EQ(read.format, 4);
}

TEST(SamMask, ReaderDefaultsAndBrokenValues) {
  struct Case {
    const char* label;
    const char* element;
    int32_t format;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"empty element", "<s/>", 1, {}},
      {"format not a number", "<s format=\"x\"/>", 1, {}},
      {"data not Base64", "<s format=\"0\" d=\"***\"/>", 0, {}},
      {"data", "<s d=\"AQID\"/>", 1, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SAM_MASK mask;
    mask.data = {9, 9};
    mask.name = L"old";
    mask.format = 7;
    XMLElement element(c.element);
    mask.LoadXml(element);
    EXPECT_EQ(mask.format, c.format) << c.label;
    EXPECT_EQ(mask.data, c.data) << c.label;
    EXPECT_TRUE(mask.name.empty()) << c.label;
  }
}
