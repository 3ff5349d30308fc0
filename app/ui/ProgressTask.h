#pragma once
// ProgressTask: a progress task dialog that stays responsive while the calling thread is busy.
// The dialog (caption, main instruction, content, a progress bar, optionally Cancel and a button
// that hides it) runs its own message loop on a thread of its own; the thread that starts it goes
// on with the work and closes it afterwards.
//
// Owner: when an owner window is given, the dialog disables it while shown (it is modal to it).
// The owner belongs to another thread, so Start and Close wait for the dialog thread while still
// answering the messages that thread sends to the owner's thread (enabling and activating the
// owner); a busy owner thread therefore never deadlocks them.
//
// Threads: one object is used by one thread (normally the main thread): Start, SetProgress,
// Cancelled, Close and the destructor are called there. Cancelled may also be read from any
// thread.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

class ProgressTask {
 public:
  ProgressTask();
  ProgressTask(const ProgressTask&) = delete;
  ProgressTask& operator=(const ProgressTask&) = delete;
  // Closes a dialog that is still shown (as Close does).
  ~ProgressTask();

  // Shows the dialog: `owner` (may be null), `icon` (may be null: no icon), window caption, main
  // instruction and content text; `allowCancel` adds a Cancel button; `marquee` makes the bar a
  // running marquee instead of a position set by SetProgress; `hideButton` adds a button that
  // hides the dialog while the work goes on. A dialog this object still shows is closed first.
  // Returns once the dialog's window exists: true, or false when it could not be shown (then
  // nothing runs).
  bool Start(HWND owner, HICON icon, const std::wstring& caption, const std::wstring& instruction,
             const std::wstring& content, bool allowCancel, bool marquee, bool hideButton);

  // Sets the bar of a dialog without marquee to `done` of `total` (0 total: empty bar).
  void SetProgress(uint64_t done, uint64_t total);

  // True once the user pressed Cancel (the dialog then closes); stays true until the next Start.
  bool Cancelled() const;

  // The dialog's window while it is shown; null otherwise. For tests and for owning messages.
  HWND Window() const;

  // Closes the dialog and returns when its window and thread are gone. Does nothing when no
  // dialog runs.
  void Close();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  HANDLE thread_ = nullptr;
};
