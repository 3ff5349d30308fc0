#include "projectfiles/NewProjectDialog.h"

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch/DialogTestDriver.h"

#include "effects/XmlParameterDialog.h"
#include "localization/LocalizedStrings.h"
#include "projectfiles/FakeAsioDriver.h"
#include "projectfiles/ProjectFiles.h"
#include "shell/AppState.h"
#include "shell/AsioDrivers.h"
#include "shell/W.h"
#include "text/GuidText.h"
#include "text/TextFormat.h"
#include "text/Utf8Text.h"
#include "ui/AppMessageBox.h"
#include "ui/AskText.h"
#include "xml3/XML3.h"

namespace {

constexpr GUID kFakeClassId = {
    0x7B61E0C2, 0x53A4, 0x4F0D, {0x8E, 0x17, 0x6C, 0x2A, 0x90, 0x3B, 0x11, 0x5F}};
constexpr GUID kOtherClassId = {
    0x7B61E0C3, 0x53A4, 0x4F0D, {0x8E, 0x17, 0x6C, 0x2A, 0x90, 0x3B, 0x11, 0x5F}};

// ---- Driving the dialogs from a helper thread ------------------------------------------------

std::wstring Text(HWND window) { return WindowTextOf(window); }

// A visible dialog window of `thread` other than `except`.
HWND FindDialog(DWORD thread, HWND except = nullptr) {
  struct Search {
    HWND except;
    HWND found;
  } search{except, nullptr};
  EnumThreadWindows(
      thread,
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        wchar_t name[32] = {};
        GetClassNameW(window, name, 32);
        if (window != s->except && IsWindowVisible(window) && wcscmp(name, L"#32770") == 0) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForDialog(DWORD thread, HWND except = nullptr) {
  HWND found = nullptr;
  WaitUntil([&] { return (found = FindDialog(thread, except)) != nullptr; });
  if (found) {
    Sleep(200);  // let it finish its start-up
  }
  return found;
}

void CloseAllDialogs(DWORD thread) {
  for (int round = 0; round < 10; ++round) {
    HWND dialog = FindDialog(thread);
    if (!dialog) {
      return;
    }
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    WaitUntil([&] { return !IsWindow(dialog); }, 2000);
  }
}

// Runs one step per top-level dialog that the code under test shows in turn on this thread. Each
// step gets the dialog and may drive nested dialogs; the next step waits for the dialog to close.
// Every wait is bounded: whatever is still open after a step, or when a dialog never comes, is
// cancelled, so a failing test ends instead of hanging.
class DialogSequence {
 public:
  explicit DialogSequence(std::vector<std::function<void(HWND)>> steps)
      : thread_(GetCurrentThreadId()), steps_(std::move(steps)) {
    helper_ = std::thread([this] { Run(); });
  }
  ~DialogSequence() {
    stop_ = true;
    helper_.join();
  }
  int Done() const { return done_; }

 private:
  void Run() {
    for (auto& step : steps_) {
      HWND dialog = nullptr;
      const ULONGLONG start = GetTickCount64();
      while (!stop_ && !(dialog = FindDialog(thread_))) {
        if (GetTickCount64() - start > 20000) {
          return;
        }
        Sleep(30);
      }
      if (!dialog) {
        return;
      }
      Sleep(300);
      step(dialog);
      ++done_;
      if (!WaitUntil([&] { return stop_ || !IsWindow(dialog); }, 10000)) {
        CloseAllDialogs(thread_);
        return;
      }
    }
  }

  DWORD thread_;
  std::vector<std::function<void(HWND)>> steps_;
  std::atomic<bool> stop_{false};
  std::atomic<int> done_{0};
  std::thread helper_;
};

HWND Row(HWND dialog, const wchar_t* label, XmlDialogRowPart part = kXmlRowValue) {
  return FindXmlDialogRowControl(dialog, label, part);
}

void Press(HWND dialog, HWND control, WORD code) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
               reinterpret_cast<LPARAM>(control));
}

void Ok(HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDOK, 0); }
void Cancel(HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }

std::vector<std::wstring> ComboEntries(HWND combo) {
  std::vector<std::wstring> entries;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[64] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    entries.push_back(text);
  }
  return entries;
}

// Picks a driver in the task dialog that the driver item opens. False when the task dialog or
// the driver's button did not appear.
bool PickDriver(DWORD thread, HWND dialog, const std::wstring& name) {
  Press(dialog, Row(dialog, L"ASIO Driver", kXmlRowButton), BN_CLICKED);
  HWND choice = WaitForDialog(thread, dialog);
  if (!choice) {
    return false;
  }
  struct Search {
    const std::wstring* name;
    int id;
  } search{&name, 0};
  EnumChildWindows(
      choice,
      [](HWND child, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        wchar_t text[256] = {};
        GetWindowTextW(child, text, 256);
        if (*s->name == text) {
          s->id = GetDlgCtrlID(child);
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (search.id == 0) {
    return false;
  }
  PostMessageW(choice, TDM_CLICK_BUTTON, static_cast<WPARAM>(search.id), 0);
  const bool closed = WaitUntil([&] { return !IsWindow(choice); });
  SendMessageW(dialog, WM_NULL, 0, 0);  // returns once the item's handler is done
  return closed;
}

// Types into the buffer-length prompt; returns the prompt's text and preset.
std::pair<std::wstring, std::wstring> TypeBufferLength(DWORD thread, HWND dialog,
                                                       const wchar_t* typed) {
  Press(dialog, Row(dialog, L"Buffer length", kXmlRowButton), BN_CLICKED);
  HWND prompt = WaitForDialog(thread, dialog);
  if (!prompt) {
    return {};
  }
  HWND edit = GetDlgItem(prompt, kAskTextEditId);
  std::pair<std::wstring, std::wstring> seen{Text(GetDlgItem(prompt, 1000)), Text(edit)};
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed));
  Ok(prompt);
  WaitUntil([&] { return !IsWindow(prompt); });
  SendMessageW(dialog, WM_NULL, 0, 0);  // returns once the item's handler is done
  return seen;
}

// ---- The fixture ------------------------------------------------------------------------------

class NewProjectDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"orbelle-newproject-" + std::to_wstring(GetCurrentProcessId()) +
              L"-" + std::to_wstring(GetTickCount64());
    std::filesystem::create_directories(folder_);
    options_ = std::make_shared<XML3::XML>();
    SetOption("prjf", Utf8FromWide(folder_));
    SetOptionsDocument(options_);
    AsioDriverList().clear();
  }

  void TearDown() override {
    AsioDriverList().clear();
    for (const auto& driver : registered_) {
      RegisterInProcessAsioDriver(driver, nullptr);
    }
    const auto windows = W::Windows();
    for (const auto& window : windows) {
      if (window->hMainWindow && window->hMainWindow != owner_) {
        DestroyWindow(window->hMainWindow);
      }
    }
    W::Windows().clear();
    if (owner_) {
      DestroyWindow(owner_);
    }
    for (FakeAsioDriver* fake : fakes_) {
      fake->Release();
    }
    SetOptionsDocument(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  void SetOption(const char* name, const std::string& value) {
    options_->GetRootElement()->FindVariable(name, true)->SetValueString(value);
  }
  std::string Option(const char* name) {
    const auto variable = options_->GetRootElement()->GetVariable(name);
    return variable ? variable->GetValue() : std::string("<none>");
  }

  // An installed driver made in process; the test keeps a reference to read its counters.
  FakeAsioDriver* AddDriver(const wchar_t* name, const GUID& classId,
                            FakeAsioDriver::Config config = {}) {
    FakeAsioDriver* fake = FakeAsioDriver::Create(config);
    fakes_.push_back(fake);
    ASIODEVICE record;
    record.classId = classId;
    record.name = name;
    AsioDriverList().push_back(record);
    RegisterInProcessAsioDriver(classId, [fake]() -> IAsioDriver* {
      fake->AddRef();
      return fake;
    });
    registered_.push_back(classId);
    return fake;
  }

  // A main window of the program exists (so an unfinished dialog only closes).
  void AddMainWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"OrbelleNewProjectTestMain";
    RegisterClassW(&windowClass);
    owner_ = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    auto main = std::make_shared<W>();
    main->hMainWindow = owner_;
    W::Windows().push_back(main);
  }

  // The application object made for the new project; null when none was made.
  std::shared_ptr<W> NewProject() {
    for (const auto& window : W::Windows()) {
      if (window->hMainWindow && window->hMainWindow != owner_) {
        return window;
      }
    }
    return nullptr;
  }

  static bool QuitPosted() {
    MSG message{};
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && message.wParam == 0;
  }

  static bool DriversReleased() {
    for (const auto& record : AsioDriverList()) {
      if (record.instance) {
        return false;
      }
    }
    return true;
  }

  std::wstring folder_;
  std::shared_ptr<XML3::XML> options_;
  std::vector<FakeAsioDriver*> fakes_;
  std::vector<GUID> registered_;
  HWND owner_ = nullptr;
  const DWORD thread_ = GetCurrentThreadId();
};

std::wstring ProposedFolder(const std::wstring& base, const SYSTEMTIME& t) {
  return FormatWide(L"%s\\%02u-%02u-%04u-%02u-%02u", base.c_str(), t.wDay, t.wMonth, t.wYear,
                    t.wHour, t.wMinute);
}

// ---- Tests ------------------------------------------------------------------------------------

TEST_F(NewProjectDialogTest, OffersTheRememberedDriverWithItsRates) {
  struct Case {
    const char* label;
    const char* rememberedRate;
    LRESULT selected;
  };
  const Case cases[] = {
      {"remembered rate offered", "96000", 1},
      {"remembered rate not offered", "44100", 0},
  };
  AddMainWindow();
  FakeAsioDriver* fake = AddDriver(L"Fake Driver", kFakeClassId);
  SetOption("asiof", GuidToXmlText(kFakeClassId));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetOption("sr", c.rememberedRate);
    struct Seen {
      std::wstring name, folder, driver, buffer, panel;
      std::vector<std::wstring> rates;
      LRESULT selected = -1;
    } seen;
    SYSTEMTIME before{};
    GetLocalTime(&before);
    DialogSequence script({[&](HWND dialog) {
      seen.name = Text(Row(dialog, L"Name"));
      seen.folder = Text(Row(dialog, L"Folder"));
      seen.driver = Text(Row(dialog, L"ASIO Driver"));
      seen.buffer = Text(Row(dialog, L"Buffer length"));
      seen.panel = Text(Row(dialog, L"ASIO Control Panel"));
      HWND rates = Row(dialog, L"Sample rate");
      seen.rates = ComboEntries(rates);
      seen.selected = SendMessageW(rates, CB_GETCURSEL, 0, 0);
      Cancel(dialog);
    }});
    ShowNewProjectDialog(owner_, NewProjectForm::Normal);
    SYSTEMTIME after{};
    GetLocalTime(&after);
    ASSERT_EQ(script.Done(), 1);
    EXPECT_EQ(seen.name, L"Project");
    EXPECT_TRUE(seen.folder == ProposedFolder(folder_, before) ||
                seen.folder == ProposedFolder(folder_, after))
        << Utf8FromWide(seen.folder);
    EXPECT_EQ(seen.driver, L"Fake Driver");
    EXPECT_EQ(seen.rates, (std::vector<std::wstring>{L"48000", L"96000"}));
    EXPECT_EQ(seen.selected, c.selected);
    EXPECT_EQ(seen.buffer, L"256");
    EXPECT_EQ(seen.panel, L"Double click to open...");
    // Cancel with a main window: the dialog only closes.
    EXPECT_FALSE(QuitPosted());
    EXPECT_EQ(NewProject(), nullptr);
    EXPECT_EQ(fake->calls.setSampleRate, 0);
    EXPECT_TRUE(DriversReleased());
    EXPECT_EQ(Option("sr"), c.rememberedRate);
  }
}

TEST_F(NewProjectDialogTest, OkMakesTheFolderAndTheMainWindowWithTheChosenBufferLength) {
  struct Case {
    const char* label;
    long granularity;
    const wchar_t* typed;
    const wchar_t* shown;
    int32_t buffer;
  };
  const Case cases[] = {
      {"raised to the granularity", 64, L"300", L"320", 320},
      {"no granularity", 0, L"300", L"300", 300},
      {"below the minimum: refused", 64, L"50", L"256", 256},
  };
  AddMainWindow();
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    AsioDriverList().clear();
    FakeAsioDriver::Config config;
    config.granularity = c.granularity;
    FakeAsioDriver* fake = AddDriver(L"Fake Driver", kFakeClassId, config);
    SetOption("asiof", GuidToXmlText(kFakeClassId));
    SetOption("sr", "96000");
    const std::wstring projectFolder =
        folder_ + L"\\songs\\" + std::to_wstring(++round) + L"\\My Song";
    std::pair<std::wstring, std::wstring> prompt;
    std::wstring shown;
    DialogSequence script({[&](HWND dialog) {
      prompt = TypeBufferLength(thread_, dialog, c.typed);
      shown = Text(Row(dialog, L"Buffer length"));
      SendMessageW(Row(dialog, L"Name"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"My Song"));
      SendMessageW(Row(dialog, L"Folder"), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(projectFolder.c_str()));
      Ok(dialog);
    }});
    ShowNewProjectDialog(owner_, NewProjectForm::Normal);
    ASSERT_EQ(script.Done(), 1);
    EXPECT_EQ(prompt.first, L"Enter buffer length (64 - 2048)");
    EXPECT_EQ(prompt.second, L"256");
    EXPECT_EQ(shown, c.shown);

    const auto project = NewProject();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->projectFolder, projectFolder);
    EXPECT_EQ(project->projectName, L"My Song");
    EXPECT_EQ(project->asioDriver.bufferSize, c.buffer);
    EXPECT_EQ(project->asioDriver.instance, fake) << "the window holds its own reference";
    EXPECT_TRUE(std::filesystem::is_directory(projectFolder));
    EXPECT_EQ(fake->currentRate, 96000.0);
    EXPECT_EQ(Option("sr"), "96000");
    EXPECT_EQ(Option("asiof"), GuidToXmlText(kFakeClassId));
    EXPECT_TRUE(DriversReleased());
    EXPECT_FALSE(QuitPosted());
    DestroyWindow(project->hMainWindow);
  }
}

TEST_F(NewProjectDialogTest, TheDriverItemOffersEveryInstalledDriver) {
  AddMainWindow();
  FakeAsioDriver::Config broken;
  broken.initFails = true;
  AddDriver(L"Broken Driver", kOtherClassId, broken);
  FakeAsioDriver::Config good;
  good.rates = {44100.0, 48000.0};
  FakeAsioDriver* fake = AddDriver(L"Good Driver", kFakeClassId, good);
  AppMessageBoxScript boxes;
  struct Seen {
    bool rowsBefore = true;
    bool pickedBroken = false;
    std::wstring afterBroken;
    bool rowsAfterBroken = true;
    bool pickedGood = false;
    std::wstring afterGood;
    std::vector<std::wstring> rates;
    LRESULT selected = -1;
  } seen;
  DialogSequence script({[&](HWND dialog) {
    seen.rowsBefore = Row(dialog, L"Sample rate") != nullptr;
    seen.pickedBroken = PickDriver(thread_, dialog, L"Broken Driver");
    WaitUntil([&] { return boxes.Texts().size() == 1; });
    seen.afterBroken = Text(Row(dialog, L"ASIO Driver"));
    seen.rowsAfterBroken = Row(dialog, L"Sample rate") || Row(dialog, L"Buffer length") ||
                           Row(dialog, L"ASIO Control Panel");
    seen.pickedGood = PickDriver(thread_, dialog, L"Good Driver");
    WaitUntil([&] { return Row(dialog, L"Sample rate") != nullptr; });
    seen.afterGood = Text(Row(dialog, L"ASIO Driver"));
    HWND rates = Row(dialog, L"Sample rate");
    seen.rates = ComboEntries(rates);
    seen.selected = SendMessageW(rates, CB_GETCURSEL, 0, 0);
    Press(dialog, Row(dialog, L"ASIO Control Panel"), STN_DBLCLK);
    Sleep(300);  // the activation runs before Cancel arrives
    Cancel(dialog);
  }});
  ShowNewProjectDialog(owner_, NewProjectForm::Normal);
  ASSERT_EQ(script.Done(), 1);
  EXPECT_FALSE(seen.rowsBefore) << "no driver yet: no rate item";
  EXPECT_TRUE(seen.pickedBroken);
  EXPECT_TRUE(seen.pickedGood);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], GetLocalizedString(2928));
  EXPECT_EQ(seen.afterBroken, L"");
  EXPECT_FALSE(seen.rowsAfterBroken);
  EXPECT_EQ(seen.afterGood, L"Good Driver");
  EXPECT_EQ(seen.rates, (std::vector<std::wstring>{L"44100", L"48000"}));
  EXPECT_EQ(seen.selected, 0);
  EXPECT_EQ(fake->calls.controlPanel, 1);
  EXPECT_TRUE(DriversReleased());
  EXPECT_EQ(NewProject(), nullptr);
}

TEST_F(NewProjectDialogTest, TheFixedDriverFormFallsBackToTheSuitesOwnDriver) {
  AddMainWindow();
  AddDriver(L"Other Driver", kOtherClassId);
  FakeAsioDriver::Config own;
  own.rates = {44100.0, 48000.0};
  FakeAsioDriver* fake = AddDriver(L"Own Driver", DravisClassId, own);
  struct Seen {
    std::wstring driver;
    bool driverEnabled = true, ratesEnabled = true;
    LRESULT selected = -1;
  } seen;
  DialogSequence script({[&](HWND dialog) {
    seen.driver = Text(Row(dialog, L"ASIO Driver"));
    seen.driverEnabled = IsWindowEnabled(Row(dialog, L"ASIO Driver", kXmlRowButton)) != FALSE;
    HWND rates = Row(dialog, L"Sample rate");
    seen.ratesEnabled = IsWindowEnabled(rates) != FALSE;
    seen.selected = SendMessageW(rates, CB_GETCURSEL, 0, 0);
    Ok(dialog);
  }});
  ShowNewProjectDialog(owner_, NewProjectForm::FixedDriver);
  ASSERT_EQ(script.Done(), 1);
  EXPECT_EQ(seen.driver, L"Own Driver");
  EXPECT_FALSE(seen.driverEnabled);
  EXPECT_FALSE(seen.ratesEnabled);
  EXPECT_EQ(seen.selected, 0);
  const auto project = NewProject();
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->projectName, L"Project");
  EXPECT_EQ(project->projectFolder.rfind(folder_ + L"\\", 0), 0u);
  EXPECT_EQ(fake->currentRate, 44100.0);
  EXPECT_EQ(Option("sr"), "44100");
  EXPECT_EQ(Option("asiof"), GuidToXmlText(DravisClassId));
}

TEST_F(NewProjectDialogTest, NothingIsMadeFromAnUnusableAnswer) {
  struct Case {
    const char* label;
    const wchar_t* name;
    const wchar_t* folder;  // below the test folder unless it holds a ":" or starts with "!"
    bool rateRefused;
    const wchar_t* messageStart;  // null: no message
  };
  const Case cases[] = {
      {"empty name", L"  ", L"a", false, L"Please enter a name"},
      {"folder below a file", L"Song", L"file.txt\\sub", false, L"The project folder cannot"},
      {"relative folder", L"Song", L"!relative\\folder", false, L"The project folder cannot"},
      {"rate refused by the driver", L"Song", L"b", true, nullptr},
  };
  AddMainWindow();
  {
    std::FILE* file = _wfopen((folder_ + L"\\file.txt").c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    AsioDriverList().clear();
    FakeAsioDriver::Config config;
    config.setSampleRateFails = c.rateRefused;
    AddDriver(L"Fake Driver", kFakeClassId, config);
    SetOption("asiof", GuidToXmlText(kFakeClassId));
    SetOption("sr", "48000");
    const std::wstring folder =
        c.folder[0] == L'!' ? std::wstring(c.folder + 1) : folder_ + L"\\" + c.folder;
    AppMessageBoxScript boxes;
    DialogSequence script({[&](HWND dialog) {
      SendMessageW(Row(dialog, L"Name"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.name));
      SendMessageW(Row(dialog, L"Folder"), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(folder.c_str()));
      Ok(dialog);
    }});
    ShowNewProjectDialog(owner_, NewProjectForm::Normal);
    ASSERT_EQ(script.Done(), 1);
    const auto texts = boxes.Texts();
    if (c.messageStart) {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].rfind(c.messageStart, 0), 0u) << Utf8FromWide(texts[0]);
    } else {
      EXPECT_TRUE(texts.empty());
    }
    EXPECT_EQ(NewProject(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(Option("sr"), "48000");
    EXPECT_TRUE(DriversReleased());
    EXPECT_FALSE(QuitPosted()) << "a main window exists";
  }
}

TEST_F(NewProjectDialogTest, WithoutAMainWindowAFailedStartOffersTheNormalFormAgainOrEnds) {
  // The fixed-driver form with no usable driver: OK asks whether to try again; Yes shows the
  // normal form, whose Cancel then ends the program.
  AppMessageBoxScript boxes({IDYES});
  bool secondDriverEnabled = false;
  bool firstDriverEnabled = true;
  DialogSequence script({
      [&](HWND dialog) {
        firstDriverEnabled = IsWindowEnabled(Row(dialog, L"ASIO Driver", kXmlRowButton)) != FALSE;
        Ok(dialog);
      },
      [&](HWND dialog) {
        secondDriverEnabled = IsWindowEnabled(Row(dialog, L"ASIO Driver", kXmlRowButton)) != FALSE;
        Cancel(dialog);
      },
  });
  ShowNewProjectDialog(nullptr, NewProjectForm::FixedDriver);
  ASSERT_EQ(script.Done(), 2);
  EXPECT_FALSE(firstDriverEnabled);
  EXPECT_TRUE(secondDriverEnabled);
  ASSERT_EQ(boxes.Texts().size(), 1u) << "Cancel asks nothing";
  EXPECT_EQ(boxes.Texts()[0], GetLocalizedString(2932));
  EXPECT_TRUE(QuitPosted());
  EXPECT_EQ(NewProject(), nullptr);
}

}  // namespace
