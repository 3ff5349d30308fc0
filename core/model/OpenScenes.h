#pragma once
// Walks over the open projects: every scene of every window object in W::Windows(), in list
// order, and their tracks. The owner repair, the finders, the effects' identity rule and the undo
// actions all look things up this way.
//
// Threads: main thread (the window list and the scenes' track lists are changed there).
#include <memory>

#include "model/AE.h"
#include "model/TRACK.h"
#include "shell/W.h"

// Calls visit(scene) for each open scene until a call returns true; returns whether one did.
template <typename Visit>
bool ForEachOpenScene(Visit&& visit) {
  for (const auto& window : W::Windows()) {
    if (!window) continue;
    for (const auto& scene : window->scenes) {
      if (scene && visit(scene)) return true;
    }
  }
  return false;
}

// Calls visit(scene, track) for each track of each open scene until a call returns true; returns
// whether one did.
template <typename Visit>
bool ForEachOpenTrack(Visit&& visit) {
  return ForEachOpenScene([&visit](const std::shared_ptr<AE>& scene) {
    for (const auto& track : scene->tracks) {
      if (track && visit(scene, track)) return true;
    }
    return false;
  });
}
