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
#include "model/OpenScenes.h"
#include "model/TRACK.h"
#include "shell/AppState.h"
#include "shell/W.h"
#include "text/LYRIC.h"
#include "transitions/TRANSITION.h"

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

// ---- Effect chain and inside transitions ------------------------------------------------------

void PART::AddEffect(const std::shared_ptr<PART>& self, const std::shared_ptr<EFFX>& effect) {
  if (!effect) {
    return;
  }
  effects.push_back(effect);
  effect->ownerPart = self;
}

bool PART::RemoveEffect(const std::shared_ptr<EFFX>& effect, const std::shared_ptr<PART>&) {
  const auto found = std::find(effects.begin(), effects.end(), effect);
  if (!effect || found == effects.end()) {
    return false;
  }
  effects.erase(found);
  return true;
}

void PART::AddTransition(const std::shared_ptr<PART>& self, const std::shared_ptr<TRANSITION>& transition,
                         int32_t side) {
  if (!transition) {
    return;
  }
  AnimationTransition entry;
  entry.transition = transition;
  entry.side = side;
  entry.start = 0;
  entry.end = 1.0f;
  entry.intensity = 1.0f;
  TransitionsInside.push_back(std::move(entry));
  transition->ownerPart = self;
  transition->insidePart = 1;
}

bool PART::RemoveTransition(const std::shared_ptr<PART>&, const std::shared_ptr<TRANSITION>& transition) {
  const auto found = std::find_if(TransitionsInside.begin(), TransitionsInside.end(),
                                  [&](const AnimationTransition& t) { return t.transition == transition; });
  if (!transition || found == TransitionsInside.end()) {
    return false;
  }
  TransitionsInside.erase(found);
  transition->insidePart = 0;
  return true;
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
  ForEachOpenTrack([](const std::shared_ptr<AE>& scene, const std::shared_ptr<TRACK>& track) {
    track->ownerScene = scene;
    for (const auto& sub : track->subTracks) {
      if (sub) sub->ownerScene = scene;
    }
    for (const auto& version : track->versions) {
      if (version) version->ownerScene = scene;
    }
    for (const auto& part : track->parts) {
      if (part) part->ownerScene = scene;
    }
    return false;
  });
}

std::shared_ptr<PART> FindPartSharedPtr(const PART* part) {
  std::shared_ptr<PART> found;
  if (!part) {
    return found;
  }
  ForEachOpenTrack([&](const std::shared_ptr<AE>&, const std::shared_ptr<TRACK>& track) {
    for (const auto& candidate : track->parts) {
      if (!candidate) continue;
      if (candidate.get() == part) {
        found = candidate;
        return true;
      }
      for (const auto& attached : candidate->attachedparts) {
        if (attached && attached.get() == part) {
          found = attached;
          return true;
        }
      }
    }
    return false;
  });
  return found;
}

std::shared_ptr<EFFX> FindEffectSharedPtr(const EFFX* effect) {
  std::shared_ptr<EFFX> found;
  if (!effect) {
    return found;
  }
  ForEachOpenScene([&](const std::shared_ptr<AE>& scene) {
    if (auto current = scene->currentEffect.lock(); current && current.get() == effect) {
      found = current;
      return true;
    }
    for (const auto& track : scene->tracks) {
      if (!track) continue;
      if ((found = FindInChain(track->effects, effect))) return true;
      for (const auto& part : track->parts) {
        if (part && (found = FindInPart(*part, effect))) return true;
      }
    }
    return false;
  });
  return found;
}
