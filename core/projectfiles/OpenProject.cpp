// Opening a project from whatever the user points at, the recent-projects list and the two zip
// package operations.
//
// Hazards handled here:
// - Package entries come from outside: an entry name may try to climb out of the target folder
//   ("..", a rooted or absolute path, a drive, an alternate data stream, a device name). Each
//   name is checked by its components and the resolved full path must still lie inside the
//   target folder; anything else is skipped.
// - Two packages unpacked in the same minute would share the dated folder and overwrite each
//   other's files: the folder is created exclusively, with "-2", "-3", ... when it exists.
// - An "ob2z:" name becomes part of a URL: only plain characters are accepted.
// - Zip packages and disk images must never become the open project's document (a later save
//   would overwrite them with the project document): a zip is always unpacked, and an image that
//   cannot be mounted is refused.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "projectfiles/FolderCreation.h"
#include "projectfiles/OpenProjectTestHooks.h"
#include "projectfiles/ProjectFiles.h"
#include "projectfiles/ProjectWindow.h"

#include "files/Download.h"
#include "files/Files.h"
#include "files/Zip.h"
#include "localization/LocalizedStrings.h"
#include "paths/MediaKinds.h"
#include "paths/Paths.h"
#include "shell/AppState.h"
#include "shell/MainWindowParams.h"
#include "shell/VirtualDisk.h"
#include "text/TextFormat.h"
#include "text/Utf8Text.h"
#include "ui/AppMessageBox.h"
#include "ui/DialogMode.h"
#include "ui/ProgressTask.h"
#include "xml3/XML3.h"

namespace {

constexpr size_t kMaxRecentProjects = 10;
constexpr char kDefaultExamplesUrl[] = "https://examples.orbelle.app/";
constexpr wchar_t kProjectFileName[] = L"project.ob2";

ExampleDownloader& ExampleDownloaderOverride() {
  static ExampleDownloader downloader;
  return downloader;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, wcslen(prefix), prefix) == 0;
}

bool IsExistingFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return {};
  }
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) {
    return {};
  }
  full.resize(length);
  return full;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// An example's name may hold ASCII letters and digits, "-", "_", "." and spaces, but no ".."; it
// must not be empty.
bool IsSafeExampleName(const std::wstring& name) {
  if (name.empty() || name.find(L"..") != std::wstring::npos) {
    return false;
  }
  for (wchar_t c : name) {
    const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                       (c >= L'0' && c <= L'9') || c == L'-' || c == L'_' || c == L'.' ||
                       c == L' ';
    if (!plain) {
      return false;
    }
  }
  return true;
}

// The examples server's address from the option "examplesurl" (read without creating it), with
// a trailing "/".
std::string ExamplesBaseUrl() {
  std::string base;
  if (const auto options = GetOptionsDocument()) {
    if (const auto variable = options->GetRootElement()->GetVariable("examplesurl")) {
      base = variable->GetValue();
    }
  }
  if (base.empty()) {
    base = kDefaultExamplesUrl;
  }
  if (base.back() != '/') {
    base += '/';
  }
  return base;
}

// The example's URL: the base address, "examples/", the name (spaces as "%20") and ".zip". The
// name has passed IsSafeExampleName, so it is ASCII.
std::string ExampleUrl(const std::wstring& name) {
  std::string url = ExamplesBaseUrl() + "examples/";
  for (wchar_t c : name) {
    if (c == L' ') {
      url += "%20";
    } else {
      url += static_cast<char>(c);
    }
  }
  return url + ".zip";
}

std::vector<unsigned char> DownloadExample(const std::string& url) {
  if (const ExampleDownloader& downloader = ExampleDownloaderOverride()) {
    return downloader(url);
  }
  return DownloadUrlToBuffer(url.c_str(), true, true);
}

// The relative wide path of a package entry below the target folder ("\" between folders), or
// empty when the name must not be written: empty, rooted ("/" or "\" first), holding ":" (drive
// letters, alternate data streams), an empty component, or a component of dots and spaces only
// ("..", and forms that Windows trims to it).
std::wstring SafeEntryPath(const std::string& entryName) {
  std::wstring name = WideFromUtf8(entryName);
  if (name.empty() || name[0] == L'/' || name[0] == L'\\' ||
      name.find(L':') != std::wstring::npos) {
    return {};
  }
  const bool folderEntry = name.back() == L'/' || name.back() == L'\\';
  if (folderEntry) {
    name.pop_back();
  }
  std::wstring relative;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of(L"/\\", start);
    const std::wstring component =
        name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (component.empty() || component.find_first_not_of(L". ") == std::wstring::npos) {
      return {};
    }
    for (wchar_t c : component) {
      if (c < 0x20) {
        return {};
      }
    }
    if (!relative.empty()) {
      relative += L'\\';
    }
    relative += component;
    if (end == std::wstring::npos) {
      break;
    }
    start = end + 1;
  }
  return relative;
}

// `folder` joined with `name` by one backslash (a drive root such as C:\ ends in one already).
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  return !folder.empty() && folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

// True when the full form of `path` lies strictly inside `folder` (a full path). Catches what the
// name check cannot see, such as device names.
bool IsInsideFolder(const std::wstring& path, const std::wstring& folder) {
  const std::wstring full = FullPath(path);
  const std::wstring prefix = JoinPath(folder, L"");
  return full.size() > prefix.size() && EqualNoCase(full.substr(0, prefix.size()), prefix);
}

// Makes a new folder "<projects folder>\YYYY-MM-DD-hh-mm" (local time), or with "-2", "-3", ...
// appended when that name is taken. Each candidate is created exclusively, so two unpacks never
// share a folder. Empty when no folder could be made.
std::wstring MakeDatedProjectFolder() {
  std::wstring parent = GetProjectsFolder();
  while (parent.size() > 3 && (parent.back() == L'\\' || parent.back() == L'/')) {
    parent.pop_back();
  }
  parent = FullPath(parent);
  if (parent.empty() || !CreateFolderWithParents(parent)) {
    return {};
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::wstring base = JoinPath(
      parent,
      FormatWide(L"%04u-%02u-%02u-%02u-%02u", static_cast<unsigned>(now.wYear),
                 static_cast<unsigned>(now.wMonth), static_cast<unsigned>(now.wDay),
                 static_cast<unsigned>(now.wHour), static_cast<unsigned>(now.wMinute)));
  for (int number = 1; number < 10000; ++number) {
    const std::wstring candidate = number == 1 ? base : base + FormatWide(L"-%i", number);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      return candidate;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      return {};
    }
  }
  return {};
}

// True when the file's bytes hold an element opener ("<" followed by a name); a file that cannot
// be read or holds no element has no root element.
bool ReadProjectDocument(const std::wstring& path, XML3::XML& document) {
  // The document reader refuses files of 2 GiB and more; so is this (a disk image can be huge).
  const int64_t size = GetFileSizeByName(path.c_str());
  if (size < 0 || size >= 0x80000000LL) {
    return false;
  }
  std::vector<unsigned char> bytes;
  if (!ReadFileToBuffer(path.c_str(), bytes)) {
    return false;
  }
  bool hasElement = false;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    const unsigned char next = bytes[i + 1];
    if (bytes[i] == '<' && next != '?' && next != '!' && next != '/' && next > ' ') {
      hasElement = true;
      break;
    }
  }
  if (!hasElement) {
    return false;
  }
  bytes.push_back(0);
  document.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size() - 1);
  return true;
}

// Rewrites the options element "recent" from the list and saves the settings.
void StoreRecentProjects(const std::vector<std::pair<std::wstring, std::wstring>>& list) {
  const auto options = GetOptionsDocument();
  if (!options) {
    return;
  }
  XML3::XMLElement& recent = *options->GetRootElement()->FindElement("recent", true);
  while (recent.GetChildrenNum() > 0) {
    recent.RemoveElement(recent.GetChildren().back().get());
  }
  for (const auto& [file, name] : list) {
    XML3::XMLElement& entry = *recent.AddElement("p");
    entry.GetOrAddVariable("n")->SetWideString(name);
    entry.GetOrAddVariable("f")->SetWideString(file);
  }
  SaveSettings();
}

}  // namespace

ExampleDownloader SetExampleDownloaderForTesting(ExampleDownloader downloader) {
  return std::exchange(ExampleDownloaderOverride(), std::move(downloader));
}

std::vector<std::pair<std::wstring, std::wstring>>& RecentProjects() {
  static std::vector<std::pair<std::wstring, std::wstring>> list;
  static bool loaded = false;
  if (!loaded) {
    if (const auto options = GetOptionsDocument()) {
      loaded = true;
      if (const auto recent = options->GetRootElement()->FindElement("recent")) {
        for (const auto& entry : recent->GetChildren()) {
          const auto file = entry->GetVariable("f");
          const auto name = entry->GetVariable("n");
          if (file && !file->GetValue().empty()) {
            list.emplace_back(WideFromUtf8(file->GetValue()),
                              name ? WideFromUtf8(name->GetValue()) : std::wstring());
          }
        }
        while (list.size() > kMaxRecentProjects) {
          list.erase(list.begin());
        }
      }
    }
  }
  return list;
}

void AddRecentProject(const std::wstring& projectFile) {
  XML3::XML document;
  if (!ReadProjectDocument(projectFile, document)) {
    return;
  }
  std::wstring name;
  if (const auto variable = document.GetRootElement()->GetVariable("n")) {
    name = WideFromUtf8(variable->GetValue());
  }
  if (name.empty()) {
    name = GetLocalizedString(3473);
  }
  auto& list = RecentProjects();
  while (list.size() >= kMaxRecentProjects) {
    list.erase(list.begin());
  }
  for (const auto& entry : list) {
    if (EqualNoCase(entry.first, projectFile)) {
      return;
    }
  }
  list.emplace_back(projectFile, name);
  StoreRecentProjects(list);
}

bool OpenProjectPackage(HWND owner, const std::wstring& packagePath,
                        const std::wstring& targetFolder, bool doNotOpen) {
  // Without a path the cloud-drive dialog (owned by `owner`) would supply the package; that
  // dialog is not part of the program, so there is nothing to open.
  (void)owner;
  if (packagePath.empty()) {
    return false;
  }
  std::vector<unsigned char> package;
  if (!ReadFileToBuffer(packagePath.c_str(), package) || package.empty()) {
    return false;
  }
  ZipHandle archive = nullptr;
  ZipOpenFromMemory(archive, package.data(), package.size());
  if (!archive) {
    return false;
  }
  package.clear();
  package.shrink_to_fit();

  std::wstring folder;
  if (targetFolder.empty()) {
    folder = MakeDatedProjectFolder();
  } else {
    folder = FullPath(targetFolder);
    while (folder.size() > 3 && folder.back() == L'\\') {
      folder.pop_back();
    }
    if (!folder.empty() && !CreateFolderWithParents(folder)) {
      folder.clear();
    }
  }
  if (folder.empty()) {
    ZipClose(archive);
    return false;
  }

  std::vector<ZipEntryInfo> entries;
  ZipListEntries(archive, entries);
  bool projectFileWritten = false;
  for (const ZipEntryInfo& entry : entries) {
    const std::wstring relative = SafeEntryPath(entry.name);
    if (relative.empty()) {
      continue;
    }
    const std::wstring target = JoinPath(folder, relative);
    if (!IsInsideFolder(target, folder)) {
      continue;
    }
    if (entry.directory) {
      CreateFolderWithParents(target);
      continue;
    }
    const size_t slash = relative.find_last_of(L'\\');
    if (slash != std::wstring::npos) {
      CreateFolderWithParents(JoinPath(folder, relative.substr(0, slash)));
    }
    if (SUCCEEDED(ZipExtractEntryToFile(archive, entry.name.c_str(), target.c_str())) &&
        EqualNoCase(relative, kProjectFileName)) {
      projectFileWritten = true;
    }
  }
  ZipClose(archive);
  if (!projectFileWritten) {
    return false;
  }
  if (doNotOpen) {
    return true;
  }
  return OpenProject(JoinPath(folder, kProjectFileName), nullptr);
}

bool OpenProject(const std::wstring& givenPath, HWND startWindow) {
  std::wstring path = givenPath;
  const bool fromDialog = path.empty();
  if (fromDialog) {
    static const wchar_t kFilter[] = L"*.ob2;*.zip;*.vhd;*.vhdx\0*.ob2;*.zip;*.vhd;*.vhdx\0";
    path = OpenFileDialog(startWindow, kFilter, 1, nullptr, nullptr, nullptr);
    if (path.empty()) {
      return false;
    }
  }
  const std::wstring extension = GetFileExtension(path.c_str());

  if (!fromDialog && path.find(L"recovery") != std::wstring::npos && extension == L"ob2") {
    AppMessageBox(nullptr, GetLocalizedString(4460), L"Orbelle", MB_OK | MB_SYSTEMMODAL);
    return false;
  }

  if (!fromDialog && StartsWith(path, L"ob2z:")) {
    std::wstring name = path.substr(5);
    if (!name.empty() && name.back() == L'"') {
      name.pop_back();
    }
    if (!IsSafeExampleName(name)) {
      return false;
    }
    const std::vector<unsigned char> package = DownloadExample(ExampleUrl(name));
    if (package.empty()) {
      return false;
    }
    const std::wstring packagePath = GetTempFilePath(L"ob2z", nullptr, nullptr) + L".zip";
    if (packagePath.size() <= 4 || !WriteBufferToFile(packagePath.c_str(), package, true)) {
      return false;
    }
    return OpenProjectPackage(nullptr, packagePath, {}, false);
  }

  // A package is always unpacked, whoever hands it in: opened as a project document, the next
  // save would replace the package with that document.
  if (extension == L"zip") {
    return OpenProjectPackage(nullptr, path, {}, false);
  }

  bool fromImage = false;
  if (extension == L"vhd" || extension == L"vhdx") {
    std::wstring mounted = path;
    if (!MountVirtualDisk(mounted, nullptr)) {
      // The image itself is no project document (a save would overwrite it): refuse it.
      return false;
    }
    AddRecentProject(path);
    path = JoinPath(mounted, kProjectFileName);
    fromImage = true;
  }

  const int kind = GetMediaKindFromExtension(path.c_str());
  if (kind == 0 || kind == 2 || kind == 8) {
    return false;
  }
  if (!IsExistingFile(path)) {
    return false;
  }

  if (UseMediaSubfolders) {
    const std::wstring folder = GetDirectoryPart(path.c_str());
    bool anySubfolder = false;
    for (const std::wstring& name : MediaSubfolderNames()) {
      if (IsExistingFolder(folder + L"\\" + name)) {
        anySubfolder = true;
        break;
      }
    }
    if (!anySubfolder) {
      UseMediaSubfolders = false;
    }
  }

  MainWindowParams params;
  params.projectFile = path;
  if (!fromImage) {
    AddRecentProject(path);
  }

  const bool classic = DialogMode == kClassicDialogMode;
  if (!classic && startWindow) {
    ShowWindow(startWindow, SW_HIDE);
  }
  PathOnlyRequest& request = OpenPathOnlyRequest();
  if (request.active) {
    request.path = path;
    return true;
  }
  const HWND window = CreateMainWindow(params);
  if (!classic && startWindow) {
    if (window) {
      DestroyWindow(startWindow);
    } else {
      // Nothing was opened: the user gets the start window back instead of no window at all.
      ShowWindow(startWindow, SW_SHOW);
    }
  }
  return window != nullptr;
}

bool ZipFilesWithProgress(const std::wstring& archivePath, const std::vector<std::wstring>& sources,
                          const std::vector<std::string>& entryNames) {
  ProgressTask progress;
  progress.Start(nullptr, GetMainIcon(), GetLocalizedString(4462), GetLocalizedString(112),
                 L"Operation is in progress", false, true, false);
  ZipHandle archive = nullptr;
  ZipOpen(archive, Utf8FromWide(archivePath).c_str(), 1);
  if (!archive) {
    return false;
  }
  bool allAdded = true;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (i >= entryNames.size()) {
      allAdded = false;
      break;
    }
    std::vector<unsigned char> bytes;
    if (!ReadFileToBuffer(sources[i].c_str(), bytes)) {
      bytes.clear();
    }
    if (FAILED(ZipAddEntry(archive, entryNames[i].c_str(), bytes.data(), bytes.size()))) {
      allAdded = false;
      break;
    }
  }
  progress.Close();
  const bool finished = SUCCEEDED(ZipClose(archive));
  return allAdded && finished;
}
