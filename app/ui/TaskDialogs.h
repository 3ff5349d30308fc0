#pragma once
// The program's task dialog. For now it is the system task dialog (common controls 6); the UI
// library's task page is not part of the program yet.
//
// Threads: any thread that may show windows (normally the main thread); the call runs the
// dialog's modal message loop and returns when the dialog is closed. The configuration's callback
// runs on the calling thread.
#include <windows.h>

#include <commctrl.h>

// Shows the dialog described by `config`. `button`, `radio` and `verification` receive the
// pressed button id, the chosen radio button id and the verification box state; each may be
// null. E_INVALIDARG for a null configuration; otherwise the result of the system call.
HRESULT ShowTaskDialog(const TASKDIALOGCONFIG* config, int* button, int* radio,
                       BOOL* verification) noexcept;
