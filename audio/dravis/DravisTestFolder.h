#pragma once
// A fresh temporary folder for one test, made the driver's settings folder for the test's life and
// removed (with the settings file) afterwards, so that tests never touch the user's Documents.
#include <windows.h>

#include <string>

#include "dravis/DravisSettings.h"

class DravisTestFolder {
 public:
  DravisTestFolder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static long counter = 0;
    folder_ = std::wstring(temp) + L"dravis_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
              std::to_wstring(++counter);
    CreateDirectoryW(folder_.c_str(), nullptr);
    SetDravisSettingsFolder(folder_);
  }
  ~DravisTestFolder() {
    SetDravisSettingsFolder(L"");
    DeleteFileW(File().c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  DravisTestFolder(const DravisTestFolder&) = delete;
  DravisTestFolder& operator=(const DravisTestFolder&) = delete;

  const std::wstring& Folder() const { return folder_; }
  std::wstring File() const { return folder_ + L"\\dravis64.xml"; }

 private:
  std::wstring folder_;
};
