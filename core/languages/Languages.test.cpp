#include "languages/Languages.h"

#include "localization/LocalizedStrings.h"
#include "shell/AppState.h"
#include "shell/W.h"
#include "text/Utf8Text.h"
#include "xml3/XML3.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

std::shared_ptr<XML3::XML> MakeOptions(const char* text) {
  auto document = std::make_shared<XML3::XML>();
  document->Parse(text, std::strlen(text));
  return document;
}

std::string RootAttribute(const XML3::XML& document, const char* name) {
  const auto variable = document.GetRootElement()->GetVariable(name);
  return variable ? variable->GetValue() : std::string("<missing>");
}

// Every test starts and ends without options document, in English, with no notice; the window
// list stays empty, so the link handler shows no message box.
class Languages : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    SetOptionsDocument(nullptr);
    SetCurrentLanguageId(kEnglishLanguageId);
    SetCurrentLanguageCode(L"");
    SetStartPageNotice(L"");
    ASSERT_TRUE(W::Windows().empty());
  }
  static HRESULT ClickLink(const wchar_t* link) {
    return LanguageLinkClicked(nullptr, TDN_HYPERLINK_CLICKED, 0,
                               reinterpret_cast<LPARAM>(link), 0);
  }
};

// --- LoadLanguageSetting ---

TEST_F(Languages, LoadLanguageSettingWithoutOptionsDocumentFails) {
  SetCurrentLanguageId(12);
  SetCurrentLanguageCode(L"fr");
  EXPECT_EQ(LoadLanguageSetting(), E_FAIL);
  EXPECT_EQ(GetCurrentLanguageId(), 12);
  EXPECT_EQ(GetCurrentLanguageCode(), L"fr");
}

TEST_F(Languages, LoadLanguageSettingReadsTheRootAttributes) {
  struct Case {
    const char* label;
    const char* options;
    int id;
    const wchar_t* code;
  };
  const Case cases[] = {
      {"German", "<options language=\"de\" languageid=\"7\" />", 7, L"de"},
      {"Chinese Traditional", "<options language=\"zh-tw\" languageid=\"31748\" />", 31748,
       L"zh-tw"},
      {"both missing", "<options />", 9, L""},
      {"empty id", "<options language=\"es\" languageid=\"\" />", 9, L"es"},
      {"unreadable id", "<options languageid=\"German\" />", 9, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetCurrentLanguageId(12);
    const auto options = MakeOptions(c.options);
    SetOptionsDocument(options);
    EXPECT_EQ(LoadLanguageSetting(), S_OK);
    EXPECT_EQ(GetCurrentLanguageId(), c.id);
    EXPECT_EQ(GetCurrentLanguageCode(), c.code);
    // Missing attributes are created (empty).
    EXPECT_NE(RootAttribute(*options, "language"), "<missing>");
    EXPECT_NE(RootAttribute(*options, "languageid"), "<missing>");
  }
}

// --- Catalogue and BuildLanguageList ---

TEST_F(Languages, CatalogueListsThe29LanguagesInOrder) {
  BuildLanguageList(nullptr);
  const auto list = GetLanguageList();
  struct Row {
    const wchar_t* code;
    const wchar_t* name;
    uint32_t langid;
  };
  const Row rows[] = {
      {L"en", L"English", 9},        {L"ar", L"Arabic", 1},
      {L"bn", L"Bengali", 69},       {L"zh", L"Chinese Simplified", 4},
      {L"zh-tw", L"Chinese Traditional", 31748},
      {L"nl", L"Dutch", 19},         {L"fr", L"French", 12},
      {L"de", L"German", 7},         {L"gr", L"Greek", 8},
      {L"he", L"Hebrew", 13},        {L"hi", L"Hindi", 57},
      {L"id", L"Indonesian", 33},    {L"it", L"Italian", 16},
      {L"ja", L"Japanese", 17},      {L"ko", L"Korean", 18},
      {L"no", L"Norwegian", 20},     {L"fa", L"Persian", 41},
      {L"pl", L"Polish", 21},        {L"pt", L"Portuguese", 22},
      {L"ro", L"Romanian", 24},      {L"ru", L"Russian", 25},
      {L"es", L"Spanish", 10},       {L"sv", L"Swedish", 29},
      {L"fil", L"Tagalog", 100},     {L"th", L"Thai", 30},
      {L"tr", L"Turkish", 31},       {L"uk", L"Ukranian", 34},
      {L"ur", L"Urdu", 32},          {L"vi", L"Vietnamese", 42},
  };
  ASSERT_EQ(list.size(), std::size(rows));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(Utf8FromWide(rows[i].code));
    EXPECT_EQ(list[i].code, rows[i].code);
    EXPECT_EQ(list[i].englishName, rows[i].name);
    EXPECT_EQ(list[i].langid, rows[i].langid);
    EXPECT_FLOAT_EQ(list[i].completion, 1.0f);
    EXPECT_TRUE(list[i].url64.empty());
    EXPECT_TRUE(list[i].url32.empty());
  }
  EXPECT_EQ(list[0].nativeName, L"");
  EXPECT_EQ(list[7].nativeName, L"Deutsch");
  EXPECT_EQ(list[8].nativeName, L"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC");  // Greek
  EXPECT_EQ(list[4].nativeName, L"\u7E41\u9AD4\u4E2D\u6587");  // Chinese Traditional
}

TEST_F(Languages, BuildLanguageListGivesOneLinkLinePerLanguage) {
  const std::wstring links = BuildLanguageList(nullptr);
  const std::wstring english = L"<a href=\"#en\">English</a> \r\n\r\n\r\n";
  const std::wstring german = L"<a href=\"#de\">German (Deutsch)</a> \r\n\r\n\r\n";
  const std::wstring tagalog = L"<a href=\"#fil\">Tagalog (Tagalog)</a> \r\n\r\n\r\n";
  EXPECT_EQ(links.compare(0, english.size(), english), 0);
  EXPECT_NE(links.find(german), std::wstring::npos);
  EXPECT_NE(links.find(tagalog), std::wstring::npos);
  size_t lines = 0;
  for (size_t at = links.find(L"<a href=\"#"); at != std::wstring::npos;
       at = links.find(L"<a href=\"#", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 29u);
  const std::wstring last = L"<a href=\"#vi\">Vietnamese (Ti\u1EBFng Vi\u1EC7t)</a> \r\n\r\n\r\n";
  ASSERT_GE(links.size(), last.size());
  EXPECT_EQ(links.substr(links.size() - last.size()), last);
}

// --- LanguageLinkClicked ---

TEST_F(Languages, LinkToGermanStoresTheChoice) {
  BuildLanguageList(nullptr);
  const auto options = MakeOptions("<options language=\"en\" languageid=\"9\" />");
  SetOptionsDocument(options);
  EXPECT_EQ(ClickLink(L"#de"), S_OK);
  EXPECT_EQ(RootAttribute(*options, "language"), "de");
  EXPECT_EQ(RootAttribute(*options, "languageid"), "7");
  EXPECT_EQ(GetCurrentLanguageCode(), L"de");
  EXPECT_EQ(GetCurrentLanguageId(), 7);
  EXPECT_STREQ(GetLocalizedString(4), L"OK");  // texts come from the German table at once
}

TEST_F(Languages, LinkWithoutOptionsDocumentChangesOnlyTheCurrentLanguage) {
  BuildLanguageList(nullptr);
  EXPECT_EQ(ClickLink(L"#zh-tw"), S_OK);
  EXPECT_EQ(GetCurrentLanguageCode(), L"zh-tw");
  EXPECT_EQ(GetCurrentLanguageId(), 31748);
}

TEST_F(Languages, LinksThatMatchNoLanguageChangeNothing) {
  BuildLanguageList(nullptr);
  for (const wchar_t* link : {L"#xx", L"#", L"#DE", L"#de ", L"#d"}) {
    SCOPED_TRACE(Utf8FromWide(link));
    const auto options = MakeOptions("<options language=\"en\" languageid=\"9\" />");
    SetOptionsDocument(options);
    EXPECT_EQ(ClickLink(link), S_OK);
    EXPECT_EQ(RootAttribute(*options, "language"), "en");
    EXPECT_EQ(RootAttribute(*options, "languageid"), "9");
    EXPECT_EQ(GetCurrentLanguageId(), kEnglishLanguageId);
    EXPECT_EQ(GetCurrentLanguageCode(), L"");
  }
}

TEST_F(Languages, OtherNotificationsAreIgnored) {
  BuildLanguageList(nullptr);
  const wchar_t link[] = L"#de";
  for (UINT notification : {TDN_CREATED, TDN_BUTTON_CLICKED, TDN_DESTROYED}) {
    SCOPED_TRACE(notification);
    EXPECT_EQ(LanguageLinkClicked(nullptr, notification, 0, reinterpret_cast<LPARAM>(link), 0),
              S_OK);
    EXPECT_EQ(GetCurrentLanguageId(), kEnglishLanguageId);
  }
  EXPECT_EQ(LanguageLinkClicked(nullptr, TDN_HYPERLINK_CLICKED, 0, 0, 0), S_OK);
  EXPECT_EQ(GetCurrentLanguageId(), kEnglishLanguageId);
}

// --- The start-up offer's decision ---

TEST_F(Languages, OfferIsNotDueWithoutOptionsDocument) {
  EXPECT_FALSE(PrepareTranslationOffer(7));
  EXPECT_EQ(GetStartPageNotice(), L"");
}

TEST_F(Languages, OfferIsNotDueForEnglishTheCurrentLanguageOrNoLanguage) {
  const auto options = MakeOptions("<options />");
  SetOptionsDocument(options);
  SetCurrentLanguageId(16);
  for (int language : {0, 9, 16}) {
    SCOPED_TRACE(language);
    EXPECT_FALSE(PrepareTranslationOffer(language));
  }
  EXPECT_EQ(options->GetRootElement()->FindElement("langmessages"), nullptr);
  EXPECT_EQ(GetStartPageNotice(), L"");
}

TEST_F(Languages, OfferMarkDecides) {
  struct Case {
    const char* label;
    const char* options;
    bool due;
    const wchar_t* notice;
    const char* markAfter;
  };
  const Case cases[] = {
      {"first time", "<options />", true, L"", "2"},
      {"empty mark", "<options><langmessages l7=\"\" /></options>", true, L"", "2"},
      {"mark 1 suppresses quietly", "<options><langmessages l7=\"1\" /></options>", false, L"",
       "1"},
      {"mark 2 sets the notice", "<options><langmessages l7=\"2\" /></options>", false,
       L"Translation Available", "2"},
      {"mark of another language", "<options><langmessages l12=\"2\" /></options>", true, L"",
       "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetStartPageNotice(L"");
    const auto options = MakeOptions(c.options);
    SetOptionsDocument(options);
    EXPECT_EQ(PrepareTranslationOffer(7), c.due);
    EXPECT_EQ(GetStartPageNotice(), c.notice);
    const auto messages = options->GetRootElement()->FindElement("langmessages");
    ASSERT_NE(messages, nullptr);
    ASSERT_NE(messages->GetVariable("l7"), nullptr);
    EXPECT_EQ(messages->GetVariable("l7")->GetValue(), c.markAfter);
  }
}

TEST_F(Languages, OfferIsMadeOncePerWindowsLanguage) {
  const auto options = MakeOptions("<options />");
  SetOptionsDocument(options);
  EXPECT_TRUE(PrepareTranslationOffer(7));
  EXPECT_EQ(GetStartPageNotice(), L"");
  EXPECT_FALSE(PrepareTranslationOffer(7));
  EXPECT_EQ(GetStartPageNotice(), L"Translation Available");
}

TEST_F(Languages, OfferWithoutOptionsDocumentShowsNothing) {
  OfferTranslation();  // returns at once: no document, so no dialog
  EXPECT_EQ(GetStartPageNotice(), L"");
}

}  // namespace
