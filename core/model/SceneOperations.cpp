// Scene operations that the project files, the transport and the routing code call on a scene:
// finding parts and tracks by GUID, the track states around a solo playback, the scene mode, the
// playback speed, the colour presets, resolving ghost parts, and the routing-link end points with
// their pruning.
//
// Design notes:
// - Lookups by GUID compare all 16 bytes and return the first match in list order.
// - Link pruning decides presence by GUID, not by object identity: a link keeps the device, port
//   and track records it holds for as long as the scene still has records with the same GUIDs, so a
//   rebuild of the routing devices (which makes new records) does not cut links.
// - Each scene resolves its links against the routing device list that W::BuildRoutingDevices
//   gives to every scene of the application object at once (the audio device, every scene's aux
//   buses and streaming servers, MIDI ports and plug-ins); so a scene that is not current keeps
//   its links to its own buses.
#include <cmath>
#include <cstring>

#include "model/AE.h"
#include "model/CHANNEL.h"
#include "model/PART.h"
#include "model/TIMELINE.h"
#include "model/TRACK.h"
#include "shell/AppState.h"
#include "shell/W.h"

namespace {

bool SameGuid(const GUID& a, const GUID& b) noexcept { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

bool IsNullGuid(const GUID& g) noexcept { return SameGuid(g, GUID{}); }

bool IsEmptyEnd(const LINKENDPOINT& end) noexcept { return !end.device && !end.port && !end.track; }

// The colour-set slot whose saved name is `name`; -1 when none.
int32_t ColorSetSlotNamed(const char* name) noexcept {
  const auto& entries = ColorSetEntries();
  for (size_t slot = 0; slot < entries.size(); ++slot) {
    if (entries[slot].name && std::strcmp(entries[slot].name, name) == 0) {
      return static_cast<int32_t>(slot);
    }
  }
  return -1;
}

}  // namespace

std::shared_ptr<PART> AE::FindPartByGuid(const GUID& g) const {
  for (const auto& track : tracks) {
    if (!track) continue;
    for (const auto& part : track->parts) {
      if (part && SameGuid(part->g, g)) return part;
    }
  }
  return nullptr;
}

std::shared_ptr<TRACK> AE::FindTrack(const GUID& g) const {
  for (const auto& track : tracks) {
    if (track && SameGuid(track->g, g)) return track;
  }
  return nullptr;
}

std::any AE::CaptureTrackStates() {
  std::vector<TRACKSAVESTATE> states;
  states.reserve(tracks.size());
  for (const auto& track : tracks) {
    if (!track) continue;
    TRACKSAVESTATE state;
    state.track = track;
    state.silenced = track->IsSilenced(false, false);
    state.solo = track->IsSolo();
    states.push_back(state);
  }
  return states;
}

void AE::RestoreTrackStates(const std::any& captured) {
  const auto* states = std::any_cast<std::vector<TRACKSAVESTATE>>(&captured);
  if (!states) return;
  for (const TRACKSAVESTATE& state : *states) {
    const auto track = state.track.lock();
    if (!track) continue;
    for (const auto& candidate : tracks) {
      if (candidate == track) {
        candidate->SetMute(state.silenced);
        candidate->SetSolo(state.solo);
      }
    }
  }
}

void AE::SetMode(int32_t newMode) {
  mode = (newMode >= 0 && newMode <= 8) ? newMode : 0;
  for (const auto& view : timelines) {
    if (view) view->vpm = mode == 1 ? 1 : 0;
  }
}

void AE::SetPlayingModifier(float factor, int32_t, uint64_t) {
  if (std::isnan(factor)) factor = 1.0f;
  playingmodifier = factor < 0.01f ? 0.01f : (factor > 2.0f ? 2.0f : factor);
}

void AE::ApplyColorPresets() {
  const auto options = GetOptionsDocument();
  if (!options) return;
  XML3::XMLElement* root = options->GetRootElement();
  const auto presets = root->FindElement("colorpresets", true);
  const auto light = root->GetVariable("winui3light");
  const bool lightTheme = light && light->GetValueInt(0) != 0;
  // The program has no HDR output yet, so the HDR condition never holds.
  if (lightTheme || presets->GetChildrenNum() > 0) return;
  auto& colors = ColorSet();
  if (const int32_t slot = ColorSetSlotNamed("bgcolor"); slot >= 0) {
    colors[static_cast<size_t>(slot)] = D2D1_COLOR_F{0.11f, 0.11f, 0.145f, 1.0f};
  }
  if (const int32_t slot = ColorSetSlotNamed("separatorcolor"); slot >= 0) {
    colors[static_cast<size_t>(slot)] = D2D1_COLOR_F{0.04625f, 0.04625f, 0.04625f, 1.0f};
  }
  ApplyColorSet();
}

void AE::ResolvePartCopies() {
  for (const auto& track : tracks) {
    if (!track) continue;
    for (auto& part : track->parts) {
      if (!part || IsNullGuid(part->ghost)) continue;
      const auto source = FindPartByGuid(part->ghost);
      if (!source || source == part || !IsNullGuid(source->ghost)) continue;
      auto copy = std::make_shared<PART>(track);
      *copy = *source;
      copy->g = part->g;
      copy->pos = part->pos;
      copy->muted = part->muted;
      copy->ghost = part->ghost;
      copy->ownerScene = part->ownerScene;
      copy->SetTrack(track);
      copy->cachedLength = kUnsetLength;
      copy->cachedTransitionHalfLength = kUnsetLength;
      part = copy;
    }
  }
}

std::vector<std::shared_ptr<LINKDEVICE>> AE::RoutingDevices() const {
  if (!sceneRoutingDevices.empty()) return sceneRoutingDevices;
  if (owner) return owner->routingDevices;
  const auto application = W::GetMain(false);
  return application ? application->routingDevices : std::vector<std::shared_ptr<LINKDEVICE>>();
}

std::shared_ptr<LINKDEVICE> AE::FindLinkDevice(const GUID& g) const {
  for (const auto& device : RoutingDevices()) {
    if (device && SameGuid(device->g, g)) return device;
  }
  return nullptr;
}

std::shared_ptr<LINKPORT> AE::FindLinkPort(const GUID& g) const {
  for (const auto& device : RoutingDevices()) {
    if (!device) continue;
    for (const auto& port : device->ports) {
      if (port && SameGuid(port->g, g)) return port;
    }
  }
  return nullptr;
}

size_t AE::PruneLinks() {
  const auto devices = RoutingDevices();
  const auto deviceExists = [&devices](const GUID& g) {
    for (const auto& device : devices) {
      if (device && SameGuid(device->g, g)) return true;
    }
    return false;
  };
  const auto portExists = [&devices](const GUID& g) {
    for (const auto& device : devices) {
      if (!device) continue;
      for (const auto& port : device->ports) {
        if (port && SameGuid(port->g, g)) return true;
      }
    }
    return false;
  };
  const auto endPresent = [&](const LINKENDPOINT& end) {
    if (end.device && !end.port) return false;
    if (end.track && !FindTrack(end.track->g)) return false;
    if (end.device && !deviceExists(end.device->g)) return false;
    if (end.port && !portExists(end.port->g)) return false;
    return true;
  };
  return ModifyLinks([&](std::vector<LINK>& list) {
    size_t removed = 0;
    for (size_t i = list.size(); i-- > 0;) {
      const LINK& link = list[i];
      if (link.unsaved) continue;
      if (!endPresent(link.from) || !endPresent(link.to) || IsEmptyEnd(link.to) ||
          IsEmptyEnd(link.from)) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        ++removed;
      }
    }
    return removed;
  });
}
