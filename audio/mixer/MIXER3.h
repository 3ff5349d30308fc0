#pragma once
// MIXER3: one mixer console of a scene, held in the scene's list of mixers (AE::mixers3). The
// console shows one strip per track of the scene; its strips are built from the scene's track list
// when it paints, so a change of that list only needs the console told (Refresh).
//
// Threads: main (window) thread.
#include <windows.h>

#include <cstdint>
#include <memory>

class MIXER3 {
 public:
  // The console's window; null while the console is not shown.
  HWND hWnd = nullptr;
  // True from Refresh until the console has rebuilt its strips from the scene's track list.
  bool stripsStale = false;

  // Brings the console up to date after the scene's track list changed: its strips are marked for
  // rebuilding and its window, when it has one, is invalidated so that it repaints.
  void Refresh();
};

// make_shared of a console without a window. Main thread.
std::shared_ptr<MIXER3> MakeMixer3();
