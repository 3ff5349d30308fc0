#pragma once
// The record from which a main window is made: the audio driver to use, then the project's name,
// folder and file. The open procedure fills only the file path (the project document names the
// rest); the new-project dialog fills driver, name and folder and leaves the file path empty.
//
// Threads: main (window) thread.
#include <string>

#include "shell/AsioDrivers.h"

struct MainWindowParams {
  ASIODEVICE driver;
  std::wstring projectName;
  std::wstring projectFolder;
  std::wstring projectFile;
};
