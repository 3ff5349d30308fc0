#pragma once
// Numbered texts: every user-visible text is fetched by its id (0..5752) from compiled-in tables,
// one per user-interface language, with English standing in for every row a translation lacks.
// Texts assembled at run time (captions, dialog templates, XML-described forms, menus) refer to
// texts as "~" followed by decimal digits; the expansion functions below replace those references.
// This header also owns the current UI language and the loading of dialog, menu and data
// resources in that language.
//
// Threads: the lookups and expansions may be called from any thread and, GetLocalizedString and
// GetEnglishString included, during static initialisation (they then answer in English). The
// current language is a pair of process-wide values without a common lock: a reader may see the
// old or the new language around a switch (each value on its own is read and written safely).
// The window and resource functions follow the usual Win32 rule: call them on the thread that
// owns (or is to own) the windows.
#include <windows.h>

#include <string>
#include <vector>

namespace XML3 {
class XMLElement;
}

// The highest text id. Ids outside 0..kMaxTextId read as "".
inline constexpr int kMaxTextId = 5752;
// The language whose table is the fallback of every other one (Windows primary id of English).
inline constexpr int kEnglishLanguageId = 9;

// --- Text lookup ---------------------------------------------------------------------------

// The text of `id` in the current language: the translated row, or the English row when the
// translated one is empty or "-" (compared case-insensitively). Never null; "" outside 0..5752.
const wchar_t* GetLocalizedString(int id) noexcept;
// The raw row of the current language's table (English when the current language has no table of
// its own), without fallback. Never null; "" outside 0..5752.
const wchar_t* GetLanguageTableString(int id) noexcept;
// The English row. Never null; "" outside 0..5752.
const wchar_t* GetEnglishString(int id) noexcept;
// The lowest id whose GetLocalizedString text equals `text` case-insensitively; 0 when none does
// or `text` is null ("" matches id 0).
int FindLocalizedStringId(const wchar_t* text) noexcept;

// --- Expansion of ~NNNN references ---------------------------------------------------------

// Every "~" followed by an optional sign, white space and decimal digits (read as strtol reads
// them; no digits read as 0) is replaced by GetLocalizedString of that number; the digits that
// follow are dropped. The character that ends the digits is copied as it is, even when it is
// another "~" (so "~4~5" gives the text of 4 followed by "~5"). A "~" with no digits after it
// inserts text 0, the empty text, so it disappears. The narrow form works on UTF-8.
std::string ExpandStringIds(const std::string& text);
std::wstring ExpandStringIdsW(const std::wstring& text);

// Expands the references in a window's caption in place. Captions are read into 1000 characters
// (so at most 999 are kept); a caption without "~" is left untouched (no SetWindowTextW call).
void TranslateWindowText(HWND window);
// TranslateWindowText on `window` and then on every descendant window.
void TranslateDialog(HWND window);
// Expands the references in the values of all attributes of `element` (empty values are left
// alone) and then in its name.
void TranslateXmlElement(XML3::XMLElement& element);
// TranslateXmlElement on every descendant (depth first, pre-order) and then on `element`.
void TranslateXmlTree(XML3::XMLElement& element);

// --- The current UI language ---------------------------------------------------------------

// The current UI language: a Windows primary language id (31748 for Chinese Traditional), 9 at
// load. An id without a table of its own reads the English table and the neutral resources.
int GetCurrentLanguageId() noexcept;
void SetCurrentLanguageId(int languageId) noexcept;
// The current language code, such as "de"; empty at load. Returned as a copy.
std::wstring GetCurrentLanguageCode();
void SetCurrentLanguageCode(const std::wstring& code);

// The primary language id of the user's first preferred Windows UI language, 0 on failure.
int GetUserUILanguage() noexcept;
// The parsing half of GetUserUILanguage: `languages` is the list that GetUserPreferredUILanguages
// returns with MUI_LANGUAGE_ID (hexadecimal identifiers such as "0407", each ended by a zero),
// `length` the count it reported. Gives the primary id (low 10 bits) of the first identifier when
// `length` is above 3, else 0.
int PrimaryLanguageOfPreferredList(const wchar_t* languages, unsigned long length) noexcept;

// --- Localized resources -------------------------------------------------------------------

// The resource language (primary id | sub-language << 10) that the UI language `languageId` uses
// for dialogs, menus and data resources: 0 (neutral) for English and for every language the
// catalogue does not list.
WORD GetResourceLanguage(int languageId) noexcept;

// The loaders below look the resource up in `language`'s resource language first and fall back to
// the system's own choice (the neutral resource) when that copy is missing or unusable. `language`
// -1 means the current UI language; any other value is used with `subLanguage` as given. A null
// `module` means the program's own module. Failures are those of the fallback: a null window or
// menu, -1 from the dialog box.
HWND CreateLocalizedDialog(HINSTANCE module, const wchar_t* templateName, HWND owner,
                           DLGPROC dialogProc, LPARAM initParam, int language = -1,
                           int subLanguage = 0);
INT_PTR LocalizedDialogBox(HINSTANCE module, const wchar_t* templateName, HWND owner,
                           DLGPROC dialogProc, LPARAM initParam, int language = -1,
                           int subLanguage = 0);
HMENU LoadLocalizedMenu(HINSTANCE module, const wchar_t* menuName, int language = -1,
                        int subLanguage = 0);
// S_OK with the resource's bytes in `out`; otherwise the result of LoadResourceData's neutral
// load: E_NOINTERFACE when the resource is missing, E_FAIL when it cannot be loaded; `out` is
// then left as it was.
HRESULT LoadLocalizedResource(HMODULE module, const wchar_t* name, const wchar_t* type,
                              std::vector<unsigned char>& out, int language = -1,
                              int subLanguage = 0) noexcept;
