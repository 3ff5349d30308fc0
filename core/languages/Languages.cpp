// The UI-language choice: catalogue, picker, link handler, start-up offer and settings.
//
// The catalogue is read on every BuildLanguageList (it is small), so the language list always
// mirrors it. The credit lines ("i") are empty: no translation ships yet, so there is nobody to
// credit.
#include "languages/Languages.h"

#include "localization/LocalizedStrings.h"
#include "paths/Paths.h"
#include "shell/AppState.h"
#include "shell/W.h"
#include "text/TextFormat.h"
#include "text/Utf8Text.h"
#include "xml3/XML3.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <mutex>

const char kLanguageCatalogue[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<languages>\r\n"
    "\t<l n=\"English\" n2=\"\" s=\"en\" p=\"1\" langid=\"9\" i=\"\" guid=\"\" />\r\n"
    "\t<l n=\"Arabic\" n2=\"العربية\" s=\"ar\" p=\"1\" langid=\"1\" i=\"\" />\r\n"
    "\t<l n=\"Bengali\" n2=\"বাংলা\" s=\"bn\" p=\"1\" langid=\"69\" i=\"\" />\r\n"
    "\t<l n=\"Chinese Simplified\" n2=\"中文\" s=\"zh\" p=\"1\" langid=\"4\" i=\"\" />\r\n"
    "\t<l n=\"Chinese Traditional\" n2=\"繁體中文\" s=\"zh-tw\" p=\"1\" langid=\"31748\" i=\"\" />\r\n"
    "\t<l n=\"Dutch\" n2=\"Nederlands\" s=\"nl\" p=\"1\" langid=\"19\" i=\"\" />\r\n"
    "\t<l n=\"French\" n2=\"Français\" s=\"fr\" p=\"1\" langid=\"12\" i=\"\" />\r\n"
    "\t<l n=\"German\" n2=\"Deutsch\" s=\"de\" p=\"1\" langid=\"7\" i=\"\" />\r\n"
    "\t<l n=\"Greek\" n2=\"Ελληνικά\" s=\"gr\" p=\"1\" langid=\"8\" i=\"\" />\r\n"
    "\t<l n=\"Hebrew\" n2=\"עברית\" s=\"he\" p=\"1\" langid=\"13\" i=\"\" />\r\n"
    "\t<l n=\"Hindi\" n2=\"हिन्दी\" s=\"hi\" p=\"1\" langid=\"57\" i=\"\" />\r\n"
    "\t<l n=\"Indonesian\" n2=\"Bahasa Indonesia\" s=\"id\" p=\"1\" langid=\"33\" i=\"\" />\r\n"
    "\t<l n=\"Italian\" n2=\"Italiano\" s=\"it\" p=\"1\" langid=\"16\" i=\"\" />\r\n"
    "\t<l n=\"Japanese\" n2=\"日本語\" s=\"ja\" p=\"1\" langid=\"17\" i=\"\" />\r\n"
    "\t<l n=\"Korean\" n2=\"한국어\" s=\"ko\" p=\"1\" langid=\"18\" i=\"\" />\r\n"
    "\t<l n=\"Norwegian\" n2=\"Norsk\" s=\"no\" p=\"1\" langid=\"20\" i=\"\" />\r\n"
    "\t<l n=\"Persian\" n2=\"فارسی\" s=\"fa\" p=\"1\" langid=\"41\" i=\"\" />\r\n"
    "\t<l n=\"Polish\" n2=\"Polski\" s=\"pl\" p=\"1\" langid=\"21\" i=\"\" />\r\n"
    "\t<l n=\"Portuguese\" n2=\"Português\" s=\"pt\" p=\"1\" langid=\"22\" i=\"\" />\r\n"
    "\t<l n=\"Romanian\" n2=\"română\" s=\"ro\" p=\"1\" langid=\"24\" i=\"\" />\r\n"
    "\t<l n=\"Russian\" n2=\"русский язык\" s=\"ru\" p=\"1\" langid=\"25\" i=\"\" />\r\n"
    "\t<l n=\"Spanish\" n2=\"Espagnol\" s=\"es\" p=\"1\" langid=\"10\" i=\"\" />\r\n"
    "\t<l n=\"Swedish\" n2=\"Svenska\" s=\"sv\" p=\"1\" langid=\"29\" i=\"\" />\r\n"
    "\t<l n=\"Tagalog\" n2=\"Tagalog\" s=\"fil\" p=\"1\" langid=\"100\" i=\"\" />\r\n"
    "\t<l n=\"Thai\" n2=\"ภาษาไทย\" s=\"th\" p=\"1\" langid=\"30\" i=\"\" />\r\n"
    "\t<l n=\"Turkish\" n2=\"Türkçe\" s=\"tr\" p=\"1\" langid=\"31\" i=\"\" />\r\n"
    "\t<l n=\"Ukranian\" n2=\"українська\" s=\"uk\" p=\"1\" langid=\"34\" i=\"\" />\r\n"
    "\t<l n=\"Urdu\" n2=\"اردو\" s=\"ur\" p=\"1\" langid=\"32\" i=\"\" />\r\n"
    "\t<l n=\"Vietnamese\" n2=\"Tiếng Việt\" s=\"vi\" p=\"1\" langid=\"42\" i=\"\" />\r\n"
    "</languages>\r\n";

namespace {

std::mutex g_listLock;
std::vector<LanguageEntry> g_languageList;

std::string AttributeText(const XML3::XMLElement& element, const char* name) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValue() : std::string();
}

// A missing or unreadable number keeps 0.
template <typename T>
T ScanAttribute(const XML3::XMLElement& element, const char* name, const char* format) {
  T value = 0;
  std::sscanf(AttributeText(element, name).c_str(), format, &value);
  return value;
}

LanguageEntry ReadEntry(const XML3::XMLElement& element) {
  LanguageEntry entry;
  entry.englishName = WideFromUtf8(AttributeText(element, "n"));
  entry.nativeName = WideFromUtf8(AttributeText(element, "n2"));
  entry.code = WideFromUtf8(AttributeText(element, "s"));
  entry.completion = ScanAttribute<float>(element, "p", "%f");
  entry.url64 = AttributeText(element, "url64");
  entry.url32 = AttributeText(element, "url32");
  entry.langid = ScanAttribute<unsigned>(element, "langid", "%u");
  entry.force = ScanAttribute<int>(element, "force", "%i") != 0;
  return entry;
}

constexpr TASKDIALOG_FLAGS kDialogFlags =
    TDF_ENABLE_HYPERLINKS | TDF_USE_HICON_MAIN | TDF_USE_HICON_FOOTER;

}  // namespace

HRESULT LoadLanguageSetting() {
  const auto document = GetOptionsDocument();
  if (!document) return E_FAIL;
  XML3::XMLElement* root = document->GetRootElement();
  SetCurrentLanguageCode(WideFromUtf8(root->GetOrAddVariable("language")->GetValue()));
  SetCurrentLanguageId(root->GetOrAddVariable("languageid")->GetValueInt(kEnglishLanguageId));
  return S_OK;
}

std::wstring BuildLanguageList(HWND /*owner: the picker's owner; the text does not depend on it*/) {
  XML3::XML catalogue;
  catalogue.Parse(kLanguageCatalogue, std::strlen(kLanguageCatalogue));
  const int userLanguage = GetUserUILanguage();

  std::vector<LanguageEntry> list;
  std::wstring links;
  for (const auto& element : catalogue.GetRootElement()->GetChildren()) {
    LanguageEntry entry = ReadEntry(*element);
    if (!entry.force && userLanguage == static_cast<int>(entry.langid)) entry.force = true;

    std::wstring line = FormatWide(L"<a href=\"#%s\">%s", entry.code.c_str(),
                                   entry.englishName.c_str());
    if (!entry.nativeName.empty()) line += L" (" + entry.nativeName + L")";
    bool listed = true;
    if (!entry.url64.empty()) {
      if (entry.force) {
        line += FormatWide(L" (%.0f%% completed)", entry.completion * 100.0);
      } else if (entry.completion < 0.9f) {
        listed = false;
      }
    }
    line += L"</a> \r\n";
    line += FormatWide(L"%s\r\n\r\n", WideFromUtf8(AttributeText(*element, "i")).c_str());
    if (listed) links += line;
    list.push_back(std::move(entry));
  }

  std::lock_guard<std::mutex> lock(g_listLock);
  g_languageList = std::move(list);
  return links;
}

std::vector<LanguageEntry> GetLanguageList() {
  std::lock_guard<std::mutex> lock(g_listLock);
  return g_languageList;
}

void ShowLanguagePicker(HWND owner) {
  const std::wstring links = BuildLanguageList(owner);
  if (links.empty()) return;
  const std::wstring content =
      FormatWide(L"Select one of the available languages.\r\n\r\n%s", links.c_str());
  const std::wstring footer =
      FormatWide(L"If you want to become a translator, please click <a href=\"%s\">here</a>.",
                 kTranslatorsPage);

  TASKDIALOGCONFIG config = {};
  config.cbSize = sizeof(config);
  config.hwndParent = owner;
  config.dwFlags = kDialogFlags;
  config.hMainIcon = GetMainIcon();
  config.hFooterIcon = GetMainIcon();
  config.pszWindowTitle = L"Orbelle";
  config.pszMainInstruction = L"Orbelle";
  config.pszContent = content.c_str();
  config.pszFooter = footer.c_str();
  config.pfCallback = LanguageLinkClicked;
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

HRESULT CALLBACK LanguageLinkClicked(HWND window, UINT notification, WPARAM, LPARAM lParam,
                                     LONG_PTR) {
  const auto* link = reinterpret_cast<const wchar_t*>(lParam);
  if (notification != TDN_HYPERLINK_CLICKED || !link) return S_OK;
  if (link[0] != L'#') {
    ShellExecuteW(nullptr, L"open", link, nullptr, nullptr, SW_SHOWNORMAL);
    return S_FALSE;
  }

  const std::wstring code = link + 1;
  for (const LanguageEntry& entry : GetLanguageList()) {
    if (entry.code != code) continue;
    if (const auto document = GetOptionsDocument()) {
      XML3::XMLElement* root = document->GetRootElement();
      root->GetOrAddVariable("language")->SetValueString(Utf8FromWide(entry.code));
      root->GetOrAddVariable("languageid")->SetValueUInt(entry.langid);
    }
    SaveSettings();
    SetCurrentLanguageCode(entry.code);
    SetCurrentLanguageId(static_cast<int>(entry.langid));
    break;
  }

  if (W::GetMain(false)) {
    MessageBoxW(window, L"Restart Orbelle to take effect.", L"Orbelle", MB_OK);
  }
  if (const auto application = W::GetMain(true)) application->RebuildMainMenu();
  SendMessageW(window, TDM_CLICK_BUTTON, IDOK, 0);
  return S_OK;
}

bool PrepareTranslationOffer(int userLanguage) {
  const auto document = GetOptionsDocument();
  if (!document) return false;
  if (userLanguage == 0 || userLanguage == kEnglishLanguageId ||
      userLanguage == GetCurrentLanguageId()) {
    return false;
  }
  const auto messages = document->GetRootElement()->FindElement("langmessages", true);
  const std::string mark = FormatString("l%i", userLanguage);
  const auto variable = messages->GetVariable(mark.c_str());
  const int made = variable ? variable->GetValueInt(0) : 0;
  if (made > 0) {
    if (made == 2) SetStartPageNotice(L"Translation Available");
    return false;
  }
  messages->GetOrAddVariable(mark.c_str())->SetValueInt(2);
  SaveSettings();
  return true;
}

void OfferTranslation() noexcept {
  try {
    if (!PrepareTranslationOffer(GetUserUILanguage())) return;
    const TASKDIALOG_BUTTON buttons[] = {{1, GetLocalizedString(3)}, {2, GetLocalizedString(5650)}};
    TASKDIALOGCONFIG config = {};
    config.cbSize = sizeof(config);
    config.dwFlags = kDialogFlags;
    config.hMainIcon = GetMainIcon();
    config.hFooterIcon = GetMainIcon();
    config.pszWindowTitle = L"Orbelle";
    config.pszMainInstruction = L"Orbelle";
    config.pszContent = L"There is a language translation available for Orbelle. View languages now?";
    config.cButtons = 2;
    config.pButtons = buttons;
    int button = 0;
    if (SUCCEEDED(TaskDialogIndirect(&config, &button, nullptr, nullptr)) && button == 1) {
      ShowLanguagePicker(nullptr);
    }
  } catch (...) {
    // The offer is a convenience; it never takes the program down.
  }
}
