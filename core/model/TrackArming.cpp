// AE::OnTrackArmChanged: the model's side of arming a track while the application records. The
// recording parts live in the audio engine library, above the model; it hands its part of the
// work down through W::trackArmHook.
#include <algorithm>

#include "model/AE.h"
#include "model/TRACK.h"
#include "shell/W.h"

void AE::OnTrackArmChanged(const std::shared_ptr<TRACK>& track) {
  const std::shared_ptr<W> main = W::GetMain(false);
  if (!track || !main || main->recording.load() == 0 || !W::trackArmHook) {
    return;
  }
  if (std::find(tracks.begin(), tracks.end(), track) == tracks.end()) {
    return;
  }
  W::trackArmHook(*main, *this, track);
}
