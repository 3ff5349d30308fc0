#pragma once
// W: the main window object; the first entry of the process-wide window list is also the
// application object. Only what the foundation needs so far: the main window handle, the
// temporary-folder setting, the lookup of the application object and the menu refresh after a
// change of UI language.
//
// Two ways to make a W: the main window's creation enters its W in Windows(); code that needs the
// application object without holding a window asks GetMain(true), which makes one process-wide W
// once (kept until the process ends).
//
// Threads:
// - Windows() and RebuildMainMenu(): main (window) thread only. The list itself has no lock.
// - GetMain(): any thread. It reads Windows(), so a thread other than the main thread may see the
//   list only while the main thread is not changing it (the window list changes at start-up and
//   shut-down). Making the process-wide W is serialised, so concurrent GetMain(true) calls get
//   the same object.
// - hMainWindow and tempFolder are written on the main thread (start-up, options); other threads
//   read them.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class W {
 public:
  // The main window; null while the object has no window. Receives WM_SAVESETTINGS_REQUEST.
  HWND hMainWindow = nullptr;
  // The temporary-folder setting; empty = not set (then the system temporary folder is used).
  std::wstring tempFolder;

  // The application object: the first entry of Windows(); when the list is empty, the process-wide
  // W made once on the first call with create = true (that one is returned by later calls with
  // create = true only); otherwise null.
  static std::shared_ptr<W> GetMain(bool create);

  // The process-wide window list; the first entry is the application object.
  static std::vector<std::shared_ptr<W>>& Windows();

  // Called after the UI language changed. When the main window has a classic menu bar, redraws
  // it (there are no menu resources yet to rebuild it from); otherwise does nothing.
  void RebuildMainMenu();
};
