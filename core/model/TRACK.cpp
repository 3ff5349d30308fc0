// Track operations: construction defaults, the part list, the mute/solo/silence rules, the channel
// count and the per-timeline lane states.
//
// LastAudibleTrack is a plain pointer that the audio engine reads after the main thread wrote it;
// a track that dies clears it (compare-and-exchange, so a newer value is left alone) so the engine
// never follows a pointer to a destroyed track.
#include "model/TRACK.h"

#include <objbase.h>

#include <algorithm>

#include "localization/LocalizedStrings.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/PART.h"
#include "model/VIDEODATA.h"
#include "paths/MediaReferences.h"
#include "shell/AppState.h"
#include "shell/W.h"
#include "videngine/VideoEngine.h"

std::atomic<TRACK*> TRACK::LastAudibleTrack{nullptr};
std::atomic<bool> TRACK::SoloChanged{false};

namespace {

// The number of tracks of the application object's current scene (the first scene while none is
// current), without making a scene.
size_t CurrentSceneTrackCount() {
  const auto main = W::GetMain(false);
  if (!main) {
    return 0;
  }
  const std::shared_ptr<AE> scene =
      main->currentScene ? main->currentScene : (main->scenes.empty() ? nullptr : main->scenes.front());
  return scene ? scene->tracks.size() : 0;
}

// The output channel count of the first loaded plug-in instrument in `effects`, 0 when there is
// none. Hosted plug-in effects (VSTEFF) come with the plug-in host; until then no effect of a
// chain is one, so every chain answers 0.
uint64_t FirstInstrumentOutputCount(const std::vector<std::shared_ptr<EFFX>>&) { return 0; }

}  // namespace

D2D1_COLOR_F TrackPaletteColor(size_t index) noexcept {
  static constexpr float kPalette[8][3] = {
      {255, 255, 102}, {178, 255, 102}, {102, 255, 102}, {102, 255, 178},
      {102, 255, 255}, {102, 178, 255}, {255, 102, 102}, {255, 178, 102},
  };
  const auto& entry = kPalette[index % 8];
  return D2D1_COLOR_F{entry[0] / 255.0f, entry[1] / 255.0f, entry[2] / 255.0f, 0.6f};
}

TrackLaneState& GetTrackTimelineState(TRACK& track, size_t index) {
  return track.GetTimelineState(index);
}

TRACK::TRACK() : name(GetLocalizedString(682)) {
  // A failure leaves the all-zero GUID; the track still works, links cannot find it by GUID.
  CoCreateGuid(&g);
  color.color = TrackPaletteColor(CurrentSceneTrackCount());
  // With the project media sub-folders in use (the default) ordinary new tracks record WAV files.
  recMode = UseMediaSubfolders ? kAudioSubtypePcm : GetNewTrackRecordingSubtype();
}

TRACK::~TRACK() {
  TRACK* self = this;
  LastAudibleTrack.compare_exchange_strong(self, nullptr);
}

void TRACK::AddPart(const std::shared_ptr<TRACK>& self, const std::shared_ptr<PART>& part,
                    bool noSort) {
  if (!part) {
    return;
  }
  parts.push_back(part);
  part->ownerTrack = self;
  if (!noSort) {
    SortParts();
  }
}

int64_t TRACK::RemovePart(const std::shared_ptr<PART>& part, [[maybe_unused]] bool keepPayloads) {
  if (GetCurrentThreadId() == GetMainThreadId()) {
    WaitForVideoFrameDone(3000);
  }
  // Unless keepPayloads, the removal would tell the part's image and file-video payloads that the
  // part leaves and release the first audio channel's cached object; those payloads keep no
  // per-part state or cached object yet, so there is nothing to release.
  int64_t lowest = -1;
  for (size_t i = parts.size(); i-- > 0;) {
    if (parts[i] == part) {
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
      lowest = static_cast<int64_t>(i);
    }
  }
  return lowest;
}

void TRACK::SortParts() {
  // Null entries (only a damaged list holds them) sort last, which keeps the order strict.
  std::sort(parts.begin(), parts.end(),
            [](const std::shared_ptr<PART>& a, const std::shared_ptr<PART>& b) {
              if (!a || !b) {
                return a != nullptr && b == nullptr;
              }
              return a->pos < b->pos;
            });
}

void TRACK::AddEffect(const std::shared_ptr<TRACK>& self, const std::shared_ptr<EFFX>& effect) {
  if (!effect) {
    return;
  }
  effects.push_back(effect);
  effect->ownerTrack = self;
}

bool TRACK::RemoveEffect(const std::shared_ptr<EFFX>& effect) {
  const auto found = std::find(effects.begin(), effects.end(), effect);
  if (!effect || found == effects.end()) {
    return false;
  }
  effects.erase(found);
  mixerStrip.mixerState.reset();
  return true;
}

std::shared_ptr<AE> TRACK::GetProject() {
  auto scene = ownerScene.lock();
  if (!scene) {
    RelinkProjectOwners();
    scene = ownerScene.lock();
  }
  return scene;
}

bool TRACK::IsSilenced(bool ignoreSolo, bool ignoreRecording) {
  if (forcedSilence) {
    return true;
  }
  if (!muted && recordMuted == 1 && !ignoreRecording) {
    const auto main = W::GetMain(false);
    if (main && main->recording.load() != 0) {
      return true;
    }
  }
  if (ignoreSolo) {
    return muted != 0;
  }
  const auto scene = GetProject();
  if (scene && scene->CountSoloTracks() > 0 && !solo) {
    return true;
  }
  return muted != 0;
}

void TRACK::SetMute(bool value) {
  if ((muted != 0) == value) {
    return;
  }
  muted = value ? 1 : 0;
  if (!IsSilenced(false, false)) {
    LastAudibleTrack.store(this);
  }
}

void TRACK::SetSolo(bool value) {
  if ((solo != 0) == value) {
    return;
  }
  const bool wasSilenced = IsSilenced(false, false);
  solo = value ? 1 : 0;
  if (wasSilenced && !IsSilenced(false, false)) {
    LastAudibleTrack.store(this);
  }
  if (!value) {
    SoloChanged.store(true);
  }
}

uint64_t TRACK::GetChannelCount(bool quiet) {
  uint64_t count = 1;
  bool hasFileVideo = false;
  bool hasMidi = false;
  for (const auto& part : parts) {
    if (!part) {
      continue;
    }
    uint64_t partCount = part->GetChannelCount();
    if (const auto video = part->GetFileVideoData()) {
      hasFileVideo = true;
      partCount = std::max<uint64_t>(partCount, video->waveFormat.nChannels);
    }
    if (part->GetMidiData()) {
      partCount = FirstInstrumentOutputCount(effects);
      hasMidi = true;
    }
    count = std::max(count, partCount);
  }
  if (parts.empty()) {
    count = std::max<uint64_t>(1, FirstInstrumentOutputCount(effects));
  }
  uint64_t result = count;
  if (forcedChannelCount >= 1) {
    result = static_cast<uint64_t>(forcedChannelCount);
  } else if (count == 1 && hasMidi && !hasFileVideo) {
    result = 2;
  }
  if (result != cachedChannelCount && !quiet && autolink) {
    if (const auto scene = GetProject()) {
      const auto views = scene->views;
      for (const auto& view : views) {
        if (view) {
          view->OnModelNotification(12, this);
        }
      }
    }
    cachedChannelCount = result;
  }
  return result;
}

bool TRACK::HasSoundParts() const {
  if (parts.empty()) {
    return true;
  }
  return std::any_of(parts.begin(), parts.end(),
                     [](const auto& part) { return part && part->IsAudible(); });
}

bool TRACK::HasNoteParts() const {
  if (parts.empty()) {
    return true;
  }
  return std::any_of(parts.begin(), parts.end(),
                     [](const auto& part) { return part && part->HasNotes(); });
}

TrackLaneState& TRACK::GetTimelineState(size_t index) {
  if (laneStates.empty()) {
    laneStates.resize(index + 1);
  }
  if (index >= laneStates.size()) {
    const TrackLaneState first = laneStates.front();
    laneStates.resize(index + 1, first);
  }
  return laneStates[index];
}
