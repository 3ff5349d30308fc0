#pragma once
// Test support (used only by test executables): drives a modal dialog that the code under test
// opens on the test's own thread. A helper thread waits for a visible dialog window ("#32770")
// of that thread, then runs the test's action on it (type a name, press OK or Cancel). Every wait
// is bounded: a dialog that is still open some seconds after the action, or any window of the
// thread that is still open when no dialog ever appeared, is cancelled and closed, so a test fails
// instead of hanging.
//
// Threads: construct and destroy on the thread that will show the dialog; the action runs on the
// helper thread and may only post or send messages to the dialog.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// The text of a window or control, also of one that another thread of this process owns.
inline std::wstring WindowTextOf(HWND window) {
  wchar_t buffer[1024] = {};
  SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

// Polls `done` every 30 ms until it holds (true) or `ms` have passed (false).
inline bool WaitUntil(const std::function<bool()>& done, DWORD ms = 8000) {
  const ULONGLONG start = GetTickCount64();
  while (!done()) {
    if (GetTickCount64() - start > ms) {
      return false;
    }
    Sleep(30);
  }
  return true;
}

class DialogTestDriver {
 public:
  explicit DialogTestDriver(std::function<void(HWND dialog)> action, DWORD appearMs = 20000)
      : thread_(GetCurrentThreadId()), action_(std::move(action)) {
    helper_ = std::thread([this, appearMs] { Run(appearMs); });
  }
  DialogTestDriver(const DialogTestDriver&) = delete;
  DialogTestDriver& operator=(const DialogTestDriver&) = delete;
  ~DialogTestDriver() {
    stop_ = true;
    helper_.join();
  }

  // True once the action ran on a dialog window.
  bool Acted() const { return acted_; }
  // The dialog the action ran on; null when none appeared.
  HWND Dialog() const { return dialog_; }

  static void Cancel(HWND dialog) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
  }
  static void Ok(HWND dialog) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  }
  // Puts `text` into the file-name field of a file dialog (edit edt1 or combo box cmb13).
  static bool SetFileName(HWND dialog, const std::wstring& text) {
    for (int id : {0x480, 0x47c}) {
      HWND field = GetDlgItem(dialog, id);
      if (field && IsWindowVisible(field)) {
        SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        return true;
      }
    }
    return false;
  }

 private:
  static HWND FindDialog(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(
        thread,
        [](HWND hwnd, LPARAM param) -> BOOL {
          wchar_t name[32] = {};
          GetClassNameW(hwnd, name, 32);
          if (IsWindowVisible(hwnd) && wcscmp(name, L"#32770") == 0) {
            *reinterpret_cast<HWND*>(param) = hwnd;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }

  static void CloseAll(DWORD thread) {
    EnumThreadWindows(
        thread,
        [](HWND hwnd, LPARAM) -> BOOL {
          if (IsWindowVisible(hwnd)) {
            Cancel(hwnd);
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
          }
          return TRUE;
        },
        0);
  }

  void Run(DWORD appearMs) {
    const ULONGLONG start = GetTickCount64();
    HWND dialog = nullptr;
    while (!stop_ && !(dialog = FindDialog(thread_))) {
      if (GetTickCount64() - start > appearMs) {
        CloseAll(thread_);
        return;
      }
      Sleep(50);
    }
    if (!dialog) {
      return;
    }
    Sleep(300);  // let the dialog finish its start-up (folder view, initial selection)
    dialog_ = dialog;
    action_(dialog);
    acted_ = true;
    const ULONGLONG acted = GetTickCount64();
    while (!stop_ && IsWindow(dialog)) {
      if (GetTickCount64() - acted > 8000) {
        CloseAll(thread_);
        return;
      }
      Sleep(50);
    }
  }

  DWORD thread_;
  std::function<void(HWND)> action_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> acted_{false};
  std::atomic<HWND> dialog_{nullptr};
  std::thread helper_;
};
