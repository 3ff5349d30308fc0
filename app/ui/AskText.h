#pragma once
// AskText: the program's one-line text prompt. A small modal dialog with the prompt, an edit box
// preset with the caller's text, OK and Cancel; the caller's text is replaced only when the user
// confirms.
//
// Threads: a thread that may show windows (normally the main thread); the call runs the dialog's
// modal message loop and returns when it is closed.
#include <windows.h>

#include <string>

// The id of the prompt's edit box (tests fill it through its window).
inline constexpr int kAskTextEditId = 1001;

// Asks for one line of text with `caption` (may be null or empty) and `prompt`, owned by `owner`
// (may be null), starting with `text`. True, with `text` replaced by what the user typed, when
// the user pressed OK (or Enter); false, with `text` unchanged, on Cancel, Escape, closing the
// window or when the dialog could not be shown.
bool AskText(HWND owner, const wchar_t* caption, const wchar_t* prompt, std::wstring& text);
