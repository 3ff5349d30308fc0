#pragma once
// Shell dialogs of the command-dispatch side that the foundation uses: the camera-RAW test by file
// extension and the shell's modern open dialog.
//
// Threads: IsRawCameraImage from any thread. ShowFileOpenDialogModern from a thread that may show
// windows (normally the main thread); it runs the dialog's modal message loop and initialises COM
// (single-threaded apartment) on the calling thread for the call when the thread has not done so.
#include <windows.h>

#include <string>
#include <vector>

// True when the lower-cased text after the last "." of `path` is exactly nef, nrw, crw, cr2 or
// cr3; false for a null path, a path without "." and any other extension.
bool IsRawCameraImage(const wchar_t* path);

struct FileDialogResult {
  // True when the dialog was shown (chosen or cancelled); false when it could not be created or
  // shown, and the caller should fall back to the classic dialog.
  bool handled = false;
  // The chosen file-system paths in the dialog's order; empty when cancelled.
  std::vector<std::wstring> paths;
};

// The shell's IFileOpenDialog.
// filter: the classic list of NUL-separated pairs (description, pattern) ending with an empty
//   string (double NUL); may be null. filterIndex: 1-based type to select, 0 = the first.
// initialFile: the name shown at first (a leading "\\?\" is skipped); initialFolder: the folder
//   shown at first; title: the window title; each may be null.
// multiSelect allows choosing several files; open = true requires the chosen files to exist
//   (false lets the user type names of files that do not exist yet).
// Returns handled with the paths on OK, handled with no paths on cancel, not handled otherwise.
FileDialogResult ShowFileOpenDialogModern(HWND owner, const wchar_t* filter, DWORD filterIndex,
                                          const wchar_t* initialFile, const wchar_t* initialFolder,
                                          const wchar_t* title, bool multiSelect, bool open);
