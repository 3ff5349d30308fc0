#pragma once
// The choice of the user-interface language: the built-in catalogue of the 29 languages, the
// picker in which the user chooses one, the one-time offer at start-up to switch to the user's
// Windows language, and the two options-document settings that remember the choice (root
// attributes "language" and "languageid"; child "langmessages" for the offer).
//
// Threads:
// - LoadLanguageSetting: the main thread (the options reader, at start).
// - BuildLanguageList, ShowLanguagePicker, LanguageLinkClicked: the thread that shows the picker,
//   the main thread or the offer thread. The language list is guarded by its own lock.
// - OfferTranslation (and PrepareTranslationOffer): its own detached thread at start-up.
//   Hazard: the offer thread, and the picker it opens, set attributes of the options document
//   directly although the document belongs to the main thread (the file itself is written there,
//   through SaveSettings); a main-thread change of the same document at that moment would race.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// One row of the language catalogue.
struct LanguageEntry {
  std::wstring code;         // "de"; the picker's link target after "#"
  std::wstring englishName;  // "German"; the link text
  std::wstring nativeName;   // "Deutsch"; shown in parentheses when not empty
  float completion = 0;      // 0..1
  std::string url64;         // language-pack download addresses (UTF-8); empty in every row
  std::string url32;
  bool force = false;        // always listed with its completion
  uint32_t langid = 0;       // Windows primary language id (31748 for Chinese Traditional)
};

// The built-in catalogue: UTF-8 XML, root "languages", one child "l" per language.
extern const char kLanguageCatalogue[];

// The translators' page, linked from the picker's footer.
inline constexpr wchar_t kTranslatorsPage[] = L"https://www.orbelle.app/translate.php?start=1";

// Reads the current language code and id from the options document (attributes "language" and
// "languageid", created empty when missing; an empty or unreadable id reads as 9). S_OK, or
// E_FAIL when there is no options document (the current language then stays as it was).
HRESULT LoadLanguageSetting();

// Refills the language list from the catalogue and returns the picker's link text: one line per
// listed language, "<a href=\"#code\">English name (native name)</a> \r\n" followed by the credit
// line and "\r\n\r\n". `owner` is the picker's owner (not used for the text).
std::wstring BuildLanguageList(HWND owner);
// A copy of the language list as the last BuildLanguageList left it (catalogue order).
std::vector<LanguageEntry> GetLanguageList();

// The picker task dialog, owned by `owner` (may be null); shows nothing when the link text is
// empty. Returns when the user closes it.
void ShowLanguagePicker(HWND owner);

// The picker's task-dialog callback. A hyperlink notification with a link "#code" of a listed
// language stores the code and id in the options document (when it exists), saves the settings
// and makes them the current language; every "#" link then shows "Restart Orbelle to take effect."
// (when the application object exists), rebuilds the main menu and closes the picker. Any other
// link is opened with the shell (S_FALSE). Other notifications: S_OK, nothing done.
HRESULT CALLBACK LanguageLinkClicked(HWND window, UINT notification, WPARAM wParam, LPARAM lParam,
                                     LONG_PTR referenceData);

// The start-up offer: when the user's Windows UI language is neither English nor the current
// language and the offer was not made for it before, marks it as made, saves the settings and asks
// whether to show the picker. Swallows every exception.
void OfferTranslation() noexcept;
// The decision half of OfferTranslation for the Windows UI language `userLanguage`: true when the
// question is due (the mark "langmessages"/"l<id>" has then been set to 2 and SaveSettings
// called). When the mark is already 2 it sets the start page's notice to "Translation Available";
// any mark above 0 suppresses the question.
bool PrepareTranslationOffer(int userLanguage);
