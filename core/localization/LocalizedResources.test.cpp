// The localized loaders against the resources of LocalizationTest.rc: TESTDATA and TESTMENU exist
// as a neutral and a German copy, NEUTRALONLY only as a neutral one.
#include "localization/LocalizedStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class LocalizedResources : public ::testing::Test {
 protected:
  void TearDown() override { SetCurrentLanguageId(kEnglishLanguageId); }
};

std::string AsText(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(LocalizedResources, LoadLocalizedResourcePicksTheCopyOfTheLanguage) {
  struct Case {
    const char* label;
    int current;
    int language;
    int subLanguage;
    const wchar_t* name;
    const char* expected;
  };
  const Case cases[] = {
      {"English uses the neutral copy", 9, -1, 0, L"TESTDATA", "neutral"},
      {"German uses the German copy", 7, -1, 0, L"TESTDATA", "deutsch"},
      {"unlisted language uses the neutral copy", 11, -1, 0, L"TESTDATA", "neutral"},
      {"explicit language ignores the current one", 9, LANG_GERMAN, SUBLANG_GERMAN, L"TESTDATA",
       "deutsch"},
      {"missing translation falls back to the neutral copy", 7, -1, 0, L"NEUTRALONLY",
       "only neutral"},
      {"French has no copy: neutral", 12, -1, 0, L"TESTDATA", "neutral"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetCurrentLanguageId(c.current);
    std::vector<unsigned char> out = {1};
    EXPECT_EQ(LoadLocalizedResource(nullptr, c.name, L"TESTTYPE", out, c.language, c.subLanguage),
              S_OK);
    EXPECT_EQ(AsText(out), c.expected);
  }
}

TEST_F(LocalizedResources, LoadLocalizedResourceReportsAMissingResource) {
  SetCurrentLanguageId(7);
  std::vector<unsigned char> out = {4, 2};
  EXPECT_EQ(LoadLocalizedResource(nullptr, L"NOSUCHDATA", L"TESTTYPE", out), E_NOINTERFACE);
  EXPECT_EQ(out, (std::vector<unsigned char>{4, 2}));
}

std::wstring FirstPopupTitle(HMENU menu) {
  wchar_t title[100] = {};
  GetMenuStringW(menu, 0, title, 100, MF_BYPOSITION);
  return title;
}

TEST_F(LocalizedResources, LoadLocalizedMenuPicksTheCopyOfTheLanguage) {
  struct Case {
    const char* label;
    int current;
    const wchar_t* title;
  };
  const Case cases[] = {
      {"English", 9, L"Neutral"},
      {"German", 7, L"Deutsch"},
      {"Japanese has no copy", 17, L"Neutral"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetCurrentLanguageId(c.current);
    HMENU menu = LoadLocalizedMenu(nullptr, L"TESTMENU");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(FirstPopupTitle(menu), c.title);
    DestroyMenu(menu);
  }
}

TEST_F(LocalizedResources, LoadLocalizedMenuOfAMissingMenuIsNull) {
  EXPECT_EQ(LoadLocalizedMenu(nullptr, L"NOSUCHMENU"), nullptr);
}

}  // namespace
