#include "paths/Paths.h"

#include "shell/AppState.h"
#include "shell/W.h"
#include "ui/UsageStats.h"
#include "xml3/XML3.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Opens the clipboard, retrying while another program holds it.
bool OpenClipboardSoon() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (OpenClipboard(nullptr)) {
      return true;
    }
    Sleep(20);
  }
  return false;
}

TEST(CopyTextToClipboard, RoundTripsUnicodeText) {
  const UINT marker = RegisterClipboardFormatW(L"OrbelleTestMarker");
  struct Case {
    const char* label;
    std::wstring text;
    bool emptyFirst;
  };
  const Case cases[] = {
      {"non-BMP and accented, emptied first", L"Tempo \U0001F3B5 \u00FC\u4E2D \U0001D11E", true},
      {"added beside other formats", L"plain text", false},
      {"empty text", L"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(OpenClipboardSoon());
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(SetClipboardData(marker, block), nullptr);
    CloseClipboard();

    CopyTextToClipboard(nullptr, c.text.c_str(), c.emptyFirst);

    ASSERT_TRUE(OpenClipboardSoon());
    EXPECT_EQ(IsClipboardFormatAvailable(marker) != FALSE, !c.emptyFirst);
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text), c.text);
    GlobalUnlock(data);
    CloseClipboard();
  }
  CopyTextToClipboard(nullptr, nullptr, true);  // nothing to copy: no effect, no failure
}

// A top-level window of the test thread that plays the main window.
class MainWindow {
 public:
  MainWindow()
      : hwnd_(CreateWindowExW(0, L"STATIC", L"Orbelle", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)) {}
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow() { DestroyWindow(hwnd_); }
  HWND Get() const { return hwnd_; }

  // Waits up to `ms` for a posted message of this number to the window; true when it came with
  // both parameters 0.
  bool WaitForPosted(UINT message, DWORD ms) const {
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < ms) {
      MSG msg;
      while (PeekMessageW(&msg, hwnd_, 0, 0, PM_REMOVE)) {
        if (msg.message == message) {
          return msg.wParam == 0 && msg.lParam == 0;
        }
        DispatchMessageW(&msg);
      }
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return false;
  }

 private:
  HWND hwnd_;
};

class SaveSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("orbelle-settings-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder_);
    file_ = folder_ / "options.xml";
    auto document = XML3::MakeXmlFromFile(file_.c_str());
    document->GetRootElement()->AddVariable("language", "de");
    SetOptionsDocument(document);
    SetMainThreadId(GetCurrentThreadId());
  }
  void TearDown() override {
    W::Windows().clear();
    SetOptionsDocument(nullptr);
    SetMainThreadId(0);
    UsageStats::SetEnabled(false);
    fs::remove_all(folder_);
  }

  static void OnWorker() {
    std::thread worker([] { SaveSettings(); });
    worker.join();
  }

  fs::path folder_;
  fs::path file_;
};

TEST_F(SaveSettingsTest, WorkerBeforeTheApplicationObjectExistsDoesNothing) {
  W::GetMain(true);  // a process-wide W without a window is not the application object
  OnWorker();
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(SaveSettingsTest, WorkerAsksTheMainWindowToSave) {
  MainWindow window;
  ASSERT_NE(window.Get(), nullptr);
  auto application = std::make_shared<W>();
  application->hMainWindow = window.Get();
  W::Windows().push_back(application);

  OnWorker();
  EXPECT_TRUE(window.WaitForPosted(WM_SAVESETTINGS_REQUEST, 5000));
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(SaveSettingsTest, MainThreadWritesTheOptionsFileWithTheUsageCounters) {
  struct Case {
    const char* label;
    bool usageEnabled;
  };
  for (const Case& c : {Case{"usage statistics off", false}, Case{"usage statistics on", true}}) {
    SCOPED_TRACE(c.label);
    fs::remove(file_);
    UsageStats::SetEnabled(c.usageEnabled);
    UsageStats::Instance().Count(5, 6);
    SaveSettings();
    ASSERT_TRUE(fs::exists(file_));

    auto saved = XML3::MakeXmlFromFile(file_.c_str());
    auto* root = saved->GetRootElement();
    ASSERT_NE(root->GetVariable("language"), nullptr);
    EXPECT_EQ(root->GetVariable("language")->GetValue(), "de");
    auto usage = root->FindElement("usage");
    if (!c.usageEnabled) {
      EXPECT_EQ(usage, nullptr);
      continue;
    }
    ASSERT_NE(usage, nullptr);
    ASSERT_EQ(usage->GetChildrenNum(), 1u);
    const auto& group = *usage->GetChildren()[0];
    EXPECT_EQ(group.GetVariable("i")->GetValue(), "5");
    EXPECT_EQ(group.GetChildren()[0]->GetVariable("i")->GetValue(), "6");
    EXPECT_EQ(group.GetChildren()[0]->GetVariable("n")->GetValue(), "1");
  }
}

TEST_F(SaveSettingsTest, MainThreadWithoutOptionsDocumentDoesNothing) {
  SetOptionsDocument(nullptr);
  SaveSettings();
  EXPECT_FALSE(fs::exists(file_));
}

}  // namespace
