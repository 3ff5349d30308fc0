#include "vision/ResourceData.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string AsText(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(LoadResourceData, CopiesTheBytesOfAResourceByNameAndType) {
  struct Case {
    const char* label;
    const wchar_t* type;
    const char* expected;
  };
  const Case cases[] = {
      {"RCDATA", MAKEINTRESOURCEW(10), "sample bytes"},
      {"custom type", L"CUSTOMTYPE", "custom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<unsigned char> out = {1, 2, 3};
    EXPECT_EQ(LoadResourceData(nullptr, L"SAMPLE", c.type, out), S_OK);
    EXPECT_EQ(AsText(out), c.expected);
  }
}

TEST(LoadResourceData, ModuleHandleOfTheProgramWorksLikeNull) {
  std::vector<unsigned char> out;
  EXPECT_EQ(LoadResourceData(GetModuleHandleW(nullptr), L"SAMPLE", L"CUSTOMTYPE", out), S_OK);
  EXPECT_EQ(AsText(out), "custom");
}

TEST(LoadResourceData, EmptyResourceGivesAnEmptyVector) {
  std::vector<unsigned char> out = {7};
  EXPECT_EQ(LoadResourceData(nullptr, L"EMPTYDATA", MAKEINTRESOURCEW(10), out), S_OK);
  EXPECT_TRUE(out.empty());
}

TEST(LoadResourceData, MissingResourceIsNoInterfaceAndLeavesTheVector) {
  struct Case {
    const char* label;
    const wchar_t* name;
    const wchar_t* type;
  };
  const Case cases[] = {
      {"unknown name", L"NOSUCHRESOURCE", MAKEINTRESOURCEW(10)},
      {"known name, other type", L"SAMPLE", L"OTHERTYPE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<unsigned char> out = {9, 8};
    EXPECT_EQ(LoadResourceData(nullptr, c.name, c.type, out), E_NOINTERFACE);
    EXPECT_EQ(out, (std::vector<unsigned char>{9, 8}));
  }
}

}  // namespace
