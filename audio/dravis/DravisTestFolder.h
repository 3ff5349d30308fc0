#pragma once
// Test helpers of the suite's driver.
// DravisTestFolder: a fresh temporary folder for one test, made the driver's settings folder for
// the test's life and removed (with the settings file) afterwards, so that tests never touch the
// user's Documents.
// DravisRegistrationLock: a machine-wide named mutex held for the object's life by every test that
// registers the driver's COM class or depends on it not being registered (the in-process maker is
// only asked when COM cannot make the class), since test programs run side by side in one prefix.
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

class DravisRegistrationLock {
 public:
  DravisRegistrationLock() : mutex_(CreateMutexW(nullptr, FALSE, L"OrbelleDravisRegistration")) {
    if (mutex_) {
      const DWORD taken = WaitForSingleObject(mutex_, 60000);
      owned_ = taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED;
    }
  }
  ~DravisRegistrationLock() {
    if (owned_) {
      ReleaseMutex(mutex_);
    }
    if (mutex_) {
      CloseHandle(mutex_);
    }
  }
  DravisRegistrationLock(const DravisRegistrationLock&) = delete;
  DravisRegistrationLock& operator=(const DravisRegistrationLock&) = delete;

 private:
  HANDLE mutex_ = nullptr;
  bool owned_ = false;
};
