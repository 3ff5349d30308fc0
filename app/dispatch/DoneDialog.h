#pragma once
// The completion dialog for a file the program has written (a render, a recording of the master
// output): a task dialog titled "<title> - <path>" with the content text and the buttons Open
// (opens the file with the shell), Open Folder (an Explorer window with the file selected) and
// Close.
//
// Tests replace the dialog for the whole process: SetDoneDialogHook installs a function that is
// called instead of showing anything.
//
// Threads: ShowDoneDialog on a thread that may show windows (normally the main thread); it runs the
// dialog's modal loop on the calling thread, owned by the application's main window when it has
// one. The hook is process-wide, swapped under a lock and called outside it, on the caller's
// thread.
#include <functional>
#include <string>

class W;

using DoneDialogHook = std::function<void(W& app, const std::wstring& path,
                                          const std::wstring& content, const std::wstring& title)>;

// Shows the completion dialog for `path` (see the header comment) and carries out the button the
// user presses. With a hook installed, calls the hook instead.
void ShowDoneDialog(W& app, const std::wstring& path, const std::wstring& content,
                    const std::wstring& title);

// Installs `hook` (an empty function removes it) and returns the hook it replaces.
DoneDialogHook SetDoneDialogHook(DoneDialogHook hook);
