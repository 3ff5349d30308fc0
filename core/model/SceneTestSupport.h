#pragma once
// Helpers of the scene, track and part tests: a guard that puts the process-wide state back, and
// builders of a window with a scene, tracks and parts.
//
// Threads: test thread only.
#include <memory>

#include "locks/tlock2.h"
#include "model/AE.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "shell/AppState.h"
#include "shell/W.h"
#include "videngine/VideoEngine.h"

// Restores the window list, the options document, the main thread id, the undo limit, the
// view-update flag and the track rules' process-wide values when the test ends.
struct ModelStateGuard {
  ModelStateGuard() = default;
  ModelStateGuard(const ModelStateGuard&) = delete;
  ModelStateGuard& operator=(const ModelStateGuard&) = delete;
  ~ModelStateGuard() {
    W::Windows().clear();
    SetOptionsDocument(nullptr);
    SetMainThreadId(0);
    SetUndoLimit(100);
    SetWheelUndoMerge(false);
    SetViewUpdatesSuspended(false);
    TRACK::LastAudibleTrack.store(nullptr);
    TRACK::SoloChanged.store(false);
  }
};

// A window registered in W::Windows() holding `scene` as its current scene.
inline std::shared_ptr<W> RegisterWindowWith(const std::shared_ptr<AE>& scene) {
  auto window = std::make_shared<W>();
  window->scenes.push_back(scene);
  window->currentScene = scene;
  scene->owner = window.get();
  W::Windows().push_back(window);
  return window;
}

// A new track appended to the scene, with the scene as its owner.
inline std::shared_ptr<TRACK> AddTrackTo(const std::shared_ptr<AE>& scene) {
  auto track = std::make_shared<TRACK>();
  track->ownerScene = scene;
  scene->tracks.push_back(track);
  return track;
}

// A new part at `pos` added to the track (sorted unless noSort).
inline std::shared_ptr<PART> AddPartAt(const std::shared_ptr<TRACK>& track, uint64_t pos,
                                       bool noSort = false) {
  auto part = std::make_shared<PART>(track);
  part->pos = pos;
  track->AddPart(track, part, noSort);
  return part;
}
