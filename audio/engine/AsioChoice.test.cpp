#include "engine/AsioChoice.h"

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../core/projectfiles/FakeAsioDriver.h"
#include "dispatch/DialogTestDriver.h"
#include "shell/AppState.h"
#include "shell/AsioDrivers.h"
#include "text/GuidText.h"
#include "text/Utf8Text.h"
#include "ui/AppMessageBox.h"
#include "xml3/XML3.h"

namespace {

constexpr GUID kFirstClassId = {
    0x5A0C1E37, 0x9B21, 0x4C6E, {0xA4, 0x51, 0x0D, 0x7E, 0x32, 0x88, 0x6B, 0x01}};
constexpr GUID kSecondClassId = {
    0x5A0C1E37, 0x9B21, 0x4C6E, {0xA4, 0x51, 0x0D, 0x7E, 0x32, 0x88, 0x6B, 0x02}};

std::wstring ClassIdText(const GUID& classId) { return WideFromUtf8(GuidToXmlText(classId)); }

class AsioChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedList_ = AsioDriverList();
    AsioDriverList().clear();
    wchar_t folder[MAX_PATH] = {};
    wchar_t file[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"och", 0, file);
    DeleteFileW(file);
    optionsFile_ = file;
    options_ = std::make_shared<XML3::XML>(XML3::XML::XMLFromFile(optionsFile_.c_str()));
    SetOptionsDocument(options_);
    SetMainThreadId(GetCurrentThreadId());
  }

  void TearDown() override {
    for (const GUID& classId : registered_) {
      RegisterInProcessAsioDriver(classId, nullptr);
    }
    AsioDriverList() = savedList_;
    for (FakeAsioDriver* fake : fakes_) {
      fake->Release();
    }
    SetOptionsDocument(nullptr);
    DeleteFileW(optionsFile_.c_str());
  }

  // Installs a driver named `name` under `classId` whose in-process maker hands out `config`'s
  // fake; the test keeps a reference to read its counters.
  FakeAsioDriver* Install(const GUID& classId, const std::wstring& name,
                          const FakeAsioDriver::Config& config) {
    FakeAsioDriver* fake = FakeAsioDriver::Create(config);
    fakes_.push_back(fake);
    RegisterInProcessAsioDriver(classId, [fake]() -> IAsioDriver* {
      fake->AddRef();
      return fake;
    });
    registered_.push_back(classId);
    ASIODEVICE record;
    record.classId = classId;
    record.name = name;
    AsioDriverList().push_back(record);
    return fake;
  }

  void Remember(const std::wstring& classId, const char* rate, const char* size) {
    XML3::XMLElement* last = options_->GetRootElement()->FindElement("lastasio", true).get();
    last->GetOrAddVariable("gu")->SetWideString(classId);
    last->GetOrAddVariable("sr")->SetValue(rate);
    last->GetOrAddVariable("bs")->SetValue(size);
  }

  std::wstring RememberedClassId() {
    auto last = options_->GetRootElement()->FindElement("lastasio");
    return last ? last->GetOrAddVariable("gu")->GetWideValue(CP_UTF8) : L"<missing>";
  }

  // "gu" as the options file on disk holds it.
  std::wstring SavedClassId() {
    XML3::XML saved = XML3::XML::XMLFromFile(optionsFile_.c_str());
    auto last = saved.GetRootElement()->FindElement("lastasio");
    return last ? last->GetOrAddVariable("gu")->GetWideValue(CP_UTF8) : L"<missing>";
  }

  bool OptionsFileExists() const {
    return GetFileAttributesW(optionsFile_.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::shared_ptr<XML3::XML> options_;
  std::wstring optionsFile_;

 private:
  std::vector<ASIODEVICE> savedList_;
  std::vector<GUID> registered_;
  std::vector<FakeAsioDriver*> fakes_;
};

// ---- Automatic choice ------------------------------------------------------------------------

TEST_F(AsioChoiceTest, MissingLastChoiceFallsBackToTheOwnDriverAt48000And512) {
  FakeAsioDriver::Config config;
  config.rates = {44100.0, 48000.0};
  Install(kFirstClassId, L"Other", config);
  FakeAsioDriver* own = Install(DravisClassId, L"Dravis", config);

  ASIOCHOICE choice;
  ChooseAsioDriver(choice, nullptr, true, true, GUID{});

  ASSERT_EQ(choice.chosen, 1);
  EXPECT_TRUE(IsEqualGUID(choice.device.classId, DravisClassId));
  EXPECT_EQ(choice.device.instance, own);
  EXPECT_EQ(choice.sampleRate, 48000);
  EXPECT_EQ(choice.bufferSize, 512);
  EXPECT_EQ(own->currentRate, 48000.0);
  // The element is made (empty) but nothing is saved on success.
  EXPECT_EQ(RememberedClassId(), L"");
  EXPECT_FALSE(OptionsFileExists());
}

TEST_F(AsioChoiceTest, RememberedDriverSizeAndRateAsTheDriverAllows) {
  struct Case {
    const char* label;
    const char* rate;
    const char* size;
    int32_t wantRate;
    int32_t wantSize;
  };
  // Driver: sizes 64..2048, preferred 256, granularity 64.
  const Case cases[] = {
      {"size within the range", "96000", "1024", 96000, 1024},
      {"size within the range, off the granularity", "96000", "500", 96000, 500},
      {"size at the minimum", "96000", "64", 96000, 64},
      {"size above the range", "96000", "4096", 96000, 256},
      {"size below the range", "96000", "32", 96000, 256},
      {"negative size", "96000", "-512", 96000, 256},
      {"rate and size not numbers", "fast", "big", 48000, 512},
      {"empty rate and size", "", "", 48000, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AsioDriverList().clear();
    FakeAsioDriver::Config config;
    config.rates = {48000.0, 96000.0};
    FakeAsioDriver* fake = Install(kFirstClassId, L"First", config);
    Remember(ClassIdText(kFirstClassId), c.rate, c.size);

    ASIOCHOICE choice;
    ChooseAsioDriver(choice, nullptr, true, true, GUID{});

    ASSERT_EQ(choice.chosen, 1);
    EXPECT_EQ(choice.device.instance, fake);
    EXPECT_EQ(choice.sampleRate, c.wantRate);
    EXPECT_EQ(choice.bufferSize, c.wantSize);
    EXPECT_EQ(fake->currentRate, static_cast<double>(c.wantRate));
  }
}

TEST_F(AsioChoiceTest, NothingUsableClearsAndSavesTheRememberedDriver) {
  struct Case {
    const char* label;
    bool setRateFails;
    bool initFails;
    const char* rate;
    bool remembersInstalled;
    bool excludeIt;
  };
  const Case cases[] = {
      {"setSampleRate fails", true, false, "48000", true, false},
      {"rate not supported", false, false, "22050", true, false},
      {"driver cannot be initialised", false, true, "48000", true, false},
      {"remembered driver not installed", false, false, "48000", false, false},
      {"remembered driver excluded", false, false, "48000", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AsioDriverList().clear();
    DeleteFileW(optionsFile_.c_str());
    FakeAsioDriver::Config config;
    config.setSampleRateFails = c.setRateFails;
    config.initFails = c.initFails;
    FakeAsioDriver* fake = Install(kFirstClassId, L"First", config);
    Remember(ClassIdText(c.remembersInstalled ? kFirstClassId : kSecondClassId), c.rate, "256");

    ASIOCHOICE choice;
    choice.sampleRate = 11;
    ChooseAsioDriver(choice, nullptr, true, true, c.excludeIt ? kFirstClassId : GUID{});

    EXPECT_EQ(choice.chosen, 0);
    EXPECT_EQ(choice.device.instance, nullptr);
    EXPECT_EQ(choice.sampleRate, 11);
    EXPECT_EQ(RememberedClassId(), L"");
    EXPECT_EQ(SavedClassId(), L"");
    // No working record keeps the driver.
    EXPECT_EQ(fake->References(), 1u);
  }
}

TEST_F(AsioChoiceTest, WithoutFallBackAnEmptyChoiceChoosesNothing) {
  Install(DravisClassId, L"Dravis", FakeAsioDriver::Config());
  ASIOCHOICE choice;
  ChooseAsioDriver(choice, nullptr, true, false, GUID{});
  EXPECT_EQ(choice.chosen, 0);
}

TEST_F(AsioChoiceTest, ZeroRateOrSizeFallsBackWhileTheOwnDriverKeepsTheSize) {
  FakeAsioDriver* own = Install(DravisClassId, L"Dravis", FakeAsioDriver::Config());
  Install(kFirstClassId, L"First", FakeAsioDriver::Config());
  Remember(ClassIdText(kFirstClassId), "0", "1024");

  ASIOCHOICE choice;
  ChooseAsioDriver(choice, nullptr, true, true, GUID{});

  ASSERT_EQ(choice.chosen, 1);
  EXPECT_EQ(choice.device.instance, own);
  EXPECT_EQ(choice.sampleRate, 48000);
  EXPECT_EQ(choice.bufferSize, 1024);
}

TEST_F(AsioChoiceTest, OnlyTheResultKeepsTheChosenDriver) {
  FakeAsioDriver* fake = Install(kFirstClassId, L"First", FakeAsioDriver::Config());
  Remember(ClassIdText(kFirstClassId), "48000", "256");
  {
    ASIOCHOICE choice;
    ChooseAsioDriver(choice, nullptr, true, true, GUID{});
    ASSERT_EQ(choice.chosen, 1);
    EXPECT_EQ(fake->References(), 2u);  // the test's and the result's
    EXPECT_EQ(AsioDriverList()[0].instance, nullptr);
  }
  EXPECT_EQ(fake->References(), 1u);
}

// ---- The driver-pick dialog ------------------------------------------------------------------

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

void SelectRow(HWND dialog, int row) {
  LVITEMW item = {};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = row >= 0 ? (LVIS_SELECTED | LVIS_FOCUSED) : 0;
  SendMessageW(Item(dialog, kAsioPickList), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
               reinterpret_cast<LPARAM>(&item));
}

void Press(HWND dialog, int id) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(Item(dialog, id)));
}

std::wstring ColumnHeader(HWND dialog) {
  wchar_t text[128] = {};
  LVCOLUMNW column = {};
  column.mask = LVCF_TEXT;
  column.pszText = text;
  column.cchTextMax = 128;
  SendMessageW(Item(dialog, kAsioPickList), LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  return text;
}

std::vector<std::wstring> RowTexts(HWND dialog) {
  HWND list = Item(dialog, kAsioPickList);
  std::vector<std::wstring> rows;
  const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row) {
    wchar_t text[128] = {};
    LVITEMW item = {};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    rows.push_back(text);
  }
  return rows;
}

// What the driver fields show.
struct Fields {
  std::wstring size;
  std::wstring range;
  std::wstring rate;
  std::wstring rates;
  bool okEnabled = false;
  bool shown = false;
};

Fields ReadFields(HWND dialog) {
  Fields f;
  f.size = WindowTextOf(Item(dialog, kAsioPickSize));
  f.range = WindowTextOf(Item(dialog, kAsioPickSizeRange));
  f.rate = WindowTextOf(Item(dialog, kAsioPickRate));
  f.rates = WindowTextOf(Item(dialog, kAsioPickRates));
  f.okEnabled = IsWindowEnabled(Item(dialog, IDOK)) != FALSE;
  f.shown = true;
  for (int id : {kAsioPickSizeTitle, kAsioPickSize, kAsioPickSizeRange, kAsioPickRateTitle,
                 kAsioPickRate, kAsioPickRates, kAsioPickControlPanel}) {
    f.shown = f.shown && IsWindowVisible(Item(dialog, id));
  }
  return f;
}

// Runs the interactive choice while `action` drives the dialog from a helper thread.
ASIOCHOICE ChooseInDialog(const std::function<void(HWND)>& action, const GUID& excluded = GUID{}) {
  ASIOCHOICE choice;
  DialogTestDriver driver(action);
  ChooseAsioDriver(choice, nullptr, false, true, excluded);
  EXPECT_TRUE(driver.Acted());
  return choice;
}

TEST_F(AsioChoiceTest, DialogOpensWithTheTranslatedLabelsAndTheWorkingList) {
  Install(kFirstClassId, L"First", FakeAsioDriver::Config());
  Install(kSecondClassId, L"Second", FakeAsioDriver::Config());
  FakeAsioDriver* own = Install(DravisClassId, L"Dravis", FakeAsioDriver::Config());
  std::wstring caption, sizeTitle, rateTitle, panel, ok, cancel, header;
  std::vector<std::wstring> rows;
  Fields fields;
  const ASIOCHOICE choice = ChooseInDialog(
      [&](HWND dialog) {
        caption = WindowTextOf(dialog);
        sizeTitle = WindowTextOf(Item(dialog, kAsioPickSizeTitle));
        rateTitle = WindowTextOf(Item(dialog, kAsioPickRateTitle));
        panel = WindowTextOf(Item(dialog, kAsioPickControlPanel));
        ok = WindowTextOf(Item(dialog, IDOK));
        cancel = WindowTextOf(Item(dialog, IDCANCEL));
        header = ColumnHeader(dialog);
        rows = RowTexts(dialog);
        fields = ReadFields(dialog);
        Press(dialog, IDOK);  // nothing selected: does nothing
        DialogTestDriver::Cancel(dialog);
      },
      kSecondClassId);

  EXPECT_EQ(caption, L"ASIO");
  EXPECT_EQ(sizeTitle, L"Change buffer size...");
  EXPECT_EQ(rateTitle, L"Sample Rate");
  EXPECT_EQ(panel, L"ASIO Control Panel...");
  EXPECT_EQ(ok, L"OK");
  EXPECT_EQ(cancel, L"Cancel");
  EXPECT_EQ(header, L"ASIO Drivers");
  EXPECT_EQ(rows, (std::vector<std::wstring>{L"First", L"Dravis"}));
  EXPECT_FALSE(fields.okEnabled);
  EXPECT_FALSE(fields.shown);
  EXPECT_EQ(fields.rates, L"");
  EXPECT_EQ(choice.chosen, 0);
  EXPECT_EQ(own->calls.init, 0);
}

TEST_F(AsioChoiceTest, DialogProbesTheSelectedDriversRates) {
  struct Case {
    const char* label;
    std::vector<double> rates;
    std::wstring wantRate;
    std::wstring wantRates;
    double probedWith;
  };
  const Case cases[] = {
      {"no 48000: the last supported rate", {44100.0, 96000.0}, L"96000", L"44100, 96000", 44100.0},
      {"48000 wins", {44100.0, 48000.0}, L"48000", L"48000, 44100", 48000.0},
      {"all rates", {48000.0, 44100.0, 88200.0, 96000.0, 192000.0}, L"48000",
       L"48000, 44100, 88200, 96000, 192000", 48000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AsioDriverList().clear();
    FakeAsioDriver::Config config;
    config.rates = c.rates;
    config.minSize = 64;
    config.maxSize = 2048;
    config.preferredSize = 256;
    config.granularity = 64;
    FakeAsioDriver* fake = Install(kFirstClassId, L"First", config);
    Fields fields;
    int setRateCalls = 0;
    double rateWhileOpen = 0.0;
    const ASIOCHOICE choice = ChooseInDialog([&](HWND dialog) {
      SelectRow(dialog, 0);
      fields = ReadFields(dialog);
      setRateCalls = fake->calls.setSampleRate;
      rateWhileOpen = fake->currentRate;
      Press(dialog, IDOK);
    });

    EXPECT_TRUE(fields.shown);
    EXPECT_TRUE(fields.okEnabled);
    EXPECT_EQ(fields.rates, c.wantRates);
    EXPECT_EQ(fields.rate, c.wantRate);
    EXPECT_EQ(fields.size, L"256");
    EXPECT_EQ(fields.range, L"64 - 2048\r\nPreferred 256\r\nGrn 64\r\n");
    EXPECT_EQ(setRateCalls, 1);
    EXPECT_EQ(rateWhileOpen, c.probedWith);
    ASSERT_EQ(choice.chosen, 1);
    EXPECT_EQ(choice.device.instance, fake);
    EXPECT_TRUE(IsEqualGUID(choice.device.classId, kFirstClassId));
    EXPECT_EQ(std::to_wstring(choice.sampleRate), c.wantRate);
    EXPECT_EQ(choice.bufferSize, 256);
  }
}

TEST_F(AsioChoiceTest, OkTakesTheTypedSizeAndRate) {
  FakeAsioDriver* fake = Install(kFirstClassId, L"First", FakeAsioDriver::Config());
  const ASIOCHOICE choice = ChooseInDialog([&](HWND dialog) {
    SelectRow(dialog, 0);
    SetWindowTextW(Item(dialog, kAsioPickSize), L"333");
    SetWindowTextW(Item(dialog, kAsioPickRate), L"96000");
    Press(dialog, IDOK);
  });
  ASSERT_EQ(choice.chosen, 1);
  EXPECT_EQ(choice.bufferSize, 333);
  EXPECT_EQ(choice.sampleRate, 96000);
  EXPECT_EQ(choice.device.instance, fake);
  EXPECT_EQ(fake->References(), 2u);  // the test's and the result's only
}

TEST_F(AsioChoiceTest, ControlPanelButtonOpensTheSelectedDriversPanel) {
  FakeAsioDriver* fake = Install(kFirstClassId, L"First", FakeAsioDriver::Config());
  int beforeSelection = -1;
  const ASIOCHOICE choice = ChooseInDialog([&](HWND dialog) {
    Press(dialog, kAsioPickControlPanel);  // nothing selected: nothing to open
    beforeSelection = fake->calls.controlPanel;
    SelectRow(dialog, 0);
    Press(dialog, kAsioPickControlPanel);
    DialogTestDriver::Cancel(dialog);
  });
  EXPECT_EQ(beforeSelection, 0);
  EXPECT_EQ(fake->calls.controlPanel, 1);
  EXPECT_EQ(choice.chosen, 0);
  EXPECT_EQ(fake->References(), 1u);
}

TEST_F(AsioChoiceTest, ClearingTheSelectionClosesTheDriver) {
  FakeAsioDriver* fake = Install(kFirstClassId, L"First", FakeAsioDriver::Config());
  ULONG whileSelected = 0;
  ULONG afterClearing = 0;
  ChooseInDialog([&](HWND dialog) {
    SelectRow(dialog, 0);
    whileSelected = fake->References();
    SelectRow(dialog, -1);
    afterClearing = fake->References();
    DialogTestDriver::Cancel(dialog);
  });
  EXPECT_EQ(whileSelected, 2u);
  EXPECT_EQ(afterClearing, 1u);
}

TEST_F(AsioChoiceTest, FailingDriverAfterAGoodOneKeepsTheFieldsAndIsNotAccepted) {
  FakeAsioDriver::Config good;
  good.rates = {44100.0, 96000.0};
  FakeAsioDriver::Config failing;
  failing.initFails = true;
  FakeAsioDriver* goodFake = Install(kFirstClassId, L"Good", good);
  FakeAsioDriver* badFake = Install(kSecondClassId, L"Bad", failing);
  AppMessageBoxScript messages;
  Fields before;
  Fields after;
  ULONG goodRefs = 0;
  ULONG badRefs = 0;
  size_t messagesAfterSelect = 0;
  bool openAfterOk = false;
  const ASIOCHOICE choice = ChooseInDialog([&](HWND dialog) {
    SelectRow(dialog, 0);
    before = ReadFields(dialog);
    SelectRow(dialog, 1);
    after = ReadFields(dialog);
    goodRefs = goodFake->References();
    badRefs = badFake->References();
    messagesAfterSelect = messages.Texts().size();
    // OK on a driver that could not be loaded tries it again and does not accept it.
    Press(dialog, IDOK);
    openAfterOk = IsWindow(dialog) != FALSE;
    DialogTestDriver::Cancel(dialog);
  });

  EXPECT_EQ(messagesAfterSelect, 1u);
  EXPECT_EQ(messages.Texts(), (std::vector<std::wstring>{L"This driver cannot be loaded.",
                                                         L"This driver cannot be loaded."}));
  ASSERT_FALSE(messages.Messages().empty());
  EXPECT_EQ(messages.Messages()[0].flags & MB_TYPEMASK, static_cast<UINT>(MB_OK));
  EXPECT_EQ(goodRefs, 1u);
  EXPECT_EQ(badRefs, 1u);
  EXPECT_TRUE(after.okEnabled);
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.rate, L"96000");
  EXPECT_EQ(after.rates, before.rates);
  EXPECT_EQ(after.range, before.range);
  EXPECT_TRUE(openAfterOk);
  EXPECT_EQ(choice.chosen, 0);
}

TEST_F(AsioChoiceTest, OpenMessageAnswersZeroOrEFail) {
  Install(kFirstClassId, L"First", FakeAsioDriver::Config());
  FakeAsioDriver::Config failing;
  failing.initFails = true;
  Install(kSecondClassId, L"Second", failing);
  LRESULT good = -1, bad = -1, outside = -1;
  ChooseInDialog([&](HWND dialog) {
    good = SendMessageW(dialog, WM_ASIOPICK_OPEN, 0, 0);
    bad = SendMessageW(dialog, WM_ASIOPICK_OPEN, 1, 0);
    outside = SendMessageW(dialog, WM_ASIOPICK_OPEN, 7, 0);
    DialogTestDriver::Cancel(dialog);
  });
  EXPECT_EQ(good, 0);
  EXPECT_EQ(bad, static_cast<LRESULT>(E_FAIL));
  EXPECT_EQ(outside, static_cast<LRESULT>(E_FAIL));
}

}  // namespace
