#include "ui/ProgressTask.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Polls `condition` for up to `ms` milliseconds without pumping this thread's messages (the work
// thread of a real caller does not pump either).
bool WaitFor(const std::function<bool()>& condition, DWORD ms = 15000) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (!condition()) {
    if (GetTickCount64() > end) {
      return false;
    }
    Sleep(20);
  }
  return true;
}

std::wstring WindowText(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

TEST(ProgressTask, ShowsItsCaptionUntilClosed) {
  ProgressTask task;
  ASSERT_TRUE(task.Start(nullptr, nullptr, L"Saving ZIP...", L"Please wait...",
                         L"Operation is in progress", false, true, false));
  const HWND dialog = task.Window();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(dialog) != FALSE; }));
  EXPECT_EQ(WindowText(dialog), L"Saving ZIP...");
  task.Close();
  EXPECT_EQ(task.Window(), nullptr);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_FALSE(task.Cancelled());
}

TEST(ProgressTask, OnlyCancelEndsTheDialogFromTheUserSide) {
  struct Case {
    const char* label;
    bool allowCancel;
    bool hideButton;
    int press;
    bool closes;
    bool cancelled;
    bool hidden;
  };
  const Case cases[] = {
      {"Cancel pressed", true, false, IDCANCEL, true, true, false},
      {"the system's OK of a dialog without buttons", false, false, IDOK, false, false, false},
      {"Hide pressed", false, true, 1001, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ProgressTask task;
    ASSERT_TRUE(task.Start(nullptr, nullptr, L"Orbelle", L"Please wait...", L"", c.allowCancel,
                           false, c.hideButton));
    const HWND dialog = task.Window();
    ASSERT_NE(dialog, nullptr);
    // A user presses a button of a dialog on the screen: the dialog thread may still be showing it.
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(dialog) != FALSE; }));
    SendMessageW(dialog, TDM_ENABLE_BUTTON, c.press, TRUE);
    // Sent, not posted: when the call returns, the dialog has handled the click.
    SendMessageW(dialog, TDM_CLICK_BUTTON, c.press, 0);
    if (c.closes) {
      EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    } else {
      EXPECT_TRUE(IsWindow(dialog));
      EXPECT_EQ(IsWindowVisible(dialog) == FALSE, c.hidden);
    }
    EXPECT_EQ(task.Cancelled(), c.cancelled);
    task.Close();
    EXPECT_FALSE(IsWindow(dialog));
  }
}

TEST(ProgressTask, DisablesItsOwnerWhileShownAndNeverWaitsForTheOwnersThread) {
  const HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                     0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  {
    ProgressTask task;
    ASSERT_TRUE(task.Start(owner, nullptr, L"Orbelle", L"Please wait...", L"", true, true,
                           false));
    // This thread does not pump while the "work" runs; the dialog must still be up and modal.
    Sleep(300);
    EXPECT_FALSE(IsWindowEnabled(owner));
    task.SetProgress(5, 10);
  }  // the destructor closes the dialog
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST(ProgressTask, TheBarFollowsSetProgress) {
  ProgressTask task;
  ASSERT_TRUE(task.Start(nullptr, nullptr, L"Orbelle", L"Please wait...", L"", false, false,
                         false));
  HWND bar = FindWindowExW(task.Window(), nullptr, PROGRESS_CLASSW, nullptr);
  ASSERT_NE(bar, nullptr);
  task.SetProgress(1, 4);
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(bar, PBM_GETPOS, 0, 0) == 250; }));
  task.SetProgress(9, 4);
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(bar, PBM_GETPOS, 0, 0) == 1000; }));
  task.Close();
}

}  // namespace
