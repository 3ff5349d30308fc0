#include "updater/ProjectPackage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/Files.h"
#include "files/Zip.h"
#include "shell/W.h"
#include "text/Utf8Text.h"

namespace {

std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A project folder of its own under the system temporary folder, removed with what it holds.
class ProjectFolder {
 public:
  ProjectFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    path = std::wstring(base) + L"orbelle-package-" + std::to_wstring(GetCurrentProcessId());
    Remove(path);
    CreateDirectoryW(path.c_str(), nullptr);
  }
  ~ProjectFolder() { Remove(path); }

  void Write(const std::wstring& relative, const std::string& text) const {
    const std::wstring full = path + L"\\" + relative;
    for (size_t slash = relative.find(L'\\'); slash != std::wstring::npos;
         slash = relative.find(L'\\', slash + 1)) {
      CreateDirectoryW((path + L"\\" + relative.substr(0, slash)).c_str(), nullptr);
    }
    ASSERT_TRUE(WriteBufferToFile(full.c_str(), Bytes(text), true));
  }

  std::wstring path;

 private:
  static void Remove(const std::wstring& folder) {
    WIN32_FIND_DATAW data = {};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") {
          continue;
        }
        const std::wstring full = folder + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          Remove(full);
        } else {
          SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW(full.c_str());
        }
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
  }
};

std::vector<std::pair<std::string, std::string>> Entries(const std::wstring& package) {
  std::vector<std::pair<std::string, std::string>> result;
  ZipHandle archive = nullptr;
  ZipOpen(archive, Utf8FromWide(package).c_str(), 0);
  std::vector<ZipEntryInfo> entries;
  ZipListEntries(archive, entries);
  for (const auto& entry : entries) {
    std::vector<unsigned char> bytes;
    ZipReadEntry(archive, entry.name.c_str(), bytes);
    result.emplace_back(entry.name, std::string(bytes.begin(), bytes.end()));
  }
  ZipClose(archive);
  return result;
}

TEST(PackageProject, PacksTheDocumentAsProjectOb2AndTheMediaByRelativePath) {
  ProjectFolder folder;
  folder.Write(L"song.ob2", "<e/>");
  folder.Write(L"project.ob2", "older document");
  folder.Write(L"recovery1.ob2", "recovery");
  folder.Write(L"song.ob2.projectbackups.zip", "backups");
  folder.Write(L"take.obr", "raw audio");
  folder.Write(L"audio\\a.obr", "audio");
  folder.Write(L"other\\deep\\x.bin", "other");
  folder.Write(L"copy\\existing.txt", "in the receiving folder");

  W app;
  app.projectFolder = folder.path;
  app.projectFileName = L"song.ob2";
  const std::wstring package = folder.path + L"\\copy\\ob2package.zip";
  ASSERT_TRUE(PackageProject(app, package));

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"project.ob2", "<e/>"},
      {"audio/a.obr", "audio"},
      {"other/deep/x.bin", "other"},
      {"take.obr", "raw audio"},
  };
  EXPECT_EQ(Entries(package), expected);
}

TEST(PackageProject, RefusesWhatCannotBePackedAndLeavesNoPartialPackage) {
  struct Case {
    const char* label;
    bool withFolder;
    bool withDocument;
  };
  const Case cases[] = {
      {"project never saved", false, false},
      {"document missing", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ProjectFolder folder;
    folder.Write(L"audio\\a.obr", "audio");
    if (c.withDocument) {
      folder.Write(L"project.ob2", "<e/>");
    }
    W app;
    if (c.withFolder) {
      app.projectFolder = folder.path;
    }
    const std::wstring package = folder.path + L"\\ob2package.zip";
    EXPECT_FALSE(PackageProject(app, package));
    EXPECT_EQ(GetFileAttributesW(package.c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

}  // namespace
