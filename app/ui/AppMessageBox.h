#pragma once
// AppMessageBox: the program's message box. Every numbered message of the program goes through
// it, so that the user interface's dialog mode decides how it looks and so that tests can see and
// answer the messages without a window. Only the classic Windows mode exists so far: the box is the
// system message box.
//
// Tests replace the box for the whole process: SetAppMessageBoxHook installs a function that is
// called instead of showing anything; AppMessageBoxScript is such a hook with a record of every
// message and answers taken from a list, installed for the lifetime of the object.
//
// Threads: AppMessageBox may be called on any thread that may show windows (normally the main
// thread); it runs the box's modal loop on the calling thread. The hook is process-wide, swapped
// under a lock and called outside it, on the caller's thread. An AppMessageBoxScript is made and
// destroyed on one thread; its record may be read from any thread.
#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using AppMessageBoxHook = std::function<int(HWND owner, const std::wstring& text,
                                            const std::wstring& caption, UINT flags)>;

// Shows `text` with `caption` (either may be null: empty) in a message box of the MB_* `flags`,
// owned by `owner` (may be null). Returns the id of the pressed button (IDOK, IDYES, IDNO, ...),
// or 0 when the box could not be shown. With a hook installed, returns what the hook returns.
int AppMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags);

// Installs `hook` (an empty function removes it) and returns the hook it replaces.
AppMessageBoxHook SetAppMessageBoxHook(AppMessageBoxHook hook);

// The button that Enter presses in a box of `flags`: its default button (MB_DEFBUTTON1..4,
// limited to the buttons the box has).
int DefaultMessageBoxButton(UINT flags);

// Records every message box shown while it lives and answers each with the next entry of
// `answers`; once the list is used up, with the box's default button. Restores the previous hook
// when destroyed.
class AppMessageBoxScript {
 public:
  struct Message {
    HWND owner = nullptr;
    std::wstring text;
    std::wstring caption;
    UINT flags = 0;
    int answer = 0;
  };

  explicit AppMessageBoxScript(std::vector<int> answers = {});
  AppMessageBoxScript(const AppMessageBoxScript&) = delete;
  AppMessageBoxScript& operator=(const AppMessageBoxScript&) = delete;
  ~AppMessageBoxScript();

  // The messages shown so far, in order.
  std::vector<Message> Messages() const;
  // The texts of the messages shown so far, in order.
  std::vector<std::wstring> Texts() const;
  // Appends answers for further messages.
  void AddAnswers(const std::vector<int>& answers);

 private:
  int Answer(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags);

  mutable std::mutex lock_;
  std::deque<int> answers_;
  std::vector<Message> messages_;
  AppMessageBoxHook previous_;
};
