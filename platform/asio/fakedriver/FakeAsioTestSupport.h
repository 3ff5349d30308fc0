#pragma once
// Test support for the fake ASIO driver DLL (FakeAsio.h): loading it and finding its exports,
// registering its class for the machine and listing it under the installed ASIO drivers key, and
// writing its configuration into the sub-key of the calling process (so test processes running
// side by side each configure a driver of their own). Everything is undone by the destructors.
//
// Only for test programs: the including target defines ORBELLE_FAKE_ASIO_DLL as the DLL's path as
// the build wrote it, e.g. "$<TARGET_FILE:orbelle_fake_asio>".
//
// Threads: the test's main thread; the objects are not shared.
#include <windows.h>

#include <objbase.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>

#include "asio/AsioInterface.h"
#include "asio/fakedriver/FakeAsio.h"

#ifndef ORBELLE_FAKE_ASIO_DLL
#error "the test target defines ORBELLE_FAKE_ASIO_DLL as the path of fakeasio64.dll"
#endif

// The configuration sub-key of this process under HKEY_LOCAL_MACHINE.
inline std::wstring OwnConfigKey() {
  return std::wstring(kFakeAsioKey) + L"\\" + std::to_wstring(GetCurrentProcessId());
}

// The DLL as the build wrote it, as a Windows path (the build tree is reached through drive Z:).
inline std::wstring DllPath() {
  std::wstring path;
  for (const char* c = ORBELLE_FAKE_ASIO_DLL; *c; ++c) {
    path.push_back(*c == '/' ? L'\\' : static_cast<wchar_t>(*c));
  }
  return path.size() > 1 && path[0] == L'\\' ? L"Z:" + path : path;
}

// The driver's configuration values (FakeAsio.h); `rates` as the "Rates" string.
struct DriverConfig {
  DWORD inputs = 2;
  DWORD outputs = 2;
  DWORD sampleType = 18;
  DWORD preferred = 256;
  DWORD minSize = 64;
  DWORD maxSize = 2048;
  DWORD granularity = 64;
  DWORD fast = 0;
  const wchar_t* rates = L"48000";
};

// Writes `c` into this process's configuration sub-key; false when a value cannot be written.
inline bool WriteConfig(const DriverConfig& c) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, OwnConfigKey().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const std::pair<const wchar_t*, DWORD> values[] = {
      {L"Inputs", c.inputs},   {L"Outputs", c.outputs}, {L"SampleType", c.sampleType},
      {L"PreferredSize", c.preferred}, {L"MinSize", c.minSize}, {L"MaxSize", c.maxSize},
      {L"Granularity", c.granularity}, {L"Fast", c.fast}};
  bool ok = true;
  for (const auto& [name, value] : values) {
    ok = ok && RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
                   ERROR_SUCCESS;
  }
  ok = ok && RegSetValueExW(key, L"Rates", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.rates),
                            static_cast<DWORD>((wcslen(c.rates) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// The loaded DLL and its exports; the configuration sub-key is removed and the DLL unloaded when
// the object goes.
struct FakeDll {
  FakeDll() {
    module = LoadLibraryW(DllPath().c_str());
    if (!module) {
      return;
    }
    Find(getClassObject, "DllGetClassObject");
    Find(registerServer, "DllRegisterServer");
    Find(unregisterServer, "DllUnregisterServer");
    Find(canUnload, "DllCanUnloadNow");
    Find(captured, "FakeAsioCapturedOutput");
    Find(delivered, "FakeAsioDeliveredBuffers");
  }
  ~FakeDll() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, OwnConfigKey().c_str());
    if (module) {
      FreeLibrary(module);
    }
  }
  FakeDll(const FakeDll&) = delete;
  FakeDll& operator=(const FakeDll&) = delete;

  // An export by name, as a pointer of the function's own type.
  template <typename Function>
  void Find(Function& function, const char* name) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
  bool Complete() const {
    return module && getClassObject && registerServer && unregisterServer && canUnload && captured && delivered;
  }
  // Waits until the driver delivered `count` buffers (at most 5 s).
  bool WaitForBuffers(int64_t count) const {
    for (int i = 0; i < 500 && delivered() < count; ++i) {
      Sleep(10);
    }
    return delivered() >= count;
  }
  // A new driver object made by the DLL's class factory.
  IAsioDriver* Make() const {
    IClassFactory* factory = nullptr;
    if (FAILED(getClassObject(FakeAsioClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
      return nullptr;
    }
    IAsioDriver* driver = nullptr;
    factory->CreateInstance(nullptr, FakeAsioClassId, reinterpret_cast<void**>(&driver));
    factory->Release();
    return driver;
  }

  HMODULE module = nullptr;
  HRESULT(__stdcall* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT(__stdcall* registerServer)() = nullptr;
  HRESULT(__stdcall* unregisterServer)() = nullptr;
  HRESULT(__stdcall* canUnload)() = nullptr;
  FakeAsioCapturedOutputFunction captured = nullptr;
  FakeAsioDeliveredBuffersFunction delivered = nullptr;
};

// The machine-wide class registration and the entry `entryKey` (a path under HKEY_LOCAL_MACHINE,
// e.g. L"SOFTWARE\\ASIO\\<name>") with the fake driver's class id and `description`; both undone
// when the object goes. Whoever made driver objects releases them before this object goes.
//
// Test programs run side by side, and every entry of the fake driver carries the same class id, so
// a host enumerating the drivers would see the entries of other test processes too, and one
// process's unregistering would pull the class from under another. The object therefore holds a
// machine-wide named mutex for its whole life: one registration of the fake driver at a time.
struct Registration {
  Registration(const FakeDll& d, const wchar_t* entryKey, const wchar_t* description)
      : dll(d), entry(entryKey) {
    serial = CreateMutexW(nullptr, FALSE, L"OrbelleFakeAsioRegistration");
    if (serial) {
      const DWORD waited = WaitForSingleObject(serial, 300000);
      owned = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    if (!owned) {
      return;
    }
    registered = dll.registerServer();
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, entry.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
      listed = RegSetValueExW(key, L"CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(kFakeAsioClassIdText),
                              sizeof(kFakeAsioClassIdText)) == ERROR_SUCCESS &&
               RegSetValueExW(key, L"Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(description),
                              static_cast<DWORD>((wcslen(description) + 1) * sizeof(wchar_t))) ==
                   ERROR_SUCCESS;
      RegCloseKey(key);
    }
  }
  ~Registration() {
    if (owned) {
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, entry.c_str());
      dll.unregisterServer();
      CoFreeUnusedLibraries();
      ReleaseMutex(serial);
    }
    if (serial) {
      CloseHandle(serial);
    }
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  const FakeDll& dll;
  std::wstring entry;
  HANDLE serial = nullptr;
  bool owned = false;
  HRESULT registered = E_FAIL;
  bool listed = false;
};
