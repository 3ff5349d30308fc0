// The engine's link and track-buffer operations (see LinkOperations.h).
#include "engine/LinkOperations.h"

#include <any>

#include "engine/TrackChannels.h"
#include "hosting/VV.h"
#include "mixer/LINKDEVICE.h"
#include "model/AE.h"
#include "model/LINK.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

template <typename Predicate>
void EraseBackwards(std::vector<LINK>& links, Predicate matches) {
  for (size_t i = links.size(); i-- > 0;) {
    if (matches(links[i])) links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace

void DropTransientLinks::operator()(std::vector<LINK>& links) const {
  EraseBackwards(links, [](const LINK& link) { return link.unsaved != 0; });
}

void DropPluginDeviceLinks::operator()(std::vector<LINK>& links) const {
  if (!instance) return;
  const GUID id = W::WithThirdGroup(instance->g, 0);
  EraseBackwards(links, [&](const LINK& link) {
    return link.from.device && link.from.device->kind == kLinkDevicePlugin && IsEqualGUID(link.from.device->g, id);
  });
}

void CollectTrackOutputLinks::operator()(const std::vector<LINK>& links) const {
  if (!track || !result) return;
  for (const LINK& link : links) {
    if (link.from.track.get() == track && link.to.device && link.to.port &&
        link.to.device->kind == kLinkDeviceAudio) {
      result->push_back(link);
    }
  }
}

void PrepareTrackBuffers::operator()(const std::vector<LINK>&) const {
  if (!app) return;
  const std::shared_ptr<AE> scene = app->currentScene;
  if (!scene) return;
  const bool recording = app->recording.load() != 0;
  for (const auto& track : scene->tracks) {
    if (!track || (recording && track->armed)) continue;
    track->BufferOp(kBufferDropFifo, std::any());
  }
}

void ResizeTrackBuffers(TRACK& track, int32_t blockSize) { track.BufferOp(kBufferResize, std::any(blockSize)); }
