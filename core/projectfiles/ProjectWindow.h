#pragma once
// The main window's creation as far as opening and new projects need it: the window class
// "W_CLASS", CreateMainWindow, and the creation handler that makes the window's application object
// W and fills it with the project (loaded from its file, or new from the new-project dialog's
// record). The full main window (menus, commands, painting, the other timers) belongs to the
// start-up and main-window subsystem, which will take this window procedure over; until then it
// also keeps the recovery timer and answers the settings-save request.
//
// Threads: main (window) thread only, like every window of the program's user interface.
#include <windows.h>

#include <memory>
#include <string>

#include "shell/MainWindowParams.h"

class W;

// The main window's class name.
inline constexpr wchar_t kMainWindowClass[] = L"W_CLASS";
// The recovery timer of a main window: every 300000 ms (five minutes) a recovery copy is saved
// while the project is modified and not playing.
inline constexpr UINT_PTR kRecoveryTimerId = 2;
inline constexpr UINT kRecoveryTimerPeriodMs = 300000;

// The request with which the window procedure asks the open procedure for a chosen project path
// only: while `active` is set, OpenProject stores the path in `path` and makes no window. The
// requester sets `active`, calls OpenProject, takes `path` and clears both.
struct PathOnlyRequest {
  bool active = false;
  std::wstring path;
};
PathOnlyRequest& OpenPathOnlyRequest();

// Creates and shows a main window for `params`. Its creation handler makes a new W, appends it to
// W::Windows() and stores the window in W::hMainWindow. When `params.projectFile` is set, the file
// is parsed and W::LoadProject fills the object (the window then reads the document's MIDI-to-DMX
// inputs, "mididmx", itself); when loading fails the window is abandoned. A new
// project (empty projectFile) takes the driver record, the project name and the project folder
// from `params`; its project file is the folder followed by "\project.ob2". The title is
// "<name> - Orbelle - <folder> - <file name>". When the window is destroyed its W leaves
// W::Windows(). Returns the window, or null when it was not made (then no W stays listed).
HWND CreateMainWindow(const MainWindowParams& params);

// The main window's procedure (class kMainWindowClass).
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The application object of main window `window`; null when it is not a listed main window.
std::shared_ptr<W> MainWindowObject(HWND window);
