// Texts fetched during static initialisation, from a translation unit other than the tables': the
// tables and the current language are constant-initialised, so the order of dynamic
// initialisation between translation units does not matter and the texts are English.
#include "localization/LocalizedStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FetchedAtStartUp {
  FetchedAtStartUp()
      : productName(GetLocalizedString(1)),
        ok(GetLocalizedString(4)),
        expanded(ExpandStringIdsW(L"~5!")),
        language(GetCurrentLanguageId()) {}
  std::wstring productName;
  std::wstring ok;
  std::wstring expanded;
  int language;
};

const FetchedAtStartUp g_fetchedAtStartUp;

TEST(LocalizedStringsStaticInit, TextsFetchedBeforeMainAreEnglish) {
  EXPECT_EQ(g_fetchedAtStartUp.productName, L"Orbelle");
  EXPECT_EQ(g_fetchedAtStartUp.ok, L"OK");
  EXPECT_EQ(g_fetchedAtStartUp.expanded, L"Cancel!");
  EXPECT_EQ(g_fetchedAtStartUp.language, kEnglishLanguageId);
}

}  // namespace
