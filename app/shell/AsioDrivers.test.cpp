#include "shell/AsioDrivers.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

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

// A driver entry under "SOFTWARE\ASIO" of a registry root, deleted again by Remove.
struct RegistryEntry {
  HKEY root;
  const wchar_t* key;
  const wchar_t* clsid;
  const wchar_t* description;
};

std::wstring EntryPath(const RegistryEntry& e) { return std::wstring(L"SOFTWARE\\ASIO\\") + e.key; }

void Install(const RegistryEntry& e) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(e.root, EntryPath(e).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, L"CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(e.clsid),
                 static_cast<DWORD>((wcslen(e.clsid) + 1) * sizeof(wchar_t)));
  if (e.description) {
    RegSetValueExW(key, L"Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(e.description),
                   static_cast<DWORD>((wcslen(e.description) + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(key);
}

void Remove(const RegistryEntry& e) { RegDeleteKeyW(e.root, EntryPath(e).c_str()); }

// The records of the list whose class id is one of the test's (or the suite driver's).
std::vector<ASIODEVICE> TestRecords(const std::vector<GUID>& ids) {
  std::vector<ASIODEVICE> out;
  for (const auto& record : AsioDriverList()) {
    for (const GUID& id : ids) {
      if (IsEqualGUID(record.classId, id)) {
        out.push_back(record);
        break;
      }
    }
  }
  return out;
}

TEST(EnumerateAsioDrivers, ListsMachineThenUserDriversAndTheSuiteDriver) {
  constexpr GUID kOther = {
      0x5D2C7A11, 0x1F0B, 0x4C61, {0x9A, 0x3E, 0x21, 0x7B, 0x44, 0x0C, 0x8D, 0x91}};
  constexpr GUID kUserOnly = {
      0x5D2C7A12, 0x1F0B, 0x4C61, {0x9A, 0x3E, 0x21, 0x7B, 0x44, 0x0C, 0x8D, 0x91}};
  const RegistryEntry entries[] = {
      {HKEY_LOCAL_MACHINE, L"Orbelle test driver A", L"{5D2C7A10-1F0B-4C61-9A3E-217B440C8D91}",
       L"Test Driver A"},
      {HKEY_LOCAL_MACHINE, L"Orbelle test driver B", L"{5D2C7A11-1F0B-4C61-9A3E-217B440C8D91}",
       nullptr},
      {HKEY_LOCAL_MACHINE, L"Orbelle test driver C", L"no class id", L"Broken"},
      {HKEY_CURRENT_USER, L"Orbelle test driver A", L"{5D2C7A10-1F0B-4C61-9A3E-217B440C8D91}",
       L"User copy of A"},
      {HKEY_CURRENT_USER, L"Orbelle test driver D", L"{5D2C7A12-1F0B-4C61-9A3E-217B440C8D91}",
       L"User driver D"},
  };
  for (const auto& e : entries) {
    Install(e);
  }
  EnumerateAsioDrivers();
  const auto records = TestRecords({kFakeClassId, kOther, kUserOnly, DravisClassId});
  for (const auto& e : entries) {
    Remove(e);
  }
  AsioDriverList().clear();

  struct Expected {
    GUID classId;
    const wchar_t* name;
  };
  const Expected expected[] = {
      {kFakeClassId, L"Test Driver A"},
      {kOther, L""},
      {kUserOnly, L"User driver D"},
      {DravisClassId, kDravisDriverName},
  };
  ASSERT_EQ(records.size(), std::size(expected));
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(IsEqualGUID(records[i].classId, expected[i].classId));
    EXPECT_EQ(records[i].name, expected[i].name);
    EXPECT_EQ(records[i].instance, nullptr);
  }
}

TEST(EnumerateAsioDrivers, RecognisesTheSuiteDriverOnlyByItsExactClassIdText) {
  struct Case {
    const char* label;
    const wchar_t* clsid;
    size_t suiteRecords;
    const wchar_t* lastName;
  };
  const Case cases[] = {
      {"registered as written", L"{286A8067-4439-4125-B1A4-F0AF8217B2AE}", 1, L"Registered suite"},
      {"registered in lower case", L"{286a8067-4439-4125-b1a4-f0af8217b2ae}", 2, kDravisDriverName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const RegistryEntry entry = {HKEY_CURRENT_USER, L"Orbelle test suite entry", c.clsid,
                                 L"Registered suite"};
    Install(entry);
    EnumerateAsioDrivers();
    const auto records = TestRecords({DravisClassId});
    Remove(entry);
    AsioDriverList().clear();
    ASSERT_EQ(records.size(), c.suiteRecords);
    EXPECT_EQ(records.back().name, c.lastName);
  }
}

TEST(AsioBufferSizeAccepted, FollowsTheDriversLimitsAndGranularity) {
  struct Case {
    const char* label;
    long requested;
    long granularity;
    bool accepted;
  };
  const Case cases[] = {
      {"on the step", 512, 64, true},
      {"off the step", 500, 64, false},
      {"below the minimum", 32, 32, false},
      {"above the maximum", 4096, 64, false},
      {"granularity 0", 256, 0, false},
      {"granularity -1: any size within the limits", 300, -1, true},
      {"no request", 0, 64, false},
      {"the limits themselves", 2048, 64, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(AsioBufferSizeAccepted(c.requested, 64, 2048, c.granularity), c.accepted);
  }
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
      {"granularity -1: any size within the limits", 768, -1, 768},
      {"granularity 0: preferred", 300, 0, 256},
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
    EXPECT_EQ(record.minBufferSize, 64);
    EXPECT_EQ(record.maxBufferSize, 2048);
    EXPECT_EQ(record.inputChannels, 4);
    EXPECT_EQ(record.outputChannels, 6);
    EXPECT_EQ(record.instance, fake);
    EXPECT_EQ(fake->calls.init, 1);
    EXPECT_EQ(fake->initHandle, nullptr);
    record.Release();
    EXPECT_EQ(fake->References(), 1u);
    fake->Release();
  }
}

TEST(OpenAsioDriver, AFailingDriverIsReleasedOrKeptAsTheStepRequires) {
  struct Case {
    const char* label;
    bool initFails;
    bool bufferSizeFails;
    long preferred;
    bool channelsFail;
    bool kept;
  };
  const Case cases[] = {
      {"init refused: released", true, false, 256, false, false},
      {"no buffer sizes: kept", false, true, 256, false, true},
      {"preferred size 0: kept", false, false, 0, false, true},
      {"no channels: released", false, false, 256, true, false},
  };
  W application;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeAsioDriver::Config config;
    config.initFails = c.initFails;
    config.bufferSizeFails = c.bufferSizeFails;
    config.preferredSize = c.preferred;
    config.channelsFail = c.channelsFail;
    FakeAsioDriver* fake = FakeAsioDriver::Create(config);
    ASIODEVICE record;
    record.instance = fake;
    fake->AddRef();
    EXPECT_FALSE(application.OpenAsioDriver(record, 0));
    EXPECT_EQ(record.instance, c.kept ? fake : nullptr);
    EXPECT_EQ(record.bufferSize, 0);
    if (c.kept) {
      EXPECT_FALSE(record.Open(0)) << "a driver without a buffer size is not taken as open";
      EXPECT_EQ(fake->calls.init, 2) << "the initialisation is tried again";
    }
    record.Release();
    EXPECT_EQ(fake->References(), 1u);
    fake->Release();
  }
}

TEST(AsioDeviceOpen, OpensOnceAndClearsTheThreadBindings) {
  FakeAsioDriver* fake = FakeAsioDriver::Create({});
  RegisterInProcessAsioDriver(DravisClassId, [fake]() -> IAsioDriver* {
    fake->AddRef();
    return fake;
  });
  AsioDriverList().clear();
  auto window = std::make_shared<W>();
  window->asioBufferThreadId.store(11);
  window->asioMessageThreadId.store(12);
  W::Windows().push_back(window);

  ASIODEVICE record;
  record.classId = DravisClassId;
  EXPECT_TRUE(record.Open(512)) << "the suite's driver is made even when no list names it";
  EXPECT_EQ(window->asioBufferThreadId.load(), 0u);
  EXPECT_EQ(window->asioMessageThreadId.load(), 0u);
  EXPECT_EQ(record.bufferSize, 512);

  window->asioBufferThreadId.store(11);
  EXPECT_TRUE(record.Open(128)) << "an open record answers at once";
  EXPECT_EQ(fake->calls.init, 1);
  EXPECT_EQ(fake->calls.getBufferSize, 1);
  EXPECT_EQ(record.bufferSize, 512);
  EXPECT_EQ(window->asioBufferThreadId.load(), 11u) << "nothing was opened";

  ASIODEVICE copy = record;
  EXPECT_EQ(fake->References(), 3u) << "the copy holds its own reference";
  EXPECT_TRUE(copy.Open(0));
  EXPECT_EQ(fake->calls.init, 1) << "the copy shares the initialised driver";
  EXPECT_EQ(copy.bufferSize, 512);
  copy.Release();
  record.Release();
  W::Windows().clear();
  RegisterInProcessAsioDriver(DravisClassId, nullptr);
  EXPECT_EQ(fake->References(), 1u);
  fake->Release();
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
  EXPECT_TRUE(application.OpenAsioDriver(record, 128)) << "an open record is used as it is";
  EXPECT_EQ(made, 1);
  EXPECT_EQ(fake->calls.init, 1);
  EXPECT_EQ(record.bufferSize, 256);

  RegisterInProcessAsioDriver(kFakeClassId, nullptr);
  record.Release();
  EXPECT_FALSE(application.OpenAsioDriver(record, 0)) << "maker removed: COM has no such class";
  EXPECT_EQ(made, 1);
  AsioDriverList().clear();
  EXPECT_EQ(fake->References(), 1u);
  fake->Release();
}

}  // namespace
