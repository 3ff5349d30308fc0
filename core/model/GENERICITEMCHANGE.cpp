// The steps of GENERICITEMCHANGE, one per kind.
//
// Design notes:
// - Every step checks the types it needs (item, snapshot, extra) before it changes anything, and
//   the XML steps parse the stored text before the item is written over: a snapshot that does not
//   parse, or belongs to another item, changes nothing and is kept.
// - Kind 5 only inserts at an index below the track count measured before the track is taken
//   out, which stays a valid position after the removal; kind 20 only addresses strips 0 and 1 (a
//   negative index would address memory before the scene's strip array).
#include "model/GENERICITEMCHANGE.h"

#include <algorithm>
#include <utility>

#include "engine/AUX.h"
#include "localization/LocalizedStrings.h"
#include "mixer/MIXER3.h"
#include "mixer/PAN.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/MARKER.h"
#include "model/MINIMARKER.h"
#include "model/ModelXml.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "shell/W.h"

namespace {

template <typename T>
std::shared_ptr<T> ItemAs(const std::any& item) {
  const auto* held = std::any_cast<std::shared_ptr<T>>(&item);
  return held ? *held : nullptr;
}

// Plain exchange: the field takes the snapshot's value and the snapshot the field's.
template <typename T>
void Exchange(T& field, std::any& snapshot) {
  if (T* saved = std::any_cast<T>(&snapshot)) {
    std::swap(field, *saved);
  }
}

// XML exchange: the stored text is parsed under `rootName` and handed to `load`; the item's current
// state, written by `save`, becomes the new snapshot. Nothing changes when the stored text is not
// a snapshot of this kind.
template <typename Save, typename Load>
void ExchangeXml(std::any& snapshot, const char* rootName, Save save, Load load) {
  auto* text = std::any_cast<std::string>(&snapshot);
  if (!text) {
    return;
  }
  XML3::XML document;
  if (!ParseSnapshotText(*text, rootName, document)) {
    return;
  }
  *text = save();
  load(*document.GetRootElement());
}

void ExchangeTrackIndex(const std::shared_ptr<TRACK>& track, std::any& snapshot) {
  auto* index = std::any_cast<uint64_t>(&snapshot);
  if (!track || !index) {
    return;
  }
  const std::shared_ptr<AE> scene = track->GetProject();
  if (!scene) {
    return;
  }
  auto& tracks = scene->tracks;
  if (*index >= tracks.size()) {
    return;
  }
  uint64_t found = 0;
  const auto at = std::find(tracks.begin(), tracks.end(), track);
  if (at != tracks.end()) {
    found = static_cast<uint64_t>(at - tracks.begin());
    track->cachedObject.reset();
    tracks.erase(at);
  }
  tracks.insert(tracks.begin() + static_cast<std::ptrdiff_t>(*index), track);
  *index = found;
}

}  // namespace

void MakeGenericItemChange(std::shared_ptr<GENERICITEMCHANGE>& out, const wchar_t* text) {
  out = std::make_shared<GENERICITEMCHANGE>(text);
}

void GENERICITEMCHANGE::Undo() {
  switch (kind) {
    case kFade:
      if (const auto part = ItemAs<PART>(item)) {
        if (auto* saved = std::any_cast<std::pair<int64_t, int64_t>>(&snapshot)) {
          std::swap(part->fades.fin, saved->first);
          std::swap(part->fades.fout, saved->second);
        }
      }
      break;
    case kPartNotes:
      if (const auto part = ItemAs<PART>(item)) {
        Exchange(part->notes, snapshot);
      }
      break;
    case kTrackNotes:
      if (const auto track = ItemAs<TRACK>(item)) {
        Exchange(track->notes, snapshot);
      }
      break;
    case kMarkerPosition:
      if (const auto marker = ItemAs<MARKER>(item)) {
        if (auto* saved = std::any_cast<PR::POSITION>(&snapshot)) {
          std::swap(marker->pos, *saved);
          if (scene) {
            SortMarkers(scene->markers);
          }
        }
      }
      break;
    case kTrackIndex:
      ExchangeTrackIndex(ItemAs<TRACK>(item), snapshot);
      break;
    case kEffectState:
      if (const auto effect = ItemAs<EFFX>(item)) {
        ExchangeXml(
            snapshot, "effect", [&] { return EffectXmlText(*effect); },
            [&](XML3::XMLElement& root) { effect->LoadXml(root); });
      }
      break;
    case kPartState:
      if (const auto part = ItemAs<PART>(item)) {
        const std::shared_ptr<AE> owner = part->GetProject();
        if (!owner) {
          break;
        }
        ExchangeXml(
            snapshot, "p", [&] { return PartXmlText(*part); },
            [&](XML3::XMLElement& root) {
              const std::shared_ptr<TRACK> track = part->GetTrack(false);
              // The application's current project path is not kept by the program yet; the part's
              // media paths are kept as they are.
              PartLoadXml(*part, part, owner.get(), std::wstring(), root);
              part->SetTrack(track);
            });
      }
      break;
    case kBayCategory:
      if (const auto part = ItemAs<PART>(item)) {
        Exchange(part->bc, snapshot);
      }
      break;
    case kTrackState:
      if (const auto track = ItemAs<TRACK>(item)) {
        const std::shared_ptr<AE> owner = track->GetProject();
        if (!owner) {
          break;
        }
        ExchangeXml(
            snapshot, "t", [&] { return TrackXmlText(*track); },
            [&](XML3::XMLElement& root) {
              TrackLoadXml(*track, track, owner.get(), std::wstring(), root);
            });
      }
      break;
    case kCreateAux:
      if (scene) {
        if (const auto* bus = std::any_cast<std::shared_ptr<AUX>>(&snapshot)) {
          const auto at = std::find(scene->aux.begin(), scene->aux.end(), *bus);
          if (at != scene->aux.end()) {
            scene->aux.erase(at);
          }
        }
      }
      break;
    case kAuxState:
      if (const auto bus = ItemAs<AUX>(item); bus && scene) {
        ExchangeXml(
            snapshot, "aux", [&] { return AuxXmlText(*bus); },
            [&](XML3::XMLElement& root) { bus->LoadXml(scene, root); });
      }
      break;
    case kMiniMarkers:
      if (const auto list = ItemAs<std::vector<MINIMARKER>>(item)) {
        ExchangeXml(
            snapshot, "minimarkers", [&] { return MiniMarkersXmlText(*list); },
            [&](XML3::XMLElement& root) {
              list->clear();
              for (const auto& child : root.GetChildren()) {
                if (child && child->GetElementName() == "mm") {
                  MINIMARKER marker;
                  MiniMarkerXml(marker, *child, true);
                  list->push_back(std::move(marker));
                }
              }
            });
      }
      break;
    case kTrackVolume:
      if (const auto track = ItemAs<TRACK>(item)) {
        Exchange(track->mixerStrip.fader, snapshot);
      }
      break;
    case kScenePlacement:
      if (const auto owner = ItemAs<AE>(item)) {
        if (auto* saved = std::any_cast<JAEPOS>(&snapshot)) {
          std::swap(owner->tracks, saved->tracks);
          std::swap(owner->aux, saved->aux);
        }
      }
      break;
    case kFadeRecord:
      if (const auto part = ItemAs<PART>(item)) {
        Exchange(part->fades, snapshot);
      }
      break;
    case kTrackList:
      if (scene && std::any_cast<std::vector<std::shared_ptr<TRACK>>>(&snapshot)) {
        Exchange(scene->tracks, snapshot);
        for (const auto& console : scene->mixers3) {
          if (console) {
            console->Refresh();
          }
        }
      }
      break;
    case kTrackName:
      if (const auto track = ItemAs<TRACK>(item)) {
        Exchange(track->name, snapshot);
      }
      break;
    case kMasterStrip:
      if (scene) {
        const auto* index = std::any_cast<int32_t>(&extra);
        if (!index || *index < 0 || *index > 1) {
          break;
        }
        MixerStrip& strip = scene->masterStrips[static_cast<size_t>(*index)];
        ExchangeXml(
            snapshot, *index == 1 ? "m1" : "m0", [&] { return MixerStripXmlText(strip, *index); },
            [&](XML3::XMLElement& root) { MixerStripLoadXml(strip, scene, root); });
      }
      break;
    case kOutputPan:
      if (const auto track = ItemAs<TRACK>(item); track && track->outPan) {
        if (auto* saved = std::any_cast<XML3::XMLElement>(&snapshot)) {
          XML3::XMLElement old(*saved);
          XML3::XMLElement current("outpan");
          track->outPan->SaveXml(current);
          *saved = XML3::XMLElement::DeepCopyConstruct(current);
          track->outPan->LoadXml(old);
        }
      }
      break;
    case kSceneState:
      break;
    case kDirectorOptions:
      if (const auto owner = ItemAs<AE>(item); owner && owner->director) {
        AE_DIRECTOR& director = *owner->director;
        ExchangeXml(
            snapshot, "directoroptions", [&] { return DirectorOptionsXmlText(director); },
            [&](XML3::XMLElement& root) { DirectorOptionsLoadXml(director, root); });
      }
      break;
    default:
      break;
  }
}

void GENERICITEMCHANGE::Redo() {
  if (kind != kCreateAux) {
    Undo();
    return;
  }
  if (!scene) {
    return;
  }
  if (const auto* bus = std::any_cast<std::shared_ptr<AUX>>(&snapshot); bus && *bus) {
    if (std::find(scene->aux.begin(), scene->aux.end(), *bus) == scene->aux.end()) {
      scene->aux.push_back(*bus);
      if (const std::shared_ptr<W> application = W::GetMain(false)) {
        application->BuildRoutingDevices();
      }
    }
  }
}

std::wstring& GENERICITEMCHANGE::Name(std::wstring& text) {
  text = GetLocalizedString(1659);
  return text;
}
