#include "shell/AsioDrivers.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include "../../core/projectfiles/FakeAsioDriver.h"
#include "shell/W.h"

namespace {

constexpr GUID kFakeClassId = {
    0x5D2C7A10, 0x1F0B, 0x4C61, {0x9A, 0x3E, 0x21, 0x7B, 0x44, 0x0C, 0x8D, 0x91}};

TEST(GuidFromWideString, ReadsTheRegistryFormOnly) {
  struct Case {
    const char* label;
    const wchar_t* text;
    bool ok;
  };
  const Case cases[] = {
      {"braced upper case", L"{286A8067-4439-4125-B1A4-F0AF8217B2AE}", true},
      {"lower case, no braces", L"286a8067-4439-4125-b1a4-f0af8217b2ae", true},
      {"empty", L"", false},
      {"not a class id", L"Focusrite", false},
      {"one digit short", L"{286A8067-4439-4125-B1A4-F0AF8217B2A}", false},
      {"zero GUID", L"{00000000-0000-0000-0000-000000000000}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    GUID out = kFakeClassId;
    EXPECT_EQ(GuidFromWideString(c.text, out), c.ok);
    EXPECT_TRUE(IsEqualGUID(out, c.ok ? DravisClassId : GUID{}));
  }
}

TEST(EnumerateAsioDrivers, ListsTheRegistryEntriesWithAClassId) {
  const wchar_t* base = L"SOFTWARE\\ASIO";
  struct Entry {
    const wchar_t* key;
    const wchar_t* clsid;
    const wchar_t* description;
  };
  const Entry entries[] = {
      {L"Orbelle test driver A", L"{5D2C7A10-1F0B-4C61-9A3E-217B440C8D91}", L"Test Driver A"},
      {L"Orbelle test driver B", L"{5D2C7A11-1F0B-4C61-9A3E-217B440C8D91}", nullptr},
      {L"Orbelle test driver C", L"no class id", L"Broken"},
  };
  for (const auto& e : entries) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(base) + L"\\" + e.key).c_str(), 0,
                              nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(e.clsid),
                   static_cast<DWORD>((wcslen(e.clsid) + 1) * sizeof(wchar_t)));
    if (e.description) {
      RegSetValueExW(key, L"Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(e.description),
                     static_cast<DWORD>((wcslen(e.description) + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
  }

  EnumerateAsioDrivers();
  const auto list = AsioDriverList();
  for (const auto& e : entries) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::wstring(base) + L"\\" + e.key).c_str());
  }
  AsioDriverList().clear();

  auto find = [&](const wchar_t* name) -> const ASIODEVICE* {
    for (const auto& r : list) {
      if (r.name == name) {
        return &r;
      }
    }
    return nullptr;
  };
  const ASIODEVICE* a = find(L"Test Driver A");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(IsEqualGUID(a->classId, kFakeClassId));
  EXPECT_EQ(a->instance, nullptr);
  EXPECT_NE(find(L"Orbelle test driver B"), nullptr) << "no description: the key's name is shown";
  EXPECT_EQ(find(L"Broken"), nullptr) << "an entry without a class id is no driver";
}

TEST(OpenAsioDriver, ChoosesTheBufferSizeTheDriverOffers) {
  struct Case {
    const char* label;
    int32_t wanted;
    long granularity;
    int32_t expected;
  };
  const Case cases[] = {
      {"no wish: preferred", 0, 64, 256},
      {"on the step", 512, 64, 512},
      {"off the step", 500, 64, 256},
      {"below the minimum", 32, 32, 256},
      {"above the maximum", 4096, 64, 256},
      {"power of two step", 1024, -1, 1024},
      {"not a power of two", 768, -1, 256},
      {"no step: any size within the limits", 300, 0, 300},
      {"negative wish", -64, 64, 256},
  };
  W application;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeAsioDriver::Config config;
    config.granularity = c.granularity;
    config.inputs = 4;
    config.outputs = 6;
    FakeAsioDriver* fake = FakeAsioDriver::Create(config);
    ASIODEVICE record;
    record.instance = fake;
    fake->AddRef();
    ASSERT_TRUE(application.OpenAsioDriver(record, c.wanted));
    EXPECT_EQ(record.bufferSize, c.expected);
    EXPECT_EQ(record.inputChannels, 4);
    EXPECT_EQ(record.outputChannels, 6);
    EXPECT_EQ(record.instance, fake);
    EXPECT_EQ(fake->calls.init, 1);
    EXPECT_NE(fake->initHandle, nullptr) << "a window handle even without a main window";
    record.Release();
    EXPECT_EQ(fake->References(), 1u);
    fake->Release();
  }
}

TEST(OpenAsioDriver, AFailingDriverIsReleased) {
  struct Case {
    const char* label;
    bool initFails;
    bool bufferSizeFails;
    bool channelsFail;
  };
  const Case cases[] = {
      {"init refused", true, false, false},
      {"no buffer sizes", false, true, false},
      {"no channels", false, false, true},
  };
  W application;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeAsioDriver::Config config;
    config.initFails = c.initFails;
    config.bufferSizeFails = c.bufferSizeFails;
    config.channelsFail = c.channelsFail;
    FakeAsioDriver* fake = FakeAsioDriver::Create(config);
    ASIODEVICE record;
    record.instance = fake;
    fake->AddRef();
    EXPECT_FALSE(application.OpenAsioDriver(record, 0));
    EXPECT_EQ(record.instance, nullptr);
    EXPECT_EQ(record.bufferSize, 0);
    EXPECT_EQ(fake->References(), 1u);
    fake->Release();
  }
}

TEST(OpenAsioDriver, MakesOnlyInstalledDriversThroughCom) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  W application;
  AsioDriverList().clear();
  ASIODEVICE record;
  record.classId = kFakeClassId;
  EXPECT_FALSE(application.OpenAsioDriver(record, 0)) << "class id not in the installed list";

  ASIODEVICE installed;
  installed.classId = kFakeClassId;
  installed.name = L"Not registered";
  AsioDriverList().push_back(installed);
  EXPECT_FALSE(application.OpenAsioDriver(record, 0)) << "no COM class registered for it";
  EXPECT_EQ(record.instance, nullptr);
  AsioDriverList().clear();
  CoUninitialize();
}

TEST(OpenAsioDriver, MakesInProcessDriversByTheirRegisteredMaker) {
  FakeAsioDriver* fake = FakeAsioDriver::Create({});
  int made = 0;
  RegisterInProcessAsioDriver(kFakeClassId, [&]() -> IAsioDriver* {
    ++made;
    fake->AddRef();
    return fake;
  });
  W application;
  ASIODEVICE record;
  record.classId = kFakeClassId;
  AsioDriverList().clear();
  EXPECT_FALSE(application.OpenAsioDriver(record, 0)) << "not installed: the maker is not asked";
  EXPECT_EQ(made, 0);

  ASIODEVICE installed;
  installed.classId = kFakeClassId;
  AsioDriverList().push_back(installed);
  EXPECT_TRUE(application.OpenAsioDriver(record, 0));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(record.instance, fake);
  EXPECT_EQ(record.bufferSize, 256);
  EXPECT_TRUE(application.OpenAsioDriver(record, 128)) << "a loaded record is used as it is";
  EXPECT_EQ(made, 1);
  EXPECT_EQ(record.bufferSize, 128);

  RegisterInProcessAsioDriver(kFakeClassId, nullptr);
  record.Release();
  EXPECT_FALSE(application.OpenAsioDriver(record, 0)) << "maker removed: COM has no such class";
  EXPECT_EQ(made, 1);
  AsioDriverList().clear();
  EXPECT_EQ(fake->References(), 1u);
  fake->Release();
}

}  // namespace
