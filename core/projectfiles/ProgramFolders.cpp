// The program's user-data folders. Precedence per folder: the user's option, the installer's
// record, then a default (beside the program in portable mode, else under Documents). Options are
// read from the options document on every call (an absent option is created empty by the read, as
// all option reads do), the registry too, so a changed setting takes effect at once.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "projectfiles/FolderCreation.h"
#include "projectfiles/OpenProjectTestHooks.h"
#include "projectfiles/ProjectFiles.h"

#include "localization/LocalizedStrings.h"
#include "shell/AppState.h"
#include "shell/ProgramState.h"
#include "text/Utf8Text.h"
#include "xml3/XML3.h"

namespace {

constexpr wchar_t kInstallerKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    L"{5B2C72B7-E396-41CE-801D-EDA93EB4BA77}";

std::wstring& InstallerKeyOverride() {
  static std::wstring key;
  return key;
}

// The option `name` of the options document as text; empty when there is no document or the
// option is empty.
std::wstring ReadOption(const char* name) {
  const auto options = GetOptionsDocument();
  if (!options) {
    return {};
  }
  const auto variable = options->GetRootElement()->FindVariable(name, true);
  return variable ? WideFromUtf8(variable->GetValue()) : std::wstring();
}

// The installer's string value `name`, when it is longer than 2 characters (a bare drive such as
// "C:" does not count); else empty.
std::wstring ReadInstallerValue(const wchar_t* name) {
  const std::wstring& override = InstallerKeyOverride();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, override.empty() ? kInstallerKey : override.c_str(), 0,
                    KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return {};
  }
  std::wstring value;
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && bytes > 0) {
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &bytes) == ERROR_SUCCESS) {
      value.assign(buffer.data());
    }
  }
  RegCloseKey(key);
  return value.size() > 2 ? value : std::wstring();
}

// The user's Documents folder; empty when the system does not know it.
std::wstring DocumentsFolder() {
  PWSTR path = nullptr;
  std::wstring result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path) {
    result = path;
  }
  CoTaskMemFree(path);
  return result;
}

// Documents followed by the numbered text `textId` (which begins with a backslash), created with
// its parents; `fallback` when Documents is not known.
std::wstring DocumentsSubfolder(int textId, const wchar_t* fallback) {
  const std::wstring documents = DocumentsFolder();
  if (documents.empty()) {
    return fallback;
  }
  std::wstring folder = documents + GetLocalizedString(textId);
  CreateFolderWithParents(folder);
  return folder;
}

// A path that begins with "." is taken relative to the program folder: "." is the program folder
// itself, ".\x" the program folder followed by "\x", and any other text that begins with a dot
// (such as "..\x" or ".x") the program folder, a backslash and the text. Replacing only the dot
// would glue such texts to the folder's name ("C:\Orbelle..\x", "C:\Orbelle.x").
std::wstring ExpandProgramRelative(const std::wstring& path) {
  if (path.empty() || path[0] != L'.') {
    return path;
  }
  if (path == L".") {
    return ProgramFolder();
  }
  if (path[1] == L'\\' || path[1] == L'/') {
    return ProgramFolder() + path.substr(1);
  }
  return ProgramFolder() + L"\\" + path;
}

}  // namespace

void SetInstallerKeyForTesting(std::wstring subKey) { InstallerKeyOverride() = std::move(subKey); }

std::wstring GetProjectsFolder() {
  std::wstring folder = ReadOption("prjf");
  if (folder.empty()) {
    folder = ReadInstallerValue(L"InstallationDirProjects");
  }
  if (folder.empty()) {
    folder = PortableMode ? std::wstring(L".") : DocumentsSubfolder(3288, L".");
  }
  return ExpandProgramRelative(folder);
}

std::wstring GetOrchestraFolder() {
  std::wstring folder = ReadOption("of");
  if (folder.empty()) {
    folder = ReadInstallerValue(L"InstallationDirOrchestra");
  }
  if (folder.empty()) {
    folder = PortableMode ? std::wstring(L".\\ORCHESTRA") : DocumentsSubfolder(4477, L".\\ORCHESTRA");
  }
  return folder;
}

std::wstring GetPluginsFolder() {
  std::wstring folder = ReadOption("plf");
  if (folder.empty()) {
    folder = PortableMode ? std::wstring(L".\\PLUGINS") : DocumentsSubfolder(4479, L".\\PLUGINS");
  }
  return folder;
}

std::wstring GetCrashReportsFolder() {
  const std::wstring documents = DocumentsFolder();
  std::wstring folder = documents.empty() ? ProgramFolder() + L"\\CRASHREPORTS"
                                          : documents + GetLocalizedString(4478);
  CreateFolderWithParents(folder);
  return folder;
}
