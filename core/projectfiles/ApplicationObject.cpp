// The operations of the application object that need the project model: they are members of W
// (app/shell), which sits below the model, so they are defined here.
//
// Threads: main (window) thread.
#include "mixer/TrackRouting.h"
#include "model/AE.h"
#include "model/TRACK.h"
#include "shell/W.h"

void W::RebuildAllTrackConnections() {
  // This object's own scenes: the object whose project was loaded or whose driver changed is the
  // one whose tracks follow the new routing, also when it is not the first window's.
  for (const auto& scene : scenes) {
    if (!scene) {
      continue;
    }
    for (const auto& track : scene->tracks) {
      if (track && track->outPan) {
        RebuildTrackRouting(scene.get(), track.get(), track->outPan.get(), false);
      }
    }
  }
}
