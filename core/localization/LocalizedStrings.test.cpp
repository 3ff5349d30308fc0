#include "localization/LocalizedStrings.h"

#include "localization/TextTables.h"
#include "text/Utf8Text.h"
#include "xml3/XML3.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Every test starts and ends in English with no language code.
class LocalizedStrings : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    SetCurrentLanguageId(kEnglishLanguageId);
    SetCurrentLanguageCode(L"");
  }
};

TEST_F(LocalizedStrings, KnownEnglishRows) {
  struct Case {
    int id;
    const wchar_t* text;
  };
  const Case cases[] = {
      {0, L""},          {1, L"Orbelle"},  {2, L"No"},       {3, L"Yes"},
      {4, L"OK"},        {5, L"Cancel"},   {6, L"Accept"},   {7, L"Decline"},
      {8, L"Apply"},     {5650, L"Later"}, {3102, L"\\AppData\\LocalLow"},
      {3288, L"\\Orbelle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_STREQ(GetLocalizedString(c.id), c.text);
    EXPECT_STREQ(GetEnglishString(c.id), c.text);
  }
}

TEST_F(LocalizedStrings, IdsOutsideTheTablesReadAsEmpty) {
  ASSERT_STRNE(GetLocalizedString(kMaxTextId), L"");  // the last row is a real text
  for (int id : {kMaxTextId + 1, kMaxTextId + 100, INT_MAX, -1, INT_MIN}) {
    SCOPED_TRACE(id);
    for (int language : {kEnglishLanguageId, 7, 11}) {
      SetCurrentLanguageId(language);
      EXPECT_STREQ(GetLocalizedString(id), L"");
      EXPECT_STREQ(GetLanguageTableString(id), L"");
      EXPECT_STREQ(GetEnglishString(id), L"");
    }
  }
}

TEST_F(LocalizedStrings, RowsWithoutEnglishWordingAreEmptyNotNull) {
  int empty = 0;
  for (int id = 1; id <= kMaxTextId; ++id) {
    const wchar_t* text = GetLocalizedString(id);
    ASSERT_NE(text, nullptr) << id;
    if (!*text) ++empty;
  }
  EXPECT_GT(empty, 0);
}

TEST_F(LocalizedStrings, UntranslatedRowsOfATranslatedLanguageFallBackToEnglish) {
  SetCurrentLanguageId(7);  // German: its table holds no wording yet
  for (int id : {1, 2, 3, 4, 5, 3102, 5650, kMaxTextId}) {
    SCOPED_TRACE(id);
    EXPECT_STREQ(GetLocalizedString(id), GetEnglishString(id));
  }
  EXPECT_STREQ(GetLanguageTableString(1), L"Orbelle");  // the same in every table
  EXPECT_STREQ(GetLanguageTableString(4), L"");         // raw row: not translated
}

TEST_F(LocalizedStrings, LanguagesWithoutATableReadTheEnglishTable) {
  for (int language : {kEnglishLanguageId, 11, 0, -5}) {
    SCOPED_TRACE(language);
    SetCurrentLanguageId(language);
    EXPECT_STREQ(GetLanguageTableString(4), L"OK");
    EXPECT_STREQ(GetLocalizedString(4), L"OK");
  }
}

TEST_F(LocalizedStrings, EmptyAndDashRowsCountAsUntranslated) {
  struct Case {
    const wchar_t* row;
    bool untranslated;
  };
  const Case cases[] = {{L"", true},  {L"-", true},   {L"--", false},
                        {L"x", false}, {L"-x", false}, {L" ", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8FromWide(c.row));
    EXPECT_EQ(orbelle_texts::IsUntranslatedRow(c.row), c.untranslated);
  }
}

TEST_F(LocalizedStrings, EveryCatalogueLanguageHasATableWithTheProductName) {
  EXPECT_EQ(orbelle_texts::kTranslatedTableCount, 28u);
  for (const auto& table : orbelle_texts::kTranslatedTables) {
    SCOPED_TRACE(table.languageId);
    SetCurrentLanguageId(table.languageId);
    EXPECT_STREQ(GetLanguageTableString(0), L"");
    EXPECT_STREQ(GetLanguageTableString(1), L"Orbelle");
    EXPECT_STREQ(GetLocalizedString(5), L"Cancel");
  }
}

TEST_F(LocalizedStrings, FindLocalizedStringId) {
  struct Case {
    const char* label;
    const wchar_t* text;
    int id;
  };
  const Case cases[] = {
      {"product name", L"Orbelle", 1},
      {"case-insensitive", L"oRBELLE", 1},
      {"shared text gives the lower id", L"FONT SIZE", 190},  // 190 "Font size", 4898 "Font Size"
      {"empty text is id 0", L"", 0},
      {"unknown text", L"no such text anywhere", 0},
      {"null", nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FindLocalizedStringId(c.text), c.id);
  }
  ASSERT_EQ(_wcsicmp(GetEnglishString(4898), L"font size"), 0);
  SetCurrentLanguageId(7);
  EXPECT_EQ(FindLocalizedStringId(L"Cancel"), 5);  // through the English fallback
}

struct ExpansionCase {
  const char* label;
  std::wstring input;
  std::wstring expected;
};

std::vector<ExpansionCase> ExpansionCases() {
  const std::wstring t12 = GetEnglishString(12);
  return {
      {"reference inside text", L"a~5b", L"aCancelb"},
      {"digits after the id are consumed", L"~12abc", t12 + L"abc"},
      {"tilde at the end disappears", L"end~", L"end"},
      {"tilde without digits inserts text 0", L"~x", L"x"},
      {"leading zeros", L"~0004!", L"OK!"},
      {"id beyond the tables", L"[~99999]", L"[]"},
      {"second tilde right after the digits is copied", L"~4~5", L"OK~5"},
      {"two separate references", L"~4 ~5", L"OK Cancel"},
      {"no reference", L"plain text", L"plain text"},
      {"empty", L"", L""},
      {"sign is read but not skipped", L"~-3x", L"-3x"},
  };
}

TEST_F(LocalizedStrings, ExpandStringIdsWide) {
  for (const auto& c : ExpansionCases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ExpandStringIdsW(c.input), c.expected);
  }
}

TEST_F(LocalizedStrings, ExpandStringIdsNarrowIsUtf8) {
  for (const auto& c : ExpansionCases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ExpandStringIds(Utf8FromWide(c.input)), Utf8FromWide(c.expected));
  }
  EXPECT_EQ(ExpandStringIds("\xC3\xBC~4\xC3\xA9"), "\xC3\xBCOK\xC3\xA9");  // "ü~4é"
}

TEST_F(LocalizedStrings, ExpansionUsesTheCurrentLanguage) {
  SetCurrentLanguageId(7);
  EXPECT_EQ(ExpandStringIdsW(L"~1: ~5"), L"Orbelle: Cancel");
}

TEST_F(LocalizedStrings, TranslateXmlTreeExpandsNamesAndValuesOfEveryElement) {
  const char text[] = "<root t=\"~4\" e=\"\" n=\"x~2y\"><~3 a=\"~5\"><g><~1 /></g></~3></root>";
  XML3::XML doc;
  ASSERT_EQ(doc.Parse(text, std::strlen(text)), XML3::XML_SUCCESS);
  XML3::XMLElement& root = *doc.GetRootElement();
  TranslateXmlTree(root);

  EXPECT_EQ(root.GetElementName(), "root");
  EXPECT_EQ(root.GetVariable("t")->GetValue(), "OK");
  EXPECT_EQ(root.GetVariable("e")->GetValue(), "");
  EXPECT_EQ(root.GetVariable("n")->GetValue(), "xNoy");
  ASSERT_EQ(root.GetChildrenNum(), 1u);
  const auto& child = root.GetChildren()[0];
  EXPECT_EQ(child->GetElementName(), "Yes");
  EXPECT_EQ(child->GetVariable("a")->GetValue(), "Cancel");
  const auto& grandchild = child->GetChildren()[0]->GetChildren()[0];
  EXPECT_EQ(grandchild->GetElementName(), "Orbelle");
}

TEST_F(LocalizedStrings, TranslateXmlElementLeavesDescendantsAlone) {
  const char text[] = "<~4 v=\"~5\"><~3 /></~4>";
  XML3::XML doc;
  ASSERT_EQ(doc.Parse(text, std::strlen(text)), XML3::XML_SUCCESS);
  XML3::XMLElement& root = *doc.GetRootElement();
  TranslateXmlElement(root);
  EXPECT_EQ(root.GetElementName(), "OK");
  EXPECT_EQ(root.GetVariable("v")->GetValue(), "Cancel");
  EXPECT_EQ(root.GetChildren()[0]->GetElementName(), "~3");
}

TEST_F(LocalizedStrings, ResourceLanguageRule) {
  struct Case {
    int language;
    WORD resourceLanguage;
  };
  const Case cases[] = {
      {9, 0},        {11, 0},       {0, 0},        {-1, 0},       {34, 1058},    {4, 2052},
      {22, 2070},    {1, 1025},     {7, 1031},     {8, 1032},     {10, 1034},    {12, 1036},
      {13, 1037},    {16, 1040},    {17, 1041},    {18, 1042},    {19, 1043},    {20, 1044},
      {21, 1045},    {24, 1048},    {25, 1049},    {29, 1053},    {30, 1054},    {31, 1055},
      {32, 1056},    {33, 1057},    {41, 1065},    {42, 1066},    {57, 1081},    {69, 1093},
      {100, 1124},   {31748, 31748},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(GetResourceLanguage(c.language), c.resourceLanguage);
  }
}

TEST_F(LocalizedStrings, CurrentLanguageValues) {
  EXPECT_EQ(GetCurrentLanguageId(), kEnglishLanguageId);
  EXPECT_EQ(GetCurrentLanguageCode(), L"");
  SetCurrentLanguageId(7);
  SetCurrentLanguageCode(L"de");
  EXPECT_EQ(GetCurrentLanguageId(), 7);
  EXPECT_EQ(GetCurrentLanguageCode(), L"de");
}

TEST_F(LocalizedStrings, PrimaryLanguageOfPreferredList) {
  struct Case {
    const char* label;
    const wchar_t* list;
    unsigned long length;
    int expected;
  };
  const Case cases[] = {
      {"Italian", L"0410\0", 6, 16},
      {"French", L"040C\0", 6, 12},
      {"English (US), then German", L"0409\0" L"0407\0", 11, 9},
      {"Spanish, modern sort", L"0C0A\0", 6, 10},
      {"Chinese Traditional keeps only the primary id", L"7C04\0", 6, 4},
      {"too short", L"040\0", 3, 0},
      {"null", nullptr, 6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(PrimaryLanguageOfPreferredList(c.list, c.length), c.expected);
  }
}

TEST_F(LocalizedStrings, GetUserUILanguageIsAPrimaryId) {
  const int language = GetUserUILanguage();
  EXPECT_GE(language, 0);
  EXPECT_LT(language, 1024);
}

}  // namespace
