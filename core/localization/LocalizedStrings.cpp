// Numbered texts, their expansion, the current UI language and the localized resource loaders.
//
// Design: the tables are constant-initialised arrays (TextTables.h), and the current language id
// is an atomic int constant-initialised to English, so GetLocalizedString works during static
// initialisation and needs no lock. The language code is a string, which a concurrent write could
// tear, so it sits behind a slim reader/writer lock and is handed out as a copy.
#include "localization/LocalizedStrings.h"

#include "localization/TextTables.h"
#include "text/Utf8Text.h"
#include "vision/ResourceData.h"
#include "xml3/XML3.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

namespace {

static_assert(orbelle_texts::kMaxTextId == kMaxTextId);

constinit std::atomic<int> g_languageId{kEnglishLanguageId};

constinit SRWLOCK g_codeLock = SRWLOCK_INIT;
std::wstring g_languageCode;

bool IsTextId(int id) noexcept { return id >= 0 && id <= kMaxTextId; }

const orbelle_texts::TextTable* FindTable(int languageId) noexcept {
  for (const auto& table : orbelle_texts::kTranslatedTables) {
    if (table.languageId == languageId) return &table;
  }
  return nullptr;
}

const wchar_t* RowOf(const orbelle_texts::TextTable& table, int id) noexcept {
  return static_cast<std::size_t>(id) < table.rowCount ? table.rows[id] : L"";
}

template <typename Char>
long ReadIdAfterTilde(const Char* text);
template <>
long ReadIdAfterTilde<char>(const char* text) {
  return std::strtol(text, nullptr, 10);
}
template <>
long ReadIdAfterTilde<wchar_t>(const wchar_t* text) {
  return std::wcstol(text, nullptr, 10);
}

int ClampToInt(long value) noexcept {
  // Anything outside int reads as an id beyond the tables, i.e. "".
  return (value < 0 || value > kMaxTextId) ? -1 : static_cast<int>(value);
}

template <typename String, typename AppendText>
String Expand(const String& text, AppendText appendText) {
  using Char = typename String::value_type;
  String result;
  result.reserve(text.size());
  bool inDigits = false;
  const Char* data = text.c_str();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Char c = data[i];
    if (!inDigits && c == Char('~')) {
      appendText(result, ClampToInt(ReadIdAfterTilde<Char>(data + i + 1)));
      inDigits = true;
      continue;
    }
    if (inDigits) {
      if (c >= Char('0') && c <= Char('9')) continue;
      inDigits = false;
    }
    result.push_back(c);
  }
  return result;
}

BOOL CALLBACK TranslateChild(HWND child, LPARAM) {
  TranslateWindowText(child);
  return TRUE;
}

WORD LanguageWord(int language, int subLanguage) noexcept {
  if (language == -1) return GetResourceLanguage(GetCurrentLanguageId());
  return static_cast<WORD>((static_cast<unsigned>(subLanguage) << 10) |
                           static_cast<unsigned>(language));
}

HMODULE OwnModuleIfNull(HMODULE module) noexcept {
  return module ? module : GetModuleHandleW(nullptr);
}

// The bytes of the resource in exactly the given language, or null (size 0).
const void* LockResourceInLanguage(HMODULE module, const wchar_t* type, const wchar_t* name,
                                   WORD language, DWORD* size) noexcept {
  *size = 0;
  HRSRC found = FindResourceExW(module, type, name, language);
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return nullptr;
  const void* bytes = LockResource(loaded);
  if (bytes) *size = SizeofResource(module, found);
  return bytes;
}

}  // namespace

// --- Text lookup ---------------------------------------------------------------------------

const wchar_t* GetEnglishString(int id) noexcept {
  return IsTextId(id) ? orbelle_texts::kEnglishTexts[id] : L"";
}

const wchar_t* GetLanguageTableString(int id) noexcept {
  if (!IsTextId(id)) return L"";
  const auto* table = FindTable(GetCurrentLanguageId());
  return table ? RowOf(*table, id) : orbelle_texts::kEnglishTexts[id];
}

const wchar_t* GetLocalizedString(int id) noexcept {
  if (!IsTextId(id)) return L"";
  const int language = GetCurrentLanguageId();
  if (language == kEnglishLanguageId) return orbelle_texts::kEnglishTexts[id];
  const auto* table = FindTable(language);
  if (!table) return orbelle_texts::kEnglishTexts[id];
  const wchar_t* row = RowOf(*table, id);
  return orbelle_texts::IsUntranslatedRow(row) ? orbelle_texts::kEnglishTexts[id] : row;
}

int FindLocalizedStringId(const wchar_t* text) noexcept {
  if (!text) return 0;
  for (int id = 0; id <= kMaxTextId; ++id) {
    if (_wcsicmp(GetLocalizedString(id), text) == 0) return id;
  }
  return 0;
}

// --- Expansion -----------------------------------------------------------------------------

std::string ExpandStringIds(const std::string& text) {
  return Expand(text, [](std::string& out, int id) { out += Utf8FromWide(GetLocalizedString(id)); });
}

std::wstring ExpandStringIdsW(const std::wstring& text) {
  return Expand(text, [](std::wstring& out, int id) { out += GetLocalizedString(id); });
}

void TranslateWindowText(HWND window) {
  wchar_t caption[1000] = {};
  GetWindowTextW(window, caption, 1000);
  if (!std::wcschr(caption, L'~')) return;
  SetWindowTextW(window, ExpandStringIdsW(caption).c_str());
}

void TranslateDialog(HWND window) {
  TranslateWindowText(window);
  EnumChildWindows(window, TranslateChild, 0);
}

void TranslateXmlElement(XML3::XMLElement& element) {
  for (const auto& variable : element.GetVariables()) {
    if (!variable->GetValue().empty()) variable->SetValueString(ExpandStringIds(variable->GetValue()));
  }
  element.SetElementName(ExpandStringIds(element.GetElementName()).c_str());
}

void TranslateXmlTree(XML3::XMLElement& element) {
  std::vector<std::shared_ptr<XML3::XMLElement>> descendants;
  element.CollectDescendants(descendants);
  for (const auto& descendant : descendants) TranslateXmlElement(*descendant);
  TranslateXmlElement(element);
}

// --- The current UI language ---------------------------------------------------------------

int GetCurrentLanguageId() noexcept { return g_languageId.load(std::memory_order_relaxed); }

void SetCurrentLanguageId(int languageId) noexcept {
  g_languageId.store(languageId, std::memory_order_relaxed);
}

std::wstring GetCurrentLanguageCode() {
  AcquireSRWLockShared(&g_codeLock);
  std::wstring copy;
  try {
    copy = g_languageCode;
  } catch (...) {
    ReleaseSRWLockShared(&g_codeLock);
    throw;
  }
  ReleaseSRWLockShared(&g_codeLock);
  return copy;
}

void SetCurrentLanguageCode(const std::wstring& code) {
  std::wstring copy = code;  // allocate outside the lock
  AcquireSRWLockExclusive(&g_codeLock);
  g_languageCode.swap(copy);
  ReleaseSRWLockExclusive(&g_codeLock);
}

int PrimaryLanguageOfPreferredList(const wchar_t* languages, unsigned long length) noexcept {
  if (!languages || length <= 3) return 0;
  const unsigned long identifier = std::wcstoul(languages, nullptr, 16);
  return static_cast<int>(identifier & 0x3FF);
}

int GetUserUILanguage() noexcept {
  wchar_t languages[1000] = {};
  ULONG count = 0;
  ULONG length = 1000;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_ID, &count, languages, &length)) return 0;
  return PrimaryLanguageOfPreferredList(languages, length);
}

// --- Localized resources -------------------------------------------------------------------

WORD GetResourceLanguage(int languageId) noexcept {
  int subLanguage = 0;
  switch (languageId) {
    case 4:
    case 22:
      subLanguage = 2;
      break;
    case 1: case 7: case 8: case 10: case 12: case 13: case 16: case 17: case 18: case 19:
    case 20: case 21: case 24: case 25: case 29: case 30: case 31: case 32: case 33: case 34:
    case 41: case 42: case 57: case 69: case 100: case 31748:
      subLanguage = 1;
      break;
    default:
      return 0;
  }
  return static_cast<WORD>(static_cast<unsigned>(languageId) |
                           (static_cast<unsigned>(subLanguage) << 10));
}

HWND CreateLocalizedDialog(HINSTANCE module, const wchar_t* templateName, HWND owner,
                           DLGPROC dialogProc, LPARAM initParam, int language, int subLanguage) {
  module = OwnModuleIfNull(module);
  DWORD size = 0;
  const void* bytes = LockResourceInLanguage(module, RT_DIALOG, templateName,
                                             LanguageWord(language, subLanguage), &size);
  if (bytes) {
    HWND dialog = CreateDialogIndirectParamW(module, static_cast<LPCDLGTEMPLATEW>(bytes), owner,
                                             dialogProc, initParam);
    if (dialog) return dialog;
  }
  return CreateDialogParamW(module, templateName, owner, dialogProc, initParam);
}

INT_PTR LocalizedDialogBox(HINSTANCE module, const wchar_t* templateName, HWND owner,
                           DLGPROC dialogProc, LPARAM initParam, int language, int subLanguage) {
  module = OwnModuleIfNull(module);
  DWORD size = 0;
  const void* bytes = LockResourceInLanguage(module, RT_DIALOG, templateName,
                                             LanguageWord(language, subLanguage), &size);
  if (bytes) {
    return DialogBoxIndirectParamW(module, static_cast<LPCDLGTEMPLATEW>(bytes), owner, dialogProc,
                                   initParam);
  }
  return DialogBoxParamW(module, templateName, owner, dialogProc, initParam);
}

HMENU LoadLocalizedMenu(HINSTANCE module, const wchar_t* menuName, int language, int subLanguage) {
  module = OwnModuleIfNull(module);
  DWORD size = 0;
  const void* bytes =
      LockResourceInLanguage(module, RT_MENU, menuName, LanguageWord(language, subLanguage), &size);
  if (bytes) {
    if (HMENU menu = LoadMenuIndirectW(bytes)) return menu;
  }
  return LoadMenuW(module, menuName);
}

HRESULT LoadLocalizedResource(HMODULE module, const wchar_t* name, const wchar_t* type,
                              std::vector<unsigned char>& out, int language,
                              int subLanguage) noexcept {
  DWORD size = 0;
  const void* bytes =
      LockResourceInLanguage(module, type, name, LanguageWord(language, subLanguage), &size);
  if (bytes) {
    try {
      std::vector<unsigned char> data(size);
      if (size) std::memcpy(data.data(), bytes, size);
      out = std::move(data);
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  return LoadResourceData(module, name, type, out);
}
