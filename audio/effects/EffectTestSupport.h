#pragma once
// Helpers of the effect framework's tests: a temporary folder that goes away with the test, and a
// program folder set up there for the effect data folders (Documents redirected into it too, so no
// test touches the user's folders).
//
// Threads: test thread only.
#include <windows.h>

#include <objbase.h>

#include <filesystem>
#include <string>
#include <vector>

#include "effects/EffectDataFolders.h"
#include "files/Files.h"

class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    GUID id{};
    CoCreateGuid(&id);
    wchar_t name[64] = {};
    StringFromGUID2(id, name, 64);
    path_ = std::wstring(base) + L"orbelle-effects-" + std::wstring(name + 1, name + 37);
    std::filesystem::create_directories(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }

  const std::wstring& Path() const { return path_; }

  // Writes `text` to the file `relative` below the folder (folders made as needed).
  std::wstring Write(const std::wstring& relative, const std::string& text) const {
    const std::wstring file = path_ + L"\\" + relative;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    WriteBufferToFile(file.c_str(), std::vector<unsigned char>(text.begin(), text.end()), true);
    return file;
  }

 private:
  std::wstring path_;
};

// Points the data folders at `programFolder` (shipped configuration, no waiting dialog) with the
// Documents folder `documents` (empty: none), and forgets the paths of an earlier set-up.
inline void UseProgramFolder(const std::wstring& programFolder, const std::wstring& documents) {
  EffectDataFolderEnvironment& env = DataFolderEnvironment();
  env = EffectDataFolderEnvironment();
  env.programFolder = programFolder;
  env.showWaitingDialog = false;
  env.documentsFolder = [documents] { return documents; };
  EffectDataFolders() = EffectDataFolderPaths();
}
