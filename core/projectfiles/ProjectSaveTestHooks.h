#pragma once
// Seams through which tests drive saving and opening a project without windows, key presses or a
// failing disk. Every hook is empty (and hideProgress false) unless a test sets it; the program
// never sets them.
//
// Threads: main (window) thread; a test sets the hooks before it saves or opens and clears them
// afterwards.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class W;

struct ProjectFileTestHooks {
  // Replaces the save dialog of "save as": given the owner window and the initial path, returns
  // the chosen path ("" = cancelled).
  std::function<std::wstring(HWND owner, const std::wstring& initialPath)> chooseSavePath;
  // Called with the document's path once its new text was written beside it, before it replaces
  // the document; true makes that write count as failed (as on a full disk).
  std::function<bool(const std::wstring& path)> failDocumentWrite;
  // Replaces the driver choice dialog: given the drivers' names and the preselected index,
  // returns the chosen index, or -1 for no choice.
  std::function<int(const std::vector<std::wstring>& names, int preselected)> chooseDriver;
  // Replaces the test whether Shift and Ctrl are both held down while a project opens.
  std::function<bool()> shiftAndCtrlDown;
  // Called once the scenes of a project being opened were read, as the media readers would add
  // the files they did not find (AddMissingMedia) before the open reports them.
  std::function<void(W& app)> afterScenesRead;
  // Set: no progress dialog is shown while a project opens.
  bool hideProgress = false;
};

// The process-wide hooks.
ProjectFileTestHooks& ProjectFileHooks();
