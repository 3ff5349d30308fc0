// Temporary file names and the remembered temporary files.
//
// The remembered list lives in an object that is never destroyed, so a late caller (a static
// destructor of another module) never touches a dead container; the files are deleted by an
// atexit handler registered when the list is first used, which runs on every normal exit. The list
// is added to from UI and worker threads, so it has a lock.
#include "paths/Paths.h"

#include "localization/LocalizedStrings.h"
#include "shell/W.h"
#include "text/TextFormat.h"

#include <shlobj.h>

#include <cstdlib>
#include <mutex>

namespace {

struct RememberedFiles {
  std::mutex lock;
  std::vector<std::wstring> files;
};

void DeleteRememberedFiles();

RememberedFiles& Remembered() {
  static RememberedFiles* list = [] {
    auto* made = new RememberedFiles;
    std::atexit(DeleteRememberedFiles);
    return made;
  }();
  return *list;
}

void DeleteRememberedFiles() {
  std::vector<std::wstring> files;
  {
    auto& list = Remembered();
    std::lock_guard guard(list.lock);
    files.swap(list.files);
  }
  for (const auto& file : files) {
    DeleteFileW(file.c_str());
  }
}

std::wstring WithTrailingBackslash(std::wstring folder) {
  if (folder.empty() || folder.back() != L'\\') {
    folder += L'\\';
  }
  return folder;
}

std::wstring SystemTempFolder() {
  wchar_t buffer[MAX_PATH + 2] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH + 1) {
    return {};
  }
  return WithTrailingBackslash(buffer);
}

// The program's temporary folder (with its trailing "\"), created with its missing parents.
std::wstring ProgramTempFolder() {
  const std::wstring system = SystemTempFolder();
  if (system.empty()) {
    return {};
  }
  const std::wstring folder = system + L"Orbelle2{55344D5C-209D-4C0D-B82F-4A4228B801F5}\\";
  const std::wstring bare = folder.substr(0, folder.size() - 1);
  SHCreateDirectory(nullptr, bare.c_str());
  return folder;
}

// A unique name made by GetTempFileNameW in `folder`, the reserving file deleted again; "" on
// failure, with the system's error code left for the caller.
std::wstring UniqueName(const std::wstring& folder, const wchar_t* prefix) {
  wchar_t name[MAX_PATH + 1] = {};
  if (folder.empty() || !GetTempFileNameW(folder.c_str(), prefix ? prefix : L"", 0, name)) {
    return {};
  }
  DeleteFileW(name);
  return name;
}

std::wstring ProfileLocalLowFolder() {
  wchar_t profile[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile))) {
    return {};
  }
  std::wstring folder(profile);
  while (!folder.empty() && folder.back() == L'\\') {
    folder.pop_back();
  }
  return folder + GetLocalizedString(3102);
}

}  // namespace

void RememberTempFile(std::wstring path) {
  auto& list = Remembered();
  std::lock_guard guard(list.lock);
  list.files.push_back(std::move(path));
}

std::wstring GetTempFilePath(const wchar_t* prefix, const wchar_t* folder, const wchar_t* name) {
  std::wstring target = ProgramTempFolder();
  const bool ownFolder = !(folder && *folder);
  if (!ownFolder) {
    target = folder;
  }

  if (name && *name) {
    while (!target.empty() && target.back() == L'\\') {
      target.pop_back();
    }
    const wchar_t* bare = name;
    while (*bare == L'\\') {
      ++bare;
    }
    return target + L"\\" + bare;
  }

  std::wstring made = UniqueName(target, prefix);
  if (made.empty() && GetLastError() == ERROR_ACCESS_DENIED) {
    made = UniqueName(ProfileLocalLowFolder(), prefix);
  }
  if (!made.empty() && ownFolder) {
    RememberTempFile(made);
  }
  return made;
}

std::wstring MakeTempFilePath(const wchar_t* prefix, const wchar_t* extension) {
  std::wstring folder;
  for (const auto& window : W::Windows()) {
    if (window && !window->tempFolder.empty()) {
      folder = window->tempFolder;
    }
  }
  if (folder.empty()) {
    folder = SystemTempFolder();
  }
  std::wstring made = UniqueName(folder, prefix);
  if (!made.empty() && extension && *extension) {
    made += L'.';
    made += extension;
  }
  return made;
}

std::wstring MakeTimestampName(const wchar_t* extension) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  if (extension && *extension) {
    return FormatWide(L"\\%04u-%02u-%02u-%02u-%02u-%02u.%s", now.wYear, now.wMonth, now.wDay,
                      now.wHour, now.wMinute, now.wSecond, extension);
  }
  return FormatWide(L"\\%04u-%02u-%02u-%02u-%02u-%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                    now.wMinute, now.wSecond);
}

HANDLE CreateNewTempFile(const wchar_t* prefix, DWORD access, DWORD flagsAndAttributes,
                         std::wstring& path) noexcept {
  constexpr int kAttempts = 16;
  try {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      path = GetTempFilePath(prefix, nullptr, nullptr);
      if (path.empty()) break;
      HANDLE file = CreateFileW(path.c_str(), access, 0, nullptr, CREATE_NEW, flagsAndAttributes, nullptr);
      if (file != INVALID_HANDLE_VALUE) return file;
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
  } catch (...) {
  }
  path.clear();
  return INVALID_HANDLE_VALUE;
}
