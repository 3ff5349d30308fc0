#pragma once
// Process-wide state of the application that the foundation reads: the options document, the
// main thread id, the main icon and the start page's notice text, and the message number of the
// save request that SaveSettings posts to the main window.
//
// Threads: every function may be called from any thread; each value is read and replaced under
// its own lock (or atomically). The options document itself is not locked: it is changed and
// written on the main thread (see SaveSettings in paths/Paths.h).
#include <windows.h>

#include <memory>
#include <string>

namespace XML3 {
class XML;
}

// Posted (both parameters 0) to the application object's main window by SaveSettings on a thread
// other than the main thread; the main window answers it by calling SaveSettings.
inline constexpr UINT WM_SAVESETTINGS_REQUEST = 0x45E;

// The options document (loaded from its own file by the options reader at start); null before.
std::shared_ptr<XML3::XML> GetOptionsDocument();
void SetOptionsDocument(std::shared_ptr<XML3::XML> document);

// The id of the thread that runs the main window, recorded at start-up; 0 = not recorded.
DWORD GetMainThreadId();
void SetMainThreadId(DWORD threadId);

// The program's main icon (loaded at start); null before. The handle is not owned here.
HICON GetMainIcon();
void SetMainIcon(HICON icon);

// The notice text drawn on the start page; empty by default.
std::wstring GetStartPageNotice();
void SetStartPageNotice(std::wstring text);
