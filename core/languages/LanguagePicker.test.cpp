// The picker and the restart message as real dialogs. Every dialog a test opens is closed from a
// helper thread, which gives up after a time-out so that a missing dialog fails the test instead
// of hanging it.
#include "languages/Languages.h"

#include "localization/LocalizedStrings.h"
#include "shell/AppState.h"
#include "shell/W.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

std::wstring TextOf(HWND window) {
  wchar_t text[2000] = {};
  GetWindowTextW(window, text, 2000);
  return text;
}

// Waits (up to 10 s) for a visible dialog window ("#32770") of this process, records its title
// and the texts of its children, and closes it with `close`.
class DialogCloser {
 public:
  explicit DialogCloser(std::function<void(HWND)> close)
      : close_(std::move(close)), thread_([this] { Run(); }) {}
  ~DialogCloser() { Join(); }
  // Waits for the helper thread; the results below are read after it.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  bool Found() const { return found_; }
  const std::wstring& Title() const { return title_; }
  const std::wstring& ChildTexts() const { return childTexts_; }

 private:
  void Run() {
    for (int i = 0; i < 200 && !found_; ++i) {
      EnumWindows(&DialogCloser::Visit, reinterpret_cast<LPARAM>(this));
      if (!found_) Sleep(50);
    }
  }
  static BOOL CALLBACK Visit(HWND window, LPARAM self) {
    auto* closer = reinterpret_cast<DialogCloser*>(self);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (process != GetCurrentProcessId() || std::wstring(className) != L"#32770" ||
        !IsWindowVisible(window)) {
      return TRUE;
    }
    closer->title_ = TextOf(window);
    EnumChildWindows(window, &DialogCloser::Collect, self);
    closer->found_ = true;
    closer->close_(window);
    return FALSE;
  }
  static BOOL CALLBACK Collect(HWND child, LPARAM self) {
    reinterpret_cast<DialogCloser*>(self)->childTexts_ += TextOf(child) + L"\n";
    return TRUE;
  }

  std::function<void(HWND)> close_;
  std::atomic<bool> found_{false};
  std::wstring title_;
  std::wstring childTexts_;
  std::thread thread_;
};

class LanguagePicker : public ::testing::Test {
 protected:
  void TearDown() override {
    W::Windows().clear();
    SetOptionsDocument(nullptr);
    SetCurrentLanguageId(kEnglishLanguageId);
    SetCurrentLanguageCode(L"");
  }
};

TEST_F(LanguagePicker, ShowsTheTaskDialogUntilItIsClosed) {
  DialogCloser closer([](HWND dialog) { PostMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0); });
  ShowLanguagePicker(nullptr);
  closer.Join();
  EXPECT_TRUE(closer.Found());
  EXPECT_EQ(closer.Title(), L"Orbelle");
  EXPECT_EQ(GetLanguageList().size(), 29u);
}

TEST_F(LanguagePicker, LinkShowsTheRestartMessageWhenTheApplicationObjectExists) {
  BuildLanguageList(nullptr);
  W::Windows().push_back(std::make_shared<W>());
  const wchar_t link[] = L"#de";
  DialogCloser closer([](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); });
  EXPECT_EQ(
      LanguageLinkClicked(nullptr, TDN_HYPERLINK_CLICKED, 0, reinterpret_cast<LPARAM>(link), 0),
      S_OK);
  closer.Join();
  EXPECT_TRUE(closer.Found());
  EXPECT_EQ(closer.Title(), L"Orbelle");
  EXPECT_NE(closer.ChildTexts().find(L"Restart Orbelle to take effect."), std::wstring::npos);
  EXPECT_EQ(GetCurrentLanguageId(), 7);
}

}  // namespace
