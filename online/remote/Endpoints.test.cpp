// The endpoint list as the test runs see it: ALSA's null "default" device gives Wine one render
// and one capture endpoint.
#include "remote/Endpoints.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <string>

namespace {

class EndpointsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
  void TearDown() override { CoUninitialize(); }
};

std::shared_ptr<ENDPOINT> Find(const std::vector<std::shared_ptr<ENDPOINT>>& list,
                               const std::wstring& id) {
  for (const auto& e : list) {
    if (e->id == id) {
      return e;
    }
  }
  return nullptr;
}

TEST_F(EndpointsTest, ListsDefaultsDevicesLoopbackTwinAndDummyWithFormats) {
  ASSERT_EQ(EnumerateEndpoints(true, true, true, true), S_OK);
  const auto list = EndpointList();
  ASSERT_GE(list.size(), 6u);
  EXPECT_EQ(list.front()->id, L"defc");
  EXPECT_EQ(list.back()->id, L"dummy");

  const auto defc = Find(list, L"defc");
  const auto defr = Find(list, L"defr");
  ASSERT_TRUE(defc && defr);
  EXPECT_EQ(defc->displayName, L"Default capture");
  EXPECT_EQ(defr->displayName, L"Default render");
  EXPECT_TRUE(defc->capture && defc->isDefault && !defc->render);
  EXPECT_TRUE(defr->render && defr->isDefault && !defr->capture);

  std::shared_ptr<ENDPOINT> capture, render, twin;
  for (const auto& e : list) {
    if (e->isDefault || e->isDummy || e->isAsio) {
      continue;
    }
    if (e->loopback) {
      twin = e;
    } else if (e->capture) {
      capture = e;
    } else {
      render = e;
    }
  }
  ASSERT_TRUE(capture && render && twin);
  EXPECT_FALSE(capture->displayName.empty());
  EXPECT_EQ(twin->id, render->id + L"LL");
  EXPECT_EQ(twin->deviceId, render->id);
  EXPECT_TRUE(twin->capture && !twin->render);

  // Every device entry carries its mix format under its own rate in the shared table.
  for (const auto& e : {defc, defr, capture, render, twin}) {
    ASSERT_EQ(e->formats.count(0), 1u) << std::string(e->id.begin(), e->id.end());
    const auto& [rate, mix] = *e->formats.at(0).begin();
    EXPECT_EQ(static_cast<int32_t>(mix.Format.nSamplesPerSec), rate);
    EXPECT_GT(mix.Format.nChannels, 0);
    for (const auto& [r, pcm] : e->formats.count(1) ? e->formats.at(1)
                                                      : std::map<int32_t, WAVEFORMATEXTENSIBLE>{}) {
      EXPECT_EQ(pcm.Format.wBitsPerSample, 16);
      EXPECT_EQ(pcm.Format.nChannels, mix.Format.nChannels);
      EXPECT_EQ(static_cast<int32_t>(pcm.Format.nSamplesPerSec), r);
    }
  }
  EXPECT_EQ(defr->mode, 0);
  EXPECT_TRUE(list.back()->isDummy && list.back()->render && list.back()->formats.empty());
}

TEST_F(EndpointsTest, FlagsLeaveOutDefaultsAndDummy) {
  ASSERT_EQ(EnumerateEndpoints(false, false, false, false), S_OK);
  for (const auto& e : EndpointList()) {
    EXPECT_FALSE(e->isDefault || e->isDummy || e->isAsio);
  }
}

TEST_F(EndpointsTest, InnerDriverEntriesComeFromTheRegistryWithPlaceholders) {
  const wchar_t* key = L"SOFTWARE\\ASIO\\Orbelle Endpoint Test";
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  const wchar_t clsid[] = L"{6A1F3B2C-1111-4A5B-9C0D-0123456789AB}";
  RegSetValueExW(k, L"CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid), sizeof(clsid));
  RegCloseKey(k);
  EnumerateEndpoints(false, false, true, false);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, key);

  const auto e = Find(EndpointList(), std::wstring(L"asio") + clsid);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->displayName, L"Orbelle Endpoint Test");
  EXPECT_TRUE(e->isAsio && e->capture && e->render);
  CLSID expected{};
  ASSERT_TRUE(SUCCEEDED(CLSIDFromString(clsid, &expected)));
  EXPECT_TRUE(IsEqualCLSID(e->asioClassId, expected));
  ASSERT_EQ(e->formats.count(0), 1u);
  EXPECT_EQ(e->formats.at(0).size(), 6u);
  EXPECT_EQ(e->formats.at(0).at(44100).Format.nChannels, 1);
  EXPECT_EQ(e->formats.at(0).at(44100).Format.wBitsPerSample, 16);
}

TEST(EndpointRateSupport, AnswersPerKindAndMode) {
  ENDPOINT device;
  WAVEFORMATEXTENSIBLE mix{};
  mix.Format.nChannels = 2;
  mix.Format.nSamplesPerSec = 48000;
  device.formats[0][48000] = mix;
  WAVEFORMATEXTENSIBLE pcm{};
  pcm.Format.nChannels = 2;
  device.formats[1][44100] = pcm;
  ENDPOINT dummy;
  dummy.isDummy = 1;
  ENDPOINT inner;
  inner.isAsio = 1;
  ENDPOINT empty;

  struct Case {
    const char* label;
    const ENDPOINT& e;
    bool exclusive;
    int32_t rate;
    bool result, supported;
    int32_t channels;
  };
  const Case cases[] = {
      {"shared, mix rate", device, false, 48000, true, true, 2},
      {"shared, other rate converts", device, false, 96000, true, true, 2},
      {"exclusive, probed rate", device, true, 44100, true, true, 2},
      {"exclusive, refused rate", device, true, 48000, true, false, 0},
      {"no formats", empty, false, 48000, false, false, 0},
      {"dummy supports nothing", dummy, false, 48000, true, false, 0},
      {"inner driver, one channel", inner, true, 192000, true, true, 1},
  };
  for (const auto& c : cases) {
    std::vector<RateEntry> r{RateEntry{c.rate, 0, false}};
    EXPECT_EQ(c.e.RateSupport(c.exclusive, r), c.result) << c.label;
    EXPECT_EQ(r[0].supported, c.supported) << c.label;
    EXPECT_EQ(r[0].channels, c.channels) << c.label;
  }
}

}  // namespace
