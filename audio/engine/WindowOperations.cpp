// Main-window operations: see WindowOperations.h.
#include "engine/WindowOperations.h"

#include <cstring>

#include "engine/AUX.h"
#include "devices/MidiInput.h"
#include "hosting/VV.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "shell/ShellServices.h"
#include "shell/W.h"

SoloPlay::SoloPlay(const std::shared_ptr<PART>* list, size_t count) {
  for (size_t i = 0; list && i < count; ++i) {
    if (!list[i]) continue;
    const std::shared_ptr<TRACK> track = list[i]->GetTrack(false);
    if (!track || track->IsSolo()) continue;
    track->SetSolo(true);
    parts.push_back(list[i]);
  }
}

void SetPlaybackExecutionState(EXECUTION_STATE* previous) {
  const std::shared_ptr<W> main = W::GetMain(false);
  const bool running = main && (main->playing || main->recording != 0);
  const EXECUTION_STATE state =
      running ? ES_CONTINUOUS | ES_AWAYMODE_REQUIRED | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED : ES_CONTINUOUS;
  const EXECUTION_STATE result = SetThreadExecutionState(state);
  if (previous) *previous = result;
}

std::shared_ptr<VV> W::FindOrchestraPlugin(int32_t type, size_t n) {
  for (const auto& instance : vsts) {
    if (!instance || instance->orchestra <= 0 || instance->orchestraType != type) continue;
    if (n == 0) return instance;
    --n;
  }
  return nullptr;
}

std::shared_ptr<AUX> W::FindUnmutedAux(const GUID* id) {
  if (!id) return nullptr;
  for (const auto& scene : scenes) {
    if (!scene) continue;
    for (const auto& bus : scene->aux) {
      if (bus && !bus->muted && IsEqualGUID(bus->g, *id)) return bus;
    }
  }
  return nullptr;
}

HMIDIIN W::FindOpenMidiInput(UINT deviceId) {
  for (const auto& input : midiInputs) {
    if (input && input->IsOpen() && input->DeviceId() == deviceId) return input->Handle();
  }
  return nullptr;
}

RECT W::GetContentRect(RECT* out, bool relative) {
  RECT rect = {};
  GetClientRect(hMainWindow, &rect);
  const ContentMargins margins = MainContentMargins();
  if (margins.left) {
    ContentCounter() = 10;
    // The first content area beside a left pane: an empty project's views are told to refresh,
    // so that they lay themselves out in the narrowed area.
    static bool leftMarginSeen = false;
    if (!leftMarginSeen) {
      leftMarginSeen = true;
      const std::shared_ptr<AE> project = GetCurrentAE();
      if (project && project->tracks.empty()) project->NotifyViews(0);
    }
  } else {
    ++ContentCounter();
  }
  rect.left += margins.left;
  rect.right -= margins.right;
  rect.top = margins.top;
  if (relative) {
    rect.right -= rect.left;
    rect.left = 0;
  }
  if (out) *out = rect;
  return rect;
}

namespace {

TRACK* MatchingTrack(const LINK& link, const GUID& device) {
  TRACK* track = link.to.track.get();
  if (!track || !track->armed || !link.from.device) return nullptr;
  if (memcmp(&link.from.device->g, &device, sizeof(GUID)) != 0) return nullptr;
  if (link.to.ci >= track->inputChannels.size()) return nullptr;
  return track;
}

}  // namespace

void FindArmedLinkedTrack::operator()(const std::vector<LINK>& links) const {
  if (!track) return;
  for (const auto& link : links) {
    if (MatchingTrack(link, device)) {
      *track = link.to.track;
      return;
    }
  }
}

void SetLinkedChannelValue::operator()(const std::vector<LINK>& links) const {
  for (const auto& link : links) {
    if (TRACK* track = MatchingTrack(link, device)) {
      track->inputChannels[link.to.ci].controllerValue = static_cast<float>(value) / 127.0f;
    }
  }
}
