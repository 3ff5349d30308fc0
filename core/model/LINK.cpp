#include "model/LINK.h"

#include <objbase.h>

#include <algorithm>
#include <cstring>

namespace {

bool SameGuid(const GUID& a, const GUID& b) noexcept { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

bool PortExists(const LINKPORT& port, const std::vector<std::shared_ptr<LINKDEVICE>>& devices) {
  for (const auto& device : devices) {
    if (!device) continue;
    for (const auto& candidate : device->ports) {
      if (candidate && SameGuid(candidate->g, port.g)) return true;
    }
  }
  return false;
}

bool EndpointExists(const LINKENDPOINT& end, const std::vector<const TRACK*>& tracks,
                    const std::vector<std::shared_ptr<LINKDEVICE>>& devices) {
  if (end.track && std::find(tracks.begin(), tracks.end(), end.track.get()) == tracks.end()) {
    return false;
  }
  return !end.port || PortExists(*end.port, devices);
}

}  // namespace

void LINK::ClampLevels() noexcept {
  wet = ClampLinkWet(wet);
  mul = ClampLinkMul(mul);
}

LINK MakeLink() {
  LINK link;
  // A failure leaves the all-zero GUID; the link still works, it is only not findable by GUID.
  CoCreateGuid(&link.g);
  return link;
}

// Written as "inside" tests so that NaN fails them and becomes 1.0. The bounds are float constants:
// a level saved as "0.001000" reads back as exactly 0.001f and is outside.
float ClampLinkWet(float wet) noexcept { return (wet > 0.001f && wet <= 9.9f) ? wet : 1.0f; }

float ClampLinkMul(float mul) noexcept { return (mul > 0.001f && mul <= 1.0f) ? mul : 1.0f; }

bool IsBusToDeviceLink(const LINK& link) noexcept {
  return link.from.device && link.from.device->kind == kLinkDeviceAux && link.to.device &&
         link.to.device->kind == kLinkDeviceAudio;
}

void SortLinks(std::vector<LINK>& links) {
  std::sort(links.begin(), links.end(), [](const LINK& a, const LINK& b) {
    return !IsBusToDeviceLink(a) && IsBusToDeviceLink(b);
  });
}

size_t RemoveLinksOfTrack(std::vector<LINK>& links, const TRACK* track) {
  if (!track) return 0;
  const auto erased = std::erase_if(links, [track](const LINK& link) {
    return link.from.track.get() == track || link.to.track.get() == track;
  });
  return static_cast<size_t>(erased);
}

size_t PruneLinkList(std::vector<LINK>& links, const std::vector<const TRACK*>& tracks,
                     const std::vector<std::shared_ptr<LINKDEVICE>>& devices) {
  const auto erased = std::erase_if(links, [&](const LINK& link) {
    return !EndpointExists(link.from, tracks, devices) || !EndpointExists(link.to, tracks, devices);
  });
  return static_cast<size_t>(erased);
}
