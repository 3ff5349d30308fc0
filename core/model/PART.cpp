// Part identity and owners: construction, copy assignment, the owner lookups, the lane records and
// the process-wide finders that turn raw part and effect pointers back into shared pointers.
//
// Owner repair: GetProject may be asked on the engine threads (the length rules), but
// RelinkProjectOwners writes owner references everywhere, so it runs on the main thread only;
// elsewhere an unlinked part or track simply has no scene.
//
// Linked parts: GetTrack(true) follows `linkedPart` from part to part. The links are data (a file
// or an edit can make a cycle of two or more parts), so the walk remembers the parts it has seen
// and stops at the first one it meets again instead of recursing without end.
#include "model/PART.h"

#include <objbase.h>

#include <algorithm>

#include "localization/LocalizedStrings.h"
#include "model/AE.h"
#include "model/CHANNEL.h"
#include "model/EFFX.h"
#include "model/LYRICDATA.h"
#include "model/TRACK.h"
#include "shell/AppState.h"
#include "shell/W.h"
#include "text/LYRIC.h"

namespace {

// The part that `part` links to, or null (no link, an empty link, or a link to itself).
std::shared_ptr<PART> LinkedPartOf(const PART& part) {
  const auto* linked = std::any_cast<std::shared_ptr<PART>>(&part.linkedPart);
  if (!linked || !*linked || linked->get() == &part) {
    return nullptr;
  }
  return *linked;
}

// `entry` itself, or an effect inside it, when it is `effect`. Combiner effects (VE_COMBINER,
// VE_ACOMBINER) and video effects (VIDEOEFFECT) carry inner chains that are searched too; those
// classes come with the video effect libraries, and no chain holds one before they do.
std::shared_ptr<EFFX> MatchInChainEntry(const std::shared_ptr<EFFX>& entry, const EFFX* effect) {
  if (entry && entry.get() == effect) {
    return entry;
  }
  return nullptr;
}

std::shared_ptr<EFFX> FindInChain(const std::vector<std::shared_ptr<EFFX>>& chain,
                                  const EFFX* effect) {
  for (const auto& entry : chain) {
    if (auto found = MatchInChainEntry(entry, effect)) {
      return found;
    }
  }
  return nullptr;
}

// Step 3 of the effect search for one part: its first text object's effect, its chain, its inside
// transitions. The text objects' attached effect-carrying records and the text effects' own inner
// effects come with the text subsystem; they hold no effect before it does.
std::shared_ptr<EFFX> FindInPart(const PART& part, const EFFX* effect) {
  if (const auto lyrics = part.GetLyricData()) {
    if (!lyrics->lyrics.empty() && lyrics->lyrics.front()) {
      const auto& first = lyrics->lyrics.front()->effect;
      if (first && first.get() == effect) {
        return first;
      }
    }
  }
  if (auto found = FindInChain(part.effects, effect)) {
    return found;
  }
  for (const auto& inside : part.TransitionsInside) {
    if (inside.transition && inside.transition.get() == effect) {
      return inside.transition;
    }
  }
  return nullptr;
}

}  // namespace

// ---- Temporary files --------------------------------------------------------------------------

PartTempFiles& PartTempFiles::operator=(const PartTempFiles& other) {
  if (this != &other) {
    files = other.files;
    deleteFiles = 0;
  }
  return *this;
}

PartTempFiles::~PartTempFiles() {
  if (!deleteFiles) {
    return;
  }
  for (const auto& file : files) {
    DeleteFileW(file.c_str());
  }
}

// ---- Construction -----------------------------------------------------------------------------

PART::PART(const std::shared_ptr<TRACK>& owner) : name(GetLocalizedString(683)), ownerTrack(owner) {
  // A failure leaves the all-zero GUID; the part still works, it is only not findable by GUID.
  CoCreateGuid(&g);
  creationTick = GetTickCount64();
  audioSources.reserve(1000);
  audioTargets.reserve(1000);
  audioSourcesCopy.reserve(1000);
  audioTargetsCopy.reserve(1000);
}

PART& PART::operator=(const PART& other) = default;

PART::~PART() = default;

// ---- Owners -----------------------------------------------------------------------------------

std::shared_ptr<AE> PART::GetProject() {
  auto scene = ownerScene.lock();
  if (!scene) {
    RelinkProjectOwners();
    scene = ownerScene.lock();
  }
  return scene;
}

std::shared_ptr<TRACK> PART::GetTrack(bool follow) {
  if (!follow) {
    return ownerTrack.lock();
  }
  // The walk holds each part it passes so that none dies under it.
  std::vector<const PART*> seen{this};
  std::shared_ptr<PART> current;
  const PART* at = this;
  while (auto next = LinkedPartOf(*at)) {
    if (std::find(seen.begin(), seen.end(), next.get()) != seen.end()) {
      return next->ownerTrack.lock();
    }
    seen.push_back(next.get());
    current = std::move(next);
    at = current.get();
  }
  return at->ownerTrack.lock();
}

void PART::SetTrack(const std::shared_ptr<TRACK>& track) { ownerTrack = track; }

PartLane& PART::GetChannelSettings(uint64_t index) {
  if (index >= lanes.size()) {
    lanes.resize(static_cast<size_t>(index) + 1);
  }
  return lanes[static_cast<size_t>(index)];
}

HRESULT PART::BuildParameterList(std::shared_ptr<PART> self) {
  if (!self || !parameterHost) {
    return E_POINTER;
  }
  return E_NOTIMPL;
}

// ---- Walks over every window's scenes ---------------------------------------------------------

void RelinkProjectOwners() {
  // The walk writes the owner references of every track and part, which the engine threads read;
  // only the main thread may do that. Before the main thread is recorded (tools, tests) any
  // thread may.
  const DWORD mainThread = GetMainThreadId();
  if (mainThread != 0 && mainThread != GetCurrentThreadId()) {
    return;
  }
  for (const auto& window : W::Windows()) {
    if (!window) {
      continue;
    }
    for (const auto& scene : window->scenes) {
      if (!scene) {
        continue;
      }
      for (const auto& track : scene->tracks) {
        if (!track) {
          continue;
        }
        track->ownerScene = scene;
        for (const auto& sub : track->subTracks) {
          if (sub) {
            sub->ownerScene = scene;
          }
        }
        for (const auto& version : track->versions) {
          if (version) {
            version->ownerScene = scene;
          }
        }
        for (const auto& part : track->parts) {
          if (part) {
            part->ownerScene = scene;
          }
        }
      }
    }
  }
}

std::shared_ptr<PART> FindPartSharedPtr(const PART* part) {
  if (!part) {
    return nullptr;
  }
  for (const auto& window : W::Windows()) {
    if (!window) {
      continue;
    }
    for (const auto& scene : window->scenes) {
      if (!scene) {
        continue;
      }
      for (const auto& track : scene->tracks) {
        if (!track) {
          continue;
        }
        for (const auto& candidate : track->parts) {
          if (!candidate) {
            continue;
          }
          if (candidate.get() == part) {
            return candidate;
          }
          for (const auto& attached : candidate->attachedparts) {
            if (attached && attached.get() == part) {
              return attached;
            }
          }
        }
      }
    }
  }
  return nullptr;
}

std::shared_ptr<EFFX> FindEffectSharedPtr(const EFFX* effect) {
  if (!effect) {
    return nullptr;
  }
  for (const auto& window : W::Windows()) {
    if (!window) {
      continue;
    }
    for (const auto& scene : window->scenes) {
      if (!scene) {
        continue;
      }
      if (auto current = scene->currentEffect.lock(); current && current.get() == effect) {
        return current;
      }
      for (const auto& track : scene->tracks) {
        if (!track) {
          continue;
        }
        if (auto found = FindInChain(track->effects, effect)) {
          return found;
        }
        for (const auto& part : track->parts) {
          if (!part) {
            continue;
          }
          if (auto found = FindInPart(*part, effect)) {
            return found;
          }
        }
      }
    }
  }
  return nullptr;
}
