// The package is written entry by entry straight from the files: each file is read whole into
// memory (the zip writer takes whole entries), so the largest media file bounds the memory used.
// A file that cannot be read fails the package instead of packing an empty entry: a copy of the
// project that silently lost a media file is worse than no copy. Files are packed in name order
// so that a package's layout does not depend on the file system's listing order.
#include "updater/ProjectPackage.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "files/Files.h"
#include "files/Zip.h"
#include "shell/W.h"
#include "text/Utf8Text.h"

namespace {

struct PackedFile {
  std::wstring path;
  std::wstring entry;
};

std::wstring FullPath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return path;
  }
  std::wstring full(needed, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  full.resize(written < needed ? written : 0);
  while (full.size() > 3 && full.back() == L'\\') {
    full.pop_back();
  }
  return full.empty() ? path : full;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() && SamePath(text.substr(text.size() - tail.size()), tail);
}

// The document and recovery copies beside it and the backup zips: not media of the project.
bool IsProjectFileBesideDocument(const std::wstring& name) {
  return EndsWithNoCase(name, L".ob2") || EndsWithNoCase(name, L".projectbackups.zip") ||
         EndsWithNoCase(name, L".recoverybackups.zip");
}

void Collect(const std::wstring& folder, const std::wstring& relative, bool top,
             const std::wstring& skipFile, const std::wstring& skipFolder,
             std::vector<PackedFile>& files) {
  WIN32_FIND_DATAW data = {};
  HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    return;
  }
  std::vector<WIN32_FIND_DATAW> found;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") {
      found.push_back(data);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(found.begin(), found.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
    return wcscmp(a.cFileName, b.cFileName) < 0;
  });

  for (const auto& entry : found) {
    const std::wstring name = entry.cFileName;
    const std::wstring path = folder + L"\\" + name;
    const std::wstring entryName = relative.empty() ? name : relative + L"\\" + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      continue;
    }
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!skipFolder.empty() && SamePath(path, skipFolder)) {
        continue;
      }
      Collect(path, entryName, false, skipFile, skipFolder, files);
      continue;
    }
    if (SamePath(path, skipFile) || (top && IsProjectFileBesideDocument(name))) {
      continue;
    }
    files.push_back({path, entryName});
  }
}

bool AddFile(ZipHandle archive, const std::wstring& path, const std::wstring& entryName) {
  std::vector<unsigned char> bytes;
  if (!ReadFileToBuffer(path.c_str(), bytes)) {
    return false;
  }
  const std::string name = Utf8FromWide(entryName);
  return SUCCEEDED(ZipAddEntry(archive, name.c_str(), bytes.data(), bytes.size()));
}

}  // namespace

bool PackageProject(const W& app, const std::wstring& packagePath) {
  if (app.projectFolder.empty() || packagePath.empty()) {
    return false;
  }
  const std::wstring folder = FullPath(app.projectFolder);
  const std::wstring document = folder + L"\\" + app.projectFileName;
  const std::wstring package = FullPath(packagePath);
  std::wstring packageFolder = package.substr(0, package.find_last_of(L'\\'));
  const std::wstring below = folder + L"\\";
  if (!(packageFolder.size() > below.size() && SamePath(packageFolder.substr(0, below.size()), below))) {
    packageFolder.clear();
  }

  std::vector<PackedFile> files;
  Collect(folder, L"", true, package, packageFolder, files);

  ZipHandle archive = nullptr;
  ZipOpen(archive, Utf8FromWide(package).c_str(), 1);
  if (!archive) {
    return false;
  }
  bool complete = AddFile(archive, document, L"project.ob2");
  for (size_t i = 0; complete && i < files.size(); ++i) {
    complete = AddFile(archive, files[i].path, files[i].entry);
  }
  if (FAILED(ZipClose(archive))) {
    complete = false;
  }
  if (!complete) {
    DeleteFileW(package.c_str());
  }
  return complete;
}
