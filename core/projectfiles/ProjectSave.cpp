// W::SaveProject: the project document and everything around it (the copy into another folder,
// the backup of the replaced document, recovery and crash-recovery copies, the clean-up after a
// successful save).
//
// Design:
// - The document is written to a new file beside it and then moved over the old one
//   (MoveFileEx with REPLACE_EXISTING and WRITE_THROUGH). A save that cannot write (read-only
//   file, full disk) therefore leaves the previous document byte for byte; the project stays
//   marked modified, message 4475 is shown and the result is empty, so every caller sees the
//   failure. A recovery copy that cannot be written is not reported to the user, but its result
//   is empty too.
// - The backup zip and the recovery backup zip only grow. The zip reader finds entries by name,
//   so a name the zip already holds (two saves in one minute, a recovery copy number used again)
//   gets " (2)", " (3)", ... before its ".ob2": every entry stays readable.
// - Recovery copies are deleted only after the recovery backup zip that holds them was finished.
// - A new recovery or crash-recovery copy never replaces an existing file, except the 99th when
//   all 99 names are taken.
// - Saving into another folder packs the project (document and media) into that folder and
//   unpacks it there; the current folder keeps the document it had, which is copied aside first
//   and put back after packing.
//
// Threads: main (window) thread only.
#include <windows.h>

#include <string>
#include <vector>

#include "files/Files.h"
#include "files/Zip.h"
#include "localization/LocalizedStrings.h"
#include "paths/Paths.h"
#include "projectfiles/ProjectDocument.h"
#include "projectfiles/ProjectFiles.h"
#include "projectfiles/ProjectSaveTestHooks.h"
#include "shell/W.h"
#include "text/TextFormat.h"
#include "text/Utf8Text.h"
#include "ui/AppMessageBox.h"
#include "ui/SaveOptions.h"
#include "updater/ProjectPackage.h"
#include "xml3/XML3.h"

ProjectFileTestHooks& ProjectFileHooks() {
  static ProjectFileTestHooks hooks;
  return hooks;
}

namespace {

constexpr const wchar_t* kProductName = L"Orbelle";
constexpr int kMaxNumberedCopies = 99;

// Shows the wait cursor until the object goes; the arrow comes back at every exit.
class WaitCursor {
 public:
  WaitCursor() { SetCursor(LoadCursorW(nullptr, IDC_WAIT)); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  ~WaitCursor() { SetCursor(LoadCursorW(nullptr, IDC_ARROW)); }
};

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

void Message(HWND owner, int textId, UINT flags) {
  AppMessageBox(owner, GetLocalizedString(textId), kProductName, flags);
}

std::wstring NumberedCopy(const std::wstring& folder, const wchar_t* stem, int number) {
  return folder + L"\\" + stem + std::to_wstring(number) + L".ob2";
}

// `name`, or, when the zip already holds that name, the name with " (2)", " (3)", ... before
// its extension.
std::string UniqueEntryName(const std::vector<ZipEntryInfo>& entries, const std::string& name) {
  auto taken = [&entries](const std::string& candidate) {
    for (const auto& entry : entries) {
      if (entry.name == candidate) {
        return true;
      }
    }
    return false;
  };
  if (!taken(name)) {
    return name;
  }
  const size_t dot = name.find_last_of('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  for (int number = 2;; ++number) {
    const std::string candidate = stem + " (" + std::to_string(number) + ")" + extension;
    if (!taken(candidate)) {
      return candidate;
    }
  }
}

// Opens `zipPath` for appending when it exists, else makes it. An existing file that is not a
// readable zip is not replaced: the handle is then null.
ZipHandle OpenForAdding(const std::wstring& zipPath) {
  ZipHandle archive = nullptr;
  ZipOpen(archive, Utf8FromWide(zipPath).c_str(), Exists(zipPath) ? 2 : 1);
  return archive;
}

// Adds the document at `document` as it is now (an empty entry when there is none yet) to its
// backup zip, named after the present minute. False when the entry could not be added.
bool AddBackup(const std::wstring& document) {
  std::vector<unsigned char> bytes;
  if (Exists(document) && !ReadFileToBuffer(document.c_str(), bytes)) {
    return false;
  }
  ZipHandle archive = OpenForAdding(document + L".projectbackups.zip");
  if (!archive) {
    return false;
  }
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  std::vector<ZipEntryInfo> entries;
  ZipListEntries(archive, entries);
  const std::string name = UniqueEntryName(
      entries, FormatString("backup-%04u-%02u-%02u-%02u-%02u.ob2", now.wYear, now.wMonth, now.wDay,
                            now.wHour, now.wMinute));
  const HRESULT added = ZipAddEntry(archive, name.c_str(), bytes.data(), bytes.size());
  const HRESULT closed = ZipClose(archive);
  return SUCCEEDED(added) && SUCCEEDED(closed);
}

// Moves the recovery copies of `folder` into the recovery backup zip of `document`: each copy
// read in full and added is deleted once the zip was finished.
void MoveRecoveryCopies(const std::wstring& folder, const std::wstring& document) {
  std::vector<std::wstring> copies;
  for (int number = 1; number <= kMaxNumberedCopies; ++number) {
    std::wstring copy = NumberedCopy(folder, L"recovery", number);
    if (Exists(copy)) {
      copies.push_back(std::move(copy));
    }
  }
  if (copies.empty()) {
    return;
  }
  ZipHandle archive = OpenForAdding(document + L".recoverybackups.zip");
  if (!archive) {
    return;
  }
  std::vector<ZipEntryInfo> entries;
  ZipListEntries(archive, entries);
  std::vector<std::wstring> added;
  for (const auto& copy : copies) {
    std::vector<unsigned char> bytes;
    if (!ReadFileToBuffer(copy.c_str(), bytes)) {
      continue;
    }
    const std::string name = UniqueEntryName(entries, Utf8FromWide(GetFileNamePart(copy.c_str())));
    if (SUCCEEDED(ZipAddEntry(archive, name.c_str(), bytes.data(), bytes.size()))) {
      ZipEntryInfo entry;
      entry.name = name;
      entries.push_back(entry);
      added.push_back(copy);
    }
  }
  if (SUCCEEDED(ZipClose(archive))) {
    for (const auto& copy : added) {
      DeleteFileW(copy.c_str());
    }
  }
}

// Writes `document` to `path` through a new file beside it that then replaces `path`. On failure
// nothing at `path` has changed and the new file is gone. A read-only document is never replaced
// (not every file system refuses to move a file over a read-only one).
bool WriteDocumentReplacing(const XML3::XML& document, const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return false;
  }
  const std::wstring written = path + L".saving";
  bool ok = document.SaveW(written.c_str()) == 0;
  if (ok && ProjectFileHooks().failDocumentWrite && ProjectFileHooks().failDocumentWrite(path)) {
    ok = false;
  }
  if (ok) {
    ok = MoveFileExW(written.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  }
  if (!ok) {
    DeleteFileW(written.c_str());
  }
  return ok;
}

void CreateMediaSubfolders(const std::wstring& folder) {
  for (const auto& name : MediaSubfolderNames()) {
    CreateDirectoryW((folder + L"\\" + name).c_str(), nullptr);
  }
}

// The save into another folder, once the user agreed to copy the project there: the project is
// saved in its own folder, packed into `chosenFolder` and unpacked there; the own folder gets its
// previous document back. Returns the own folder's document path, or empty (message 4472) when
// saving, packing or unpacking failed.
std::wstring SaveCopyIntoFolder(W& app, const std::wstring& chosenFolder) {
  const std::wstring package = chosenFolder + L"\\ob2package.zip";
  DeleteFileW(package.c_str());
  auto fail = [&app, &package]() {
    DeleteFileW(package.c_str());
    Message(app.hMainWindow, 4472, MB_OK | MB_ICONERROR);
    return std::wstring();
  };

  const std::wstring current = app.projectFolder + L"\\" + app.projectFileName;
  const bool hadDocument = Exists(current);
  const std::wstring kept = hadDocument ? GetTempFilePath(L"tmp", nullptr, nullptr) : std::wstring();
  if (hadDocument && (kept.empty() || !CopyFileW(current.c_str(), kept.c_str(), FALSE))) {
    return fail();
  }
  auto restore = [&]() {
    if (hadDocument) {
      CopyFileW(kept.c_str(), current.c_str(), FALSE);
      DeleteFileW(kept.c_str());
    } else {
      DeleteFileW(current.c_str());
    }
  };

  if (app.SaveProject(false, false, false).empty()) {
    if (hadDocument) {
      DeleteFileW(kept.c_str());
    }
    return fail();
  }
  const bool packed = PackageProject(app, package);
  restore();
  if (!packed || !Exists(package) || !OpenProjectPackage(app.hMainWindow, package, chosenFolder, true)) {
    return fail();
  }

  if (AppMessageBox(app.hMainWindow, GetLocalizedString(4473), kProductName,
                    MB_YESNO | MB_ICONQUESTION) == IDYES) {
    OpenProject(chosenFolder + L"\\project.ob2", nullptr);
    if (app.hMainWindow) {
      PostMessageW(app.hMainWindow, WM_CLOSE, 0, 0);
    }
  } else {
    app.ProjectModified = 1;
  }
  DeleteFileW(package.c_str());
  return current;
}

}  // namespace

std::wstring W::SaveProject(bool recovery, bool chooseFolder, bool crash) {
  if (recovery && (busy || playing)) {
    return {};
  }
  WaitCursor waitCursor;
  std::wstring path = projectFolder + L"\\" + projectFileName;

  if (chooseFolder) {
    std::wstring chosen;
    if (ProjectFileHooks().chooseSavePath) {
      chosen = ProjectFileHooks().chooseSavePath(hMainWindow, path);
    } else {
      chosen = SaveFileDialog(hMainWindow, L"*.ob2\0*.ob2\0\0", nullptr, path.c_str(), nullptr,
                              L"ob2", nullptr, 0);
    }
    const size_t slash = chosen.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash + 1 == chosen.size()) {
      return {};
    }
    projectFileName = chosen.substr(slash + 1);
    if (hMainWindow) {
      SetWindowTextW(hMainWindow, FormatWide(L"%s - %s - %s - %s", projectName.c_str(), kProductName,
                                             projectFolder.c_str(), projectFileName.c_str())
                                      .c_str());
    }
    const std::wstring chosenFolder = chosen.substr(0, slash);
    if (SamePath(chosenFolder, projectFolder)) {
      path = projectFolder + L"\\" + projectFileName;
    } else {
      if (AppMessageBox(hMainWindow, GetLocalizedString(4471), kProductName,
                        MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES) {
        return {};
      }
      return SaveCopyIntoFolder(*this, chosenFolder);
    }
  }

  if (projectFolder.empty()) {
    // A project without a folder has no place for its document (the path would name the root of
    // the current drive).
    if (!recovery) {
      Message(nullptr, 4475, MB_OK | MB_ICONERROR);
    }
    return {};
  }

  if (recovery) {
    const wchar_t* stem = crash ? L"crash_rec" : L"recovery";
    path = NumberedCopy(projectFolder, stem, kMaxNumberedCopies);
    for (int number = 1; number <= kMaxNumberedCopies; ++number) {
      const std::wstring candidate = NumberedCopy(projectFolder, stem, number);
      if (!Exists(candidate)) {
        path = candidate;
        break;
      }
    }
  }

  XML3::XML document;
  bool built = true;
  try {
    WriteProjectDocument(*this, document, recovery);
  } catch (...) {
    built = false;
  }

  if (built && !recovery && BackupOnSave) {
    try {
      if (!AddBackup(path)) {
        Message(nullptr, 4474, MB_OK | MB_ICONWARNING);
      }
    } catch (...) {
    }
  }

  const bool written = built && WriteDocumentReplacing(document, path);
  if (recovery) {
    return written ? path : std::wstring();
  }
  if (!written) {
    Message(nullptr, 4475, MB_OK | MB_ICONERROR);
    return {};
  }

  ProjectModified = 0;
  projectFilePath = path;
  MoveRecoveryCopies(projectFolder, path);
  if (UseMediaSubfolders) {
    CreateMediaSubfolders(projectFolder);
  }
  AddRecentProject(path);
  return path;
}
