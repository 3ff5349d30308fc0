#include "dravis/DravisServer.h"
#include "dravis/DravisTestFolder.h"

#include <gtest/gtest.h>
#include <olectl.h>

#include <cstring>
#include <string>

#include "dravis/Dravis.h"
#include "shell/AsioDrivers.h"

namespace {

std::wstring ReadString(const std::wstring& path, const wchar_t* name) {
  wchar_t value[MAX_PATH * 2] = {};
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return L"<missing>";
  }
  return value;
}

bool KeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

const wchar_t* const kClassKey = L"Software\\Classes\\CLSID\\{286A8067-4439-4125-B1A4-F0AF8217B2AE}";
const wchar_t* const kAsioKey = L"SOFTWARE\\ASIO\\Dravis";

TEST(DravisServer, FactoryMakesDriversAndGuardsUnloading) {
  IClassFactory* factory = nullptr;
  EXPECT_EQ(DravisGetClassObject(IID_IClassFactory, IID_IClassFactory,
                                 reinterpret_cast<void**>(&factory)),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(DravisGetClassObject(DravisClassId, IID_IClassFactory, nullptr), E_POINTER);
  ASSERT_EQ(DravisGetClassObject(DravisClassId, IID_IClassFactory,
                                 reinterpret_cast<void**>(&factory)),
            S_OK);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(DravisCanUnloadNow(), S_OK);

  IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
  void* object = nullptr;
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(DravisObjectCount(), 0) << "a refused interface leaves no object behind";
  ASSERT_EQ(factory->CreateInstance(nullptr, DravisClassId, &object), S_OK);
  EXPECT_EQ(DravisCanUnloadNow(), S_FALSE);
  auto* driver = static_cast<IAsioDriver*>(object);
  EXPECT_EQ(driver->getDriverVersion(), 2);
  EXPECT_EQ(driver->Release(), 0u);
  EXPECT_EQ(DravisCanUnloadNow(), S_OK);

  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(DravisCanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(DravisCanUnloadNow(), S_OK);
  factory->Release();
}

// The built server DLL, registered in the test prefix, made by COM and unregistered again.
TEST(DravisServer, RegistersAndRunsThroughCom) {
  DravisRegistrationLock registration;
  wchar_t exe[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::wstring dll(exe, n);
  dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"dravis64.dll";
  HMODULE module = LoadLibraryW(dll.c_str());
  ASSERT_NE(module, nullptr) << "dravis64.dll beside the test program";
  using Entry = HRESULT(__stdcall*)();
  auto registerServer = reinterpret_cast<Entry>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
  auto unregisterServer = reinterpret_cast<Entry>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllUnregisterServer")));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_NE(unregisterServer, nullptr);
  ASSERT_NE(GetProcAddress(module, "DllGetClassObject"), nullptr);
  ASSERT_NE(GetProcAddress(module, "DllCanUnloadNow"), nullptr);

  ASSERT_EQ(registerServer(), S_OK);
  const std::wstring server = std::wstring(kClassKey) + L"\\InprocServer32";
  wchar_t loaded[MAX_PATH] = {};
  GetModuleFileNameW(module, loaded, MAX_PATH);
  EXPECT_EQ(ReadString(server, nullptr), loaded);
  EXPECT_EQ(ReadString(server, L"ThreadingModel"), L"Apartment");
  EXPECT_EQ(ReadString(kAsioKey, L"CLSID"), L"{286A8067-4439-4125-B1A4-F0AF8217B2AE}");
  EXPECT_EQ(ReadString(kAsioKey, L"Description"), L"Dravis");

  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  void* object = nullptr;
  const HRESULT made =
      CoCreateInstance(DravisClassId, nullptr, CLSCTX_INPROC_SERVER, DravisClassId, &object);
  EXPECT_EQ(made, S_OK);
  if (made == S_OK) {
    auto* driver = static_cast<IAsioDriver*>(object);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(driver->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(static_cast<void*>(unknown), object);
    unknown->Release();
    char name[32] = {};
    driver->getDriverName(name);
    EXPECT_STREQ(name, "Dravis");
    EXPECT_EQ(driver->getDriverVersion(), 2);
    long in = -1, out = -1;
    EXPECT_EQ(driver->getChannels(&in, &out), ASE_OK);
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(driver->getChannels(nullptr, nullptr), ASE_InvalidParameter);
    AsioChannelInfo info{};
    info.channel = 5;
    EXPECT_EQ(driver->getChannelInfo(&info), ASE_InvalidParameter);
    EXPECT_EQ(driver->start(), ASE_InvalidMode);
    EXPECT_EQ(driver->setClockSource(2), ASE_InvalidParameter);
    EXPECT_EQ(driver->Release(), 0u);
  }
  CoUninitialize();

  EXPECT_EQ(unregisterServer(), S_OK);
  EXPECT_FALSE(KeyExists(kClassKey));
  EXPECT_FALSE(KeyExists(kAsioKey));
  EXPECT_EQ(unregisterServer(), S_OK) << "unregistering twice";
  FreeLibrary(module);
}

}  // namespace
