// The track element: TRACK::SaveXml and TRACK::LoadXml. The scene writes one per track into
// "tracks" ("e"), a track writes its stored versions into "versions" ("t") and its subtracks into
// "subtracks" ("st"); the undo record of a track change and the clipboards use the same element.
//
// Design notes:
// - The writer follows the element's fixed order of attributes and children and leaves out values
//   that equal their defaults. The parts are written into a detached container first and appended
//   after "effects" and "mask", so "parts" always follows them.
// - The reader fills a fresh track or an existing one (undo, redo): every list the element
//   describes is emptied before it is read and every single value is overwritten, with the
//   element's own defaults (a missing "g" is the null GUID, a missing "n" an empty name), not
//   those of a new track. The mask effect, the panners and the transforming-track data stay when
//   their children are absent. The linked-track references "mat", "subt" and "speedtracks" name
//   other tracks and are resolved by the scene reader, never here.
// - Hardening: versions and subtracks nest; nesting deeper than kMaxTrackNesting levels is dropped
//   by both writer and reader, and the writer skips a track that already is on its own path (a
//   track held as its own version), so neither recursion can run away. Stretching factors that
//   read as zero, negative or non-finite take the default 1.0 (the track's end is divided by
//   them); non-finite lane heights read as 0. The pan listener is added to a panner once, however
//   often the element is read into the track.
// - The voice-capture settings are written whenever one of them is set, also while the capture
//   engine has made no processing object for them, so that they survive a save.
// - Parts that still hold recorded audio in memory stay as read: they are not converted into raw
//   audio files here.
//
// Threads: main thread; the track is held still.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ElementValues.h"
#include "TrackRecords.h"
#include "automation/AutomationTarget.h"
#include "clipfx/TRANSFORMINGTRACK.h"
#include "devices/VoiceCaptureSettings.h"
#include "dispatch/ProjectLookup.h"
#include "drawing/KeepBitmaps.h"
#include "mixer/PAN.h"
#include "model/AE.h"
#include "model/EFFX.h"
#include "model/ModelXml.h"
#include "model/PART.h"
#include "model/TRACK.h"

using namespace element_values;
using XML3::XMLElement;
using xml_attributes::ReadU32;

namespace {

// Versions and subtracks deeper than this are neither written nor read.
constexpr size_t kMaxTrackNesting = 64;

bool NotNear(float value, float reference) { return std::fabs(value - reference) >= 0.001f; }

// A stretching factor: the default for anything that is not a finite value above 0.
float StretchFactor(const XMLElement& element, const char* name) {
  const float value = ReadFloat(element, name, 1.0f);
  return std::isfinite(value) && value > 0.0f ? value : 1.0f;
}

bool ReadBool(const XMLElement& element, const char* name) {
  return ReadInt(element, name, 0) != 0;
}

void WritePan(const std::shared_ptr<PAN>& pan, XMLElement& element, const char* name) {
  if (pan && pan->IsChanged()) pan->SaveXml(*element.AddElement(name));
}

// Reads the child `name` into `pan` when the child is present (making the panner when missing).
void ReadPan(std::shared_ptr<PAN>& pan, XMLElement& element, const char* name) {
  const auto child = element.FindElement(name);
  if (!child) return;
  if (!pan) pan = MakePan();
  pan->LoadXml(*child);
}

void ConnectPan(const std::shared_ptr<PAN>& pan, const std::shared_ptr<POCB>& listener) {
  if (!pan) return;
  const auto& list = pan->panListeners;
  if (std::find(list.begin(), list.end(), listener) == list.end()) pan->AddListener(listener);
  pan->NotifyLevels();
}

// The effect that `child` describes, made by `project` and filled from `child`; null when there is
// no project or no factory knows the child.
std::shared_ptr<EFFX> ReadEffect(AE* project, XMLElement& child) {
  if (!project) return nullptr;
  auto effect = project->CreateEffectFromXml(child);
  if (!effect) return nullptr;
  effect->LoadXml(child);
  effect->BuildParameterList();
  return effect;
}

void SaveTrack(TRACK& track, XMLElement& element, std::vector<const TRACK*>& path);
void LoadTrack(TRACK& track, const std::shared_ptr<TRACK>& self, AE* project,
               const std::wstring& folder, XMLElement& element, size_t depth);

// Writes each track of `list` into a `childName` child of the container `listName`, made on first
// use; tracks already on the writer's path and levels past the nesting limit are left out.
void SaveTrackList(const std::vector<std::shared_ptr<TRACK>>& list, XMLElement& element,
                   const char* listName, const char* childName, std::vector<const TRACK*>& path) {
  if (path.size() >= kMaxTrackNesting) return;
  XMLElement* container = nullptr;
  for (const auto& nested : list) {
    if (!nested || std::find(path.begin(), path.end(), nested.get()) != path.end()) continue;
    if (!container) container = element.AddElement(listName);
    SaveTrack(*nested, *container->AddElement(childName), path);
  }
}

// Replaces `list` with one new track per child of `listName`; nothing is read past the nesting
// limit.
void LoadTrackList(std::vector<std::shared_ptr<TRACK>>& list, XMLElement& element,
                   const char* listName, AE* project, const std::wstring& folder, size_t depth) {
  list.clear();
  if (depth + 1 >= kMaxTrackNesting) return;
  for (const auto& child : ChildrenOf(element, listName)) {
    if (!child) continue;
    auto nested = std::make_shared<TRACK>();
    LoadTrack(*nested, nested, project, folder, *child, depth + 1);
    list.push_back(std::move(nested));
  }
}

void SaveTrack(TRACK& track, XMLElement& element, std::vector<const TRACK*>& path) {
  path.push_back(&track);

  // 1. DMX universe and recorded channels.
  if (const auto dmx = std::any_cast<TRACK_DMX_PARAMS>(&track.dmxParams)) dmx->SaveXml(element);

  // 2. Lane states, one per timeline view.
  if (!track.laneStates.empty()) {
    XMLElement* timelines = element.AddElement("timelines");
    for (const TrackLaneState& lane : track.laneStates) {
      XMLElement* view = timelines->AddElement("timeline");
      if (lane.height > 0.0f) WriteFloat(*view, "th", lane.height);
      if (lane.sticky) WriteInt(*view, "sticky", 1);
      if (lane.minimize) WriteInt(*view, "minimize", 1);
    }
  }

  // 3. The track's own settings.
  if (!track.notes.empty()) WriteText(element, "notes", track.notes);
  if (track.color.IsVisible()) BrushSaveXml(track.color, *element.AddElement("color"));
  {
    XMLElement* blend = element.AddElement("bld");
    if (const auto record = std::any_cast<LayerBlend>(&track.bld)) {
      record->SaveXml(*blend);
    } else {
      LayerBlend().SaveXml(*blend);
    }
  }
  if (track.o2o != 0) WriteU64(element, "o2o", track.o2o);
  if (track.feedbackColor.a > 0.0f) {
    XML3::WriteColorToXml(track.feedbackColor, *element.AddElement("fdbc"));
  }
  if (track.latency != 0) WriteI64(element, "latency", track.latency);
  if (track.keepBitmaps != 0) WriteI64(element, "keepbitmaps", track.keepBitmaps);
  WritePan(track.outPan, element, "outpan");
  WritePan(track.inPan, element, "inpan");
  if (track.mixerVolumeMode != 0) WriteInt(element, "mixervolumemode", track.mixerVolumeMode);
  if (track.overlapMode != 0) WriteUInt(element, "overlapmode", track.overlapMode);
  if (const auto capture = std::any_cast<VoiceCaptureSettings>(&track.vcdsp);
      capture && capture->AnySet()) {
    capture->SaveXml(*element.AddElement("vcdsp"));
  }
  WriteInt(element, "autolink", track.autolink ? 1 : 0);
  if (track.forcedChannelCount != 0) WriteInt(element, "fnc", track.forcedChannelCount);
  if (track.lock != 0) WriteUInt(element, "lock", track.lock);
  if (track.mco != 0) WriteInt(element, "mco", track.mco);
  if (NotNear(track.rtf1, 1.0f)) WriteFloat(element, "rtf1", track.rtf1);
  if (NotNear(track.rtf2, 1.0f)) WriteFloat(element, "rtf2", track.rtf2);
  if (track.tempoTrack != 0) WriteUInt(element, "tempotrack", track.tempoTrack);
  if (track.muted) WriteInt(element, "muted", 1);
  if (track.bypass != 0) WriteUInt(element, "bypass", track.bypass);
  if (track.recordMuted) WriteInt(element, "mutedr", 1);
  if (track.solo) WriteInt(element, "solo", 1);
  if (track.acg != 0) WriteInt(element, "acg", track.acg);
  if (track.wave != 1) WriteUInt(element, "wave", track.wave);
  if (track.majorType != 0) WriteUInt(element, "majortype", track.majorType);
  if (track.dm != 0) WriteUInt(element, "dm", track.dm);
  WriteInt(element, "vidv", track.videoVisible);
  if (track.panType != 1) WriteUInt(element, "pantype", track.panType);
  if (track.armed) WriteInt(element, "arm", 1);
  if (!IsNullGuid(track.recMode)) WriteGuid(element, "recmode", track.recMode);
  if (const auto master = std::static_pointer_cast<TRACK>(track.mat)) {
    WriteGuid(element, "mat", master->g);
  }
  if (const auto target = std::static_pointer_cast<TRACK>(track.subt)) {
    WriteGuid(element, "subt", target->g);
  }
  WriteText(element, "n", track.name);
  WriteGuid(element, "g", track.g);

  // 4. The mixer strip, dropped again when it wrote nothing.
  {
    XMLElement* live = element.AddElement("live");
    if (!track.mixerStrip.SaveXml(*live)) element.RemoveElement(live);
  }

  // 5. Automation targets, dropped again when there are none.
  {
    XMLElement* automation = element.AddElement("automation");
    bool any = false;
    for (const auto& entry : track.automation) {
      if (const auto target = std::any_cast<AutomationTarget>(&entry)) {
        target->SaveXml(*automation->AddElement("a"));
        any = true;
      }
    }
    if (!any) element.RemoveElement(automation);
  }

  // 6.
  if (track.layo != 0) WriteU64(element, "layo", track.layo);
  if (track.efm) WriteInt(element, "efm", 1);
  if (track.fmc != 0) WriteInt(element, "fmc", track.fmc);
  WriteU64(element, "nch", track.GetChannelCount(true));

  // 7. The parts, into a detached container that is appended after the effects and the mask.
  XMLElement parts;
  for (const auto& part : track.parts) {
    if (!part) continue;
    XMLElement partElement;
    partElement.SetElementName("e");
    part->SaveXml(partElement);
    parts.AddElementCopy(partElement);
  }

  // 8. and 9. The effect chain and the mask effect.
  if (!track.effects.empty()) {
    XMLElement* list = element.AddElement("effects");
    for (const auto& effect : track.effects) {
      if (effect) effect->SaveXml(*list->AddElement("e"));
    }
  }
  if (track.mask) track.mask->SaveXml(*element.AddElement("mask"));

  // 10.
  parts.SetElementName("parts");
  element.InsertSharedCopy(SIZE_MAX, parts);

  // 11. and 12. The version in use, the stored versions and the subtracks.
  if (track.version > 0) {
    WriteInt(element, "version", track.version);
    WriteText(element, "versionname", track.versionName);
  }
  SaveTrackList(track.versions, element, "versions", "t", path);
  SaveTrackList(track.subTracks, element, "subtracks", "st", path);

  // 13. and 14.
  if (const auto speed = std::any_cast<std::shared_ptr<SPEEDTRACKINFO>>(&track.speedTrack);
      speed && *speed) {
    (*speed)->SaveXml(element);
  }
  if (const auto transforming = GetTransformingTrack(track)) {
    transforming->SaveXml(*element.AddElement("transformingtrack"));
  }

  path.pop_back();
}

void LoadTrack(TRACK& track, const std::shared_ptr<TRACK>& self, AE* project,
               const std::wstring& folder, XMLElement& element, size_t depth) {
  // 1. The owning project, when it is one of the open projects.
  if (auto owner = FindProjectSharedPtr(project)) track.ownerScene = owner;

  // 2. DMX settings, also when the element has none.
  {
    TRACK_DMX_PARAMS dmx;
    dmx.LoadXml(element);
    track.dmxParams = std::move(dmx);
  }

  // 3.
  track.majorType = ReadU32(element, "majortype", 0);
  track.rtf1 = StretchFactor(element, "rtf1");
  track.rtf2 = StretchFactor(element, "rtf2");
  track.mco = ReadInt(element, "mco", 0);
  track.mixerVolumeMode = ReadInt(element, "mixervolumemode", 0);
  track.overlapMode = ReadU32(element, "overlapmode", 0);
  track.keepBitmaps = ReadInt(element, "keepbitmaps", 0);
  if (track.keepBitmaps != 0) EnableKeepBitmaps();
  track.latency = ReadI64(element, "latency", 0);
  track.lock = ReadU32(element, "lock", 0);
  track.forcedChannelCount = ReadInt(element, "fnc", 0);
  track.notes = ReadText(element, "notes");
  track.muted = ReadBool(element, "muted") ? 1 : 0;
  track.recordMuted = ReadBool(element, "mutedr") ? 1 : 0;
  track.tempoTrack = ReadU32(element, "tempotrack", 0);
  track.solo = ReadBool(element, "solo") ? 1 : 0;
  track.bypass = ReadU32(element, "bypass", 0);
  track.autolink = ReadInt(element, "autolink", 1) != 0 ? 1 : 0;

  // 4. Voice-capture settings; the processing object is set up when one of them is set.
  {
    VoiceCaptureSettings capture;
    if (const auto earlier = std::any_cast<VoiceCaptureSettings>(&track.vcdsp)) capture = *earlier;
    capture.LoadXml(*ChildOrEmpty(element, "vcdsp"));
    if (capture.AnySet()) capture.Setup(project ? project->GetSampleRate() : 0);
    track.vcdsp = std::move(capture);
  }

  // 5. Lane states.
  track.laneStates.clear();
  for (const auto& child : ChildrenOf(element, "timelines")) {
    if (!child) continue;
    TrackLaneState lane;
    const float height = ReadFloat(*child, "th", 0.0f);
    lane.height = std::isfinite(height) ? height : 0.0f;
    lane.sticky = ReadBool(*child, "sticky") ? 1 : 0;
    lane.minimize = ReadBool(*child, "minimize") ? 1 : 0;
    track.laneStates.push_back(lane);
  }

  // 6.
  BrushLoadXml(track.color, *ChildOrEmpty(element, "color"));
  track.acg = ReadInt(element, "acg", 0);
  track.wave = ReadU32(element, "wave", 1);
  track.layo = ReadU64(element, "layo", 0);
  track.efm = ReadBool(element, "efm") ? 1 : 0;
  track.fmc = ReadInt(element, "fmc", 0);

  // 7. and 8. Panners, present ones only, and their listener.
  ReadPan(track.outPan, element, "outpan");
  ReadPan(track.inPan, element, "inpan");
  if (!track.panListener) track.panListener = std::make_shared<POCB>();
  track.panListener->project = project;
  track.panListener->track = self;
  ConnectPan(track.outPan, track.panListener);
  ConnectPan(track.inPan, track.panListener);

  // 9.
  {
    LayerBlend blend;
    blend.LoadXml(*ChildOrEmpty(element, "bld"));
    track.bld = std::move(blend);
  }
  track.o2o = ReadU64(element, "o2o", 0);
  XML3::ReadColorFromXml(track.feedbackColor, *ChildOrEmpty(element, "fdbc"),
                         D2D1_COLOR_F{0, 0, 0, 0});
  track.videoVisible = ReadInt(element, "vidv", 1);
  if (ReadInt(element, "excludevideo", 0) == 1) track.videoVisible = 0;
  track.dm = ReadU32(element, "dm", 0);
  track.panType = ReadU32(element, "pantype", 1);
  track.armed = ReadBool(element, "arm") ? 1 : 0;

  // 10. and 11.
  track.mixerStrip.LoadXml(project, *ChildOrEmpty(element, "live"));
  track.name = ReadText(element, "n");
  track.automation.clear();
  for (const auto& child : ChildrenOf(element, "automation")) {
    if (!child) continue;
    AutomationTarget target;
    target.LoadXml(*child);
    track.automation.emplace_back(std::move(target));
  }

  // 12.
  track.g = ReadGuid(element, "g");
  track.recMode = ReadGuid(element, "recmode");
  track.cachedChannelCount = ReadU64(element, "nch", 0);

  // 13. Parts, in document order.
  track.parts.clear();
  for (const auto& child : ChildrenOf(element, "parts")) {
    if (!child) continue;
    auto part = std::make_shared<PART>(self);
    part->LoadXml(part, project, folder, *child);
    track.AddPart(self, part, true);
  }

  // 14. The effect chain.
  track.effects.clear();
  for (const auto& child : ChildrenOf(element, "effects")) {
    if (!child) continue;
    if (auto effect = ReadEffect(project, *child)) {
      effect->ownerTrack = self;
      track.effects.push_back(std::move(effect));
    }
  }

  // 15. and 16. The mask effect and the transforming-track data, when present.
  if (const auto mask = element.FindElement("mask")) {
    if (auto effect = ReadEffect(project, *mask)) track.mask = std::move(effect);
  }
  if (const auto transforming = element.FindElement("transformingtrack")) {
    LoadTransformingTrack(track, *transforming);
  }

  // 17. to 19. Subtracks, the version in use and the stored versions.
  LoadTrackList(track.subTracks, element, "subtracks", project, folder, depth);
  track.version = ReadInt(element, "version", 0);
  track.versionName = ReadText(element, "versionname");
  LoadTrackList(track.versions, element, "versions", project, folder, depth);
}

}  // namespace

void TRACK::SaveXml(XML3::XMLElement& element) {
  std::vector<const TRACK*> path;
  SaveTrack(*this, element, path);
}

void TRACK::LoadXml(const std::shared_ptr<TRACK>& self, AE* project, std::wstring projectFolder,
                    XML3::XMLElement& element) {
  LoadTrack(*this, self, project, projectFolder, element, 0);
}
