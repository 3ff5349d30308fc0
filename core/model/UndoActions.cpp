// The undo actions other than the snapshot action.
//
// Design notes:
// - Part-list edits of a track go through EditTrackParts, which runs them inside the link lock of
//   the scene that holds the track (AE::ModifyLinksNoResult), or directly when no open scene
//   holds it. The link lock is the lock under which the audio engine reads a scene's routing on
//   every buffer, so the engine never sees a half-changed list.
// - CHANGEAUDIO bounds every copy by the channel's real block: the saved range must lie wholly
//   inside AUDIODATA::samples (checked without overflow), and the channel index must be inside
//   the part's channel list, not only below PART::GetChannelCount (a MOD-player part reports four
//   channels with one record). The new temporary file is written and mapped before a single byte
//   of the block changes, so a failure leaves the entry and the block as they were and no saved
//   bytes are lost.
// - The effect steps are the chain edits of the editing operations: add appends and sets the
//   effect's owner, remove takes the first occurrence out. An inside transition is put back where
//   and as it stood (index, side, factors), which the remove step records, so that undo and redo
//   leave the part's transitions exactly as they were; a fresh entry (side 3) is appended only
//   when nothing was recorded.
#include "model/UndoActions.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "addons/PDFDATA.h"
#include "addons/SWFDATA.h"
#include "files/FMAP.h"
#include "imagefx/COMBODATA.h"
#include "imagefx/MAPXDATA.h"
#include "instruments/MODPLAYERDATA.h"
#include "localization/LocalizedStrings.h"
#include "media/HTMLDATA.h"
#include "media/LOTTIEDATA.h"
#include "model/AE.h"
#include "model/CHANNEL.h"
#include "model/EFFX.h"
#include "model/LYRICDATA.h"
#include "model/MARKER.h"
#include "model/OpenScenes.h"
#include "model/TRACK.h"
#include "model/VIDEODATA.h"
#include "paths/Paths.h"
#include "scene3d/P3DATA.h"
#include "shell/W.h"
#include "text/ANIMATIONDATA.h"
#include "text/LYRIC.h"
#include "transitions/TRANSITION.h"
#include "vector/INKDATA.h"
#include "vector/PRIMANIMDATA.h"

namespace {

std::wstring& LocalizedName(std::wstring& text, int id) {
  text = GetLocalizedString(id);
  return text;
}

// Runs `change` on the part list of `track` inside the link lock of the scene that holds the
// track, or directly when no open scene holds it.
void EditTrackParts(const TRACK& track, const std::function<void()>& change) {
  if (const std::shared_ptr<AE> scene = FindProjectOfTrack(&track)) {
    scene->ModifyLinksNoResult([&](std::vector<LINK>&) { change(); });
  } else {
    change();
  }
}

// Removes the last occurrence of `part` from `list`; true when there was one.
bool EraseLast(std::vector<std::shared_ptr<PART>>& list, const std::shared_ptr<PART>& part) {
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i] == part) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

template <typename T>
bool EraseFirst(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item) {
  const auto found = std::find(list.begin(), list.end(), item);
  if (found == list.end()) {
    return false;
  }
  list.erase(found);
  return true;
}

// ---- Effect chain edits ----

enum class EffectPlace { None, PartTransitions, PartChain, TrackChain };

// Where an effect step acts: the part first (its inside transitions or its chain), else the
// track; with `trackFirst` the track is tried before the part.
EffectPlace PlaceOf(const std::shared_ptr<PART>& part, const std::shared_ptr<TRACK>& track,
                    uint8_t transition, bool trackFirst) {
  if (trackFirst && track) {
    return EffectPlace::TrackChain;
  }
  if (part) {
    return transition ? EffectPlace::PartTransitions : EffectPlace::PartChain;
  }
  return track ? EffectPlace::TrackChain : EffectPlace::None;
}

// What an effect step acts on.
struct EffectTarget {
  const std::shared_ptr<PART>& part;
  const std::shared_ptr<TRACK>& track;
  const std::shared_ptr<EFFX>& effect;
  std::optional<InsideTransitionPlace>& insidePlace;
  std::optional<uint64_t>& chainIndex;
};

// Moves the effect just appended to `chain` back to the recorded index.
void PlaceAtRecordedIndex(std::vector<std::shared_ptr<EFFX>>& chain, const std::optional<uint64_t>& index) {
  if (!index || chain.empty()) {
    return;
  }
  const size_t at = static_cast<size_t>(std::min<uint64_t>(*index, chain.size() - 1));
  std::rotate(chain.begin() + static_cast<std::ptrdiff_t>(at), chain.end() - 1, chain.end());
}

// The index of `effect` in `chain` (its first occurrence), recorded when it is taken out.
std::optional<uint64_t> IndexInChain(const std::vector<std::shared_ptr<EFFX>>& chain, const std::shared_ptr<EFFX>& effect) {
  const auto found = std::find(chain.begin(), chain.end(), effect);
  if (found == chain.end()) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(found - chain.begin());
}

// Puts the inside transition back: at its recorded index with its recorded side and factors, or
// appended as a fresh entry when nothing was recorded.
void AddInsideTransition(const EffectTarget& t, const std::shared_ptr<TRANSITION>& transition) {
  PART& part = *t.part;
  const int32_t side = t.insidePlace ? t.insidePlace->entry.side : 3;
  part.AddTransition(t.part, transition, side);
  if (!t.insidePlace) {
    return;
  }
  auto& list = part.TransitionsInside;
  AnimationTransition& added = list.back();
  const AnimationTransition& recorded = t.insidePlace->entry;
  added.start = recorded.start;
  added.end = recorded.end;
  added.intensity = recorded.intensity;
  added.stick = recorded.stick;
  const size_t index = static_cast<size_t>(std::min<uint64_t>(t.insidePlace->index, list.size() - 1));
  std::rotate(list.begin() + static_cast<std::ptrdiff_t>(index), list.end() - 1, list.end());
}

// Takes the inside transition out and records where and how it stood.
void RemoveInsideTransition(const EffectTarget& t, const std::shared_ptr<TRANSITION>& transition) {
  auto& list = t.part->TransitionsInside;
  const auto found = std::find_if(list.begin(), list.end(),
                                  [&](const AnimationTransition& e) { return e.transition == transition; });
  if (found == list.end()) {
    return;
  }
  const InsideTransitionPlace place{*found, static_cast<uint64_t>(found - list.begin())};
  if (t.part->RemoveTransition(t.part, transition)) {
    t.insidePlace = place;
  }
}

void AddEffectStep(EffectPlace place, const EffectTarget& t) {
  if (!t.effect) {
    return;
  }
  switch (place) {
    case EffectPlace::PartTransitions:
      if (auto transition = std::dynamic_pointer_cast<TRANSITION>(t.effect)) {
        AddInsideTransition(t, transition);
      }
      break;
    case EffectPlace::PartChain:
      t.part->AddEffect(t.part, t.effect);
      PlaceAtRecordedIndex(t.part->effects, t.chainIndex);
      break;
    case EffectPlace::TrackChain:
      t.track->AddEffect(t.track, t.effect);
      PlaceAtRecordedIndex(t.track->effects, t.chainIndex);
      break;
    case EffectPlace::None:
      break;
  }
}

void RemoveEffectStep(EffectPlace place, const EffectTarget& t) {
  if (!t.effect) {
    return;
  }
  switch (place) {
    case EffectPlace::PartTransitions:
      if (auto transition = std::dynamic_pointer_cast<TRANSITION>(t.effect)) {
        RemoveInsideTransition(t, transition);
      }
      break;
    case EffectPlace::PartChain: {
      const auto index = IndexInChain(t.part->effects, t.effect);
      if (t.part->RemoveEffect(t.effect, t.part) && index) t.chainIndex = index;
      break;
    }
    case EffectPlace::TrackChain: {
      const auto index = IndexInChain(t.track->effects, t.effect);
      if (t.track->RemoveEffect(t.effect) && index) t.chainIndex = index;
      break;
    }
    case EffectPlace::None:
      break;
  }
}

// ---- Audio exchange ----

// Writes `size` bytes as the whole content of a new temporary file and sets `path`; the partial
// file is deleted when a write fails. WriteFile moves at most 4 GiB - 1 bytes per call, hence the
// chunks.
bool WriteNewTempFile(std::wstring& path, const uint8_t* data, uint64_t size) {
  HANDLE file = CreateNewTempFile(L"tmp", GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL, path);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  constexpr uint64_t kChunk = 1u << 30;
  bool ok = true;
  while (ok && size > 0) {
    const DWORD want = static_cast<DWORD>(std::min(size, kChunk));
    DWORD written = 0;
    ok = WriteFile(file, data, want, &written, nullptr) && written == want;
    data += want;
    size -= want;
  }
  CloseHandle(file);
  if (!ok) {
    DeleteFileW(path.c_str());
  }
  return ok;
}

void ExchangeAudio(PART& part, AUDIOCHANGEDATA& data) {
  const uint64_t channelCount = std::min<uint64_t>(part.GetChannelCount(), part.channels.size());
  for (auto& [index, entry] : data) {
    if (index >= channelCount) {
      return;
    }
    const std::shared_ptr<CHANNEL>& channel = part.channels[index];
    if (!channel || !channel->audio || !entry.saved) {
      return;
    }
    FMAP& saved = *entry.saved;
    if (saved.size == 0) {
      continue;
    }
    std::vector<uint8_t>& block = channel->audio->samples;
    if (!saved.view || entry.offset > block.size() || saved.size > block.size() - entry.offset) {
      return;
    }
    uint8_t* range = block.data() + entry.offset;

    std::wstring path;
    if (!WriteNewTempFile(path, range, saved.size)) {
      return;
    }
    auto fresh = std::make_shared<FMAP>();
    if (!fresh->Open(path.c_str()) || fresh->size != saved.size) {
      fresh.reset();
      DeleteFileW(path.c_str());
      return;
    }
    std::memcpy(range, saved.view, static_cast<size_t>(saved.size));
    // The payload record keeps no cached shared object of its samples yet, so nothing else holds
    // the old bytes.
    const std::wstring oldPath = saved.path;
    entry.saved = std::move(fresh);
    if (!oldPath.empty()) {
      DeleteFileW(oldPath.c_str());
    }
  }
}

}  // namespace

std::shared_ptr<AE> FindProjectOfTrack(const TRACK* track) {
  std::shared_ptr<AE> found;
  if (!track) {
    return found;
  }
  ForEachOpenTrack([&](const std::shared_ptr<AE>& scene, const std::shared_ptr<TRACK>& t) {
    if (t.get() != track) return false;
    found = scene;
    return true;
  });
  return found;
}

// ---- RESTOREPARTACTION -------------------------------------------------------------------------

std::shared_ptr<RESTOREPARTACTION> RESTOREPARTACTION::Create(const wchar_t* text) {
  return std::make_shared<RESTOREPARTACTION>(text);
}

std::shared_ptr<RESTOREPARTACTION> MakeRestorePartAction(const wchar_t* text) {
  return RESTOREPARTACTION::Create(text);
}

void RESTOREPARTACTION::Undo() {
  if (!part) {
    return;
  }
  if (partList) {
    partList->push_back(part);
  }
  if (track) {
    EditTrackParts(*track, [&] { track->AddPart(track, part, false); });
  }
  // A part with curve data would also refresh the application's curve bindings; the automation
  // playback that keeps those bindings is not in the program yet.
}

void RESTOREPARTACTION::Redo() {
  if (!part) {
    return;
  }
  if (partList && EraseLast(*partList, part)) {
    return;
  }
  if (track) {
    EditTrackParts(*track, [&] { track->RemovePart(part, false); });
  }
}

std::wstring& RESTOREPARTACTION::Name(std::wstring& text) { return LocalizedName(text, 1667); }

// ---- DELETEPARTACTION --------------------------------------------------------------------------

void MakeDeletePartAction(std::shared_ptr<DELETEPARTACTION>& out, const wchar_t* text) {
  out = std::make_shared<DELETEPARTACTION>(text);
}

void DELETEPARTACTION::Undo() {
  if (!part) {
    return;
  }
  if (partList) {
    EraseLast(*partList, part);
  } else if (ownerPart) {
    EraseFirst(ownerPart->attachedparts, part);
  } else if (track) {
    EditTrackParts(*track, [&] { track->RemovePart(part, false); });
  }
}

void DELETEPARTACTION::Redo() {
  if (!part) {
    return;
  }
  if (partList) {
    partList->push_back(part);
  } else if (ownerPart) {
    ownerPart->attachedparts.push_back(part);
  } else if (track) {
    EditTrackParts(*track, [&] { track->AddPart(track, part, true); });
  }
}

std::wstring& DELETEPARTACTION::Name(std::wstring& text) { return LocalizedName(text, 158); }

// ---- CHANGEMARKERACTION ------------------------------------------------------------------------

void MakeChangeMarkerAction(std::shared_ptr<CHANGEMARKERACTION>& out, const wchar_t* text) {
  out = std::make_shared<CHANGEMARKERACTION>(text);
}

namespace {

// Re-timing mode 1: the parts do not follow the marker (a re-timing that went with the change is
// recorded by actions of its own).
constexpr int32_t kNoRetiming = 1;

void ReplaceMarker(AE* scene, const std::shared_ptr<MARKER>& remove,
                   const std::shared_ptr<MARKER>& add) {
  if (!scene) {
    return;
  }
  if (remove) {
    scene->RemoveMarker(remove, true, 0);
  }
  if (add) {
    scene->AddMarker(add, true, 0, false, kNoRetiming);
  }
  SortMarkers(scene->markers);
}

}  // namespace

void CHANGEMARKERACTION::Undo() { ReplaceMarker(scene, newMarker, oldMarker); }
void CHANGEMARKERACTION::Redo() { ReplaceMarker(scene, oldMarker, newMarker); }
std::wstring& CHANGEMARKERACTION::Name(std::wstring& text) { return LocalizedName(text, 1665); }

// ---- MOVEPARTPOSACTION -------------------------------------------------------------------------

void MakeMovePartPosAction(std::shared_ptr<MOVEPARTPOSACTION>& out, const wchar_t* text) {
  out = std::make_shared<MOVEPARTPOSACTION>(text);
}

namespace {

void MovePart(const std::shared_ptr<PART>& part, uint64_t pos, const std::shared_ptr<TRACK>& from,
              const std::shared_ptr<TRACK>& to) {
  if (!part) {
    return;
  }
  part->pos = pos;
  if (from != to) {
    part->ownerTrack.reset();
    if (from) {
      EditTrackParts(*from, [&] { from->RemovePart(part, true); });
    }
    if (to) {
      EditTrackParts(*to, [&] {
        part->SetTrack(to);
        to->parts.push_back(part);
      });
    }
  }
  part->cachedLength = kUnsetLength;
  part->cachedTransitionHalfLength = kUnsetLength;
}

}  // namespace

void MOVEPARTPOSACTION::Undo() { MovePart(part, oldPos, newTrack, oldTrack); }
void MOVEPARTPOSACTION::Redo() { MovePart(part, newPos, oldTrack, newTrack); }
std::wstring& MOVEPARTPOSACTION::Name(std::wstring& text) { return LocalizedName(text, 494); }

// ---- REMOVEEFFXACTION / RESTOREEFFECTACTION ----------------------------------------------------

void MakeRemoveEffectAction(std::shared_ptr<REMOVEEFFXACTION>& out, const wchar_t* text) {
  out = std::make_shared<REMOVEEFFXACTION>(text);
}

void REMOVEEFFXACTION::Undo() {
  const EffectPlace place = PlaceOf(part, track, transition, false);
  const EffectTarget target{part, track, effect, insidePlace, chainIndex};
  if (readd) {
    AddEffectStep(place, target);
  } else {
    RemoveEffectStep(place, target);
  }
}

void REMOVEEFFXACTION::Redo() {
  const EffectPlace place = PlaceOf(part, track, transition, false);
  const EffectTarget target{part, track, effect, insidePlace, chainIndex};
  if (readd) {
    RemoveEffectStep(place, target);
  } else {
    AddEffectStep(place, target);
  }
}

std::wstring& REMOVEEFFXACTION::Name(std::wstring& text) { return LocalizedName(text, 221); }

std::shared_ptr<RESTOREEFFECTACTION> MakeRestoreEffectAction(const wchar_t* text) {
  return std::make_shared<RESTOREEFFECTACTION>(text);
}

void RESTOREEFFECTACTION::Undo() {
  AddEffectStep(PlaceOf(part, track, transition, true), {part, track, effect, insidePlace, chainIndex});
}

void RESTOREEFFECTACTION::Redo() {
  RemoveEffectStep(PlaceOf(part, track, transition, true), {part, track, effect, insidePlace, chainIndex});
}

std::wstring& RESTOREEFFECTACTION::Name(std::wstring& text) { return LocalizedName(text, 1668); }

// ---- INSERTTRACKACTION / DELETETRACKACTION -----------------------------------------------------

namespace {

// Takes `track` out of the scene's list (the last occurrence); its index, or -1 when it is not
// there.
int64_t TakeTrackOut(AE& scene, const std::shared_ptr<TRACK>& track) {
  auto& tracks = scene.tracks;
  for (size_t i = tracks.size(); i-- > 0;) {
    if (tracks[i] == track) {
      track->cachedObject.reset();
      tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(i));
      return static_cast<int64_t>(i);
    }
  }
  return -1;
}

void PutTrackIn(AE& scene, const std::shared_ptr<TRACK>& track, uint64_t index) {
  auto& tracks = scene.tracks;
  if (index < tracks.size()) {
    tracks.insert(tracks.begin() + static_cast<std::ptrdiff_t>(index), track);
  } else {
    tracks.push_back(track);
  }
}

}  // namespace

std::shared_ptr<INSERTTRACKACTION> INSERTTRACKACTION::Create(const wchar_t* text) {
  return std::make_shared<INSERTTRACKACTION>(text);
}

void INSERTTRACKACTION::Undo() {
  if (!scene || !track) {
    return;
  }
  if (const int64_t at = TakeTrackOut(*scene, track); at >= 0) {
    index = static_cast<uint64_t>(at);
  }
}

void INSERTTRACKACTION::Redo() {
  if (scene && track) {
    PutTrackIn(*scene, track, index);
  }
}

std::wstring& INSERTTRACKACTION::Name(std::wstring& text) { return LocalizedName(text, 123); }

void DELETETRACKACTION::Undo() {
  if (scene && track) {
    PutTrackIn(*scene, track, index);
  }
}

void DELETETRACKACTION::Redo() {
  if (scene && track) {
    TakeTrackOut(*scene, track);
  }
}

std::wstring& DELETETRACKACTION::Name(std::wstring& text) { return LocalizedName(text, 314); }

// ---- RENAMEPARTACTION --------------------------------------------------------------------------

void RENAMEPARTACTION::Undo() {
  if (part) {
    part->name = oldName;
  }
}

void RENAMEPARTACTION::Redo() {
  if (part) {
    part->name = newName;
  }
}

std::wstring& RENAMEPARTACTION::Name(std::wstring& text) { return LocalizedName(text, 1670); }

// ---- CHANGEPARTSTYLEACTION ---------------------------------------------------------------------

bool ApplyPartStyle(PART& part, const std::vector<std::any>& style) {
  if (!style.empty()) {
    if (const auto* brush = std::any_cast<BRUSH>(&style[0])) {
      part.fgcol = *brush;
    }
  }
  if (style.size() > 2) {
    if (const auto* lyricStyle = std::any_cast<LYRIC>(&style[2])) {
      if (const std::shared_ptr<LYRICDATA> lyrics = part.GetLyricData()) {
        for (const auto& line : lyrics->lyrics) {
          if (!line || line.get() == lyricStyle) {
            continue;
          }
          std::wstring text = std::move(line->text);
          *line = *lyricStyle;
          line->text = std::move(text);
        }
      }
    }
  }
  return true;
}

void CHANGEPARTSTYLEACTION::Undo() {
  if (part) {
    ApplyPartStyle(*part, styleBefore);
  }
}

void CHANGEPARTSTYLEACTION::Redo() {
  if (part) {
    ApplyPartStyle(*part, styleAfter);
  }
}

std::wstring& CHANGEPARTSTYLEACTION::Name(std::wstring& text) { return LocalizedName(text, 1663); }

// ---- CHANGEPARTSEFFECTSACTION ------------------------------------------------------------------

void CHANGEPARTSEFFECTSACTION::Undo() {
  if (part) {
    part->effects = effectsBefore;
    part->TransitionsInside = transitionsBefore;
  }
}

void CHANGEPARTSEFFECTSACTION::Redo() {
  if (part) {
    part->effects = effectsAfter;
    part->TransitionsInside = transitionsAfter;
  }
}

std::wstring& CHANGEPARTSEFFECTSACTION::Name(std::wstring& text) {
  return LocalizedName(text, 1664);
}

// ---- CHANGEAUDIO -------------------------------------------------------------------------------

void CHANGEAUDIO::Undo() {
  if (!part || !part->HasAudioData()) {
    return;
  }
  if (auto* data = std::any_cast<AUDIOCHANGEDATA>(&savedAudio)) {
    ExchangeAudio(*part, *data);
  }
}

void CHANGEAUDIO::Redo() { Undo(); }

std::wstring& CHANGEAUDIO::Name(std::wstring& text) { return LocalizedName(text, 1660); }

// ---- SWITCHTAKEACTION --------------------------------------------------------------------------

void SWITCHTAKEACTION::Undo() {
  if (!part) {
    return;
  }
  const std::shared_ptr<AE> scene = part->GetProject();
  if (!scene) {
    return;
  }
  const std::shared_ptr<PART> old = part;
  std::shared_ptr<PART> standing;
  if (!scene->SwitchTake(standing, old, take, true) || !standing) {
    return;
  }
  // The switch leaves the old part's own number of the group in its `take`.
  part = standing;
  take = old->take;
}

void SWITCHTAKEACTION::Redo() { Undo(); }
std::wstring& SWITCHTAKEACTION::Name(std::wstring& text) { return LocalizedName(text, 1661); }

// ---- SETSIZEPARTUA -----------------------------------------------------------------------------

void SetPartPayloadDurations(PART& part, uint64_t length) {
  if (const auto image = part.GetImageVideoData()) {
    image->SetLength(length);
  }
  if (const auto lyric = part.GetLyricData()) {
    lyric->s = length;
  }
  if (const auto animation = part.GetAnimationData()) {
    animation->sz = length;
  }
  if (const auto lottie = part.GetLottieData()) {
    lottie->length = length;
  }
  if (const auto combo = part.GetComboData()) {
    combo->length = length;
  }
  if (const auto pdf = part.GetPdfData()) {
    pdf->length = length;
  }
  if (const auto map = part.GetMapxData()) {
    map->length = length;
  }
  if (const auto flash = part.GetSwfData()) {
    flash->length = length;
  }
  if (const auto tracker = part.GetModPlayerData()) {
    tracker->length = length;
  }
  if (const auto scene3d = part.GetP3Data()) {
    scene3d->length = length;
  }
  if (const auto html = part.GetHtmlData()) {
    html->length = length;
  }
  if (const auto vector = part.GetPrimAnimData()) {
    vector->length = length;
  }
  if (const auto ink = part.GetInkData()) {
    ink->length = length;
  }
}

void SETSIZEPARTUA::Undo() {
  if (!part) {
    return;
  }
  const uint64_t current = part->GetLength(false, false, false, false);
  SetPartPayloadDurations(*part, length);
  part->cachedLength = kUnsetLength;
  part->cachedTransitionHalfLength = kUnsetLength;
  length = current;
}

void SETSIZEPARTUA::Redo() { Undo(); }

std::wstring& SETSIZEPARTUA::Name(std::wstring& text) { return LocalizedName(text, 1669); }

// ---- ANYXMLACTION ------------------------------------------------------------------------------

void ANYXMLACTION::Undo() { Apply(false); }
void ANYXMLACTION::Redo() { Apply(true); }

// The style player's state form (its save and load of a part) belongs to the instruments
// subsystem, which is not in the program yet: no part carries style-player state, so a kind-1
// action leaves both elements and the part as they are, and every other kind does nothing.
void ANYXMLACTION::Apply(bool) {}

std::wstring& ANYXMLACTION::Name(std::wstring& text) { return LocalizedName(text, 1666); }
