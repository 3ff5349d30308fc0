// XML forms of the model records kept by the snapshot undo action.
//
// Design notes:
// - Readers take the constructed default for a missing attribute, so that a value which the file
//   form leaves out (a part volume of 1.0, a track wave of 1 ...) comes back as it was.
// - Objects held in lists are matched to their elements by identity (`g`, an effect's `clsid`):
//   the element at position i first tries the object at position i, then the first unmatched
//   object with the same identity, so lists holding copies with equal identities still pair up in
//   order. Nothing is added to or taken out of a list (see ModelXml.h).
// - Nested parts (takes, attached parts, versions, the part before rasterization) and nested
//   tracks are written and loaded recursively; an object that already stands on the current path
//   (a list that holds its own owner) is skipped, so a damaged structure cannot recurse without
//   end.
#include "model/ModelXml.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unordered_set>

#include "engine/AUX.h"
#include "fxown/POINTPATH.h"
#include "imagefx/BRUSH.h"
#include "localization/LocalizedStrings.h"
#include "mixer/PAN.h"
#include "model/AE.h"
#include "model/AUDIODATA.h"
#include "model/CHANNEL.h"
#include "model/EFFX.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "model/VIDEODATA.h"
#include "text/TextFormat.h"
#include "text/Utf8Text.h"
#include "xml3/XmlAttributes.h"

namespace {

using XML3::XMLElement;

// ---- Attribute access ----

using xml_attributes::Has;
using xml_attributes::ReadFloat;
using xml_attributes::ReadGuid;
using xml_attributes::ReadI64;
using xml_attributes::ReadInt;
using xml_attributes::ReadText;
using xml_attributes::ReadU32;
using xml_attributes::ReadU64;
using xml_attributes::WriteFloat;
using xml_attributes::WriteGuid;
using xml_attributes::WriteI64;
using xml_attributes::WriteInt;
using xml_attributes::WriteText;
using xml_attributes::WriteU64;
using xml_attributes::WriteUInt;

// A list of floats as one attribute, "a,b,c".
void WriteFloats(XMLElement& element, const char* name, const float* values, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) {
      text += ',';
    }
    text += FormatString("%f", static_cast<double>(values[i]));
  }
  element.FindVariable(name, true)->SetValue(text.c_str());
}

// Reads up to `count` comma-separated floats; values not present keep what `values` holds.
void ReadFloats(const XMLElement& element, const char* name, float* values, size_t count) {
  const auto v = element.GetVariable(name);
  if (!v) {
    return;
  }
  const char* p = v->GetValue().c_str();
  for (size_t i = 0; i < count && *p; ++i) {
    double value = 0;
    size_t consumed = 0;
    if (!ScanNumberC(p, value, &consumed)) {
      return;
    }
    values[i] = static_cast<float>(value);
    p += consumed;
    if (*p == ',') {
      ++p;
    }
  }
}

// A point as two floats ("x y").
void WritePoint(XMLElement& element, const char* name, const D2D1_POINT_2F& point) {
  const float values[2] = {point.x, point.y};
  WriteFloats(element, name, values, 2);
}

// The point read back; `point` keeps what the attribute does not give.
void ReadPoint(const XMLElement& element, const char* name, D2D1_POINT_2F& point) {
  float values[2] = {point.x, point.y};
  ReadFloats(element, name, values, 2);
  point = D2D1_POINT_2F{values[0], values[1]};
}

bool IsZeroGuid(const GUID& g) {
  static const GUID zero{};
  return IsEqualGUID(g, zero) != 0;
}

bool NotNear(float value, float reference) { return std::fabs(value - reference) >= 0.001f; }

// Children of `element` named `name`, in order.
std::vector<std::shared_ptr<XMLElement>> ChildrenNamed(const XMLElement& element, const char* name) {
  std::vector<std::shared_ptr<XMLElement>> out;
  for (const auto& child : element.GetChildren()) {
    if (child && child->GetElementName() == name) {
      out.push_back(child);
    }
  }
  return out;
}

// Pairs every element of `elements` with an object of `objects` of the same identity (see the
// design note) and calls `load` for each pair.
template <typename T>
void LoadMatched(std::vector<T>& objects, const std::vector<std::shared_ptr<XMLElement>>& elements,
                 const std::function<bool(const T&, const XMLElement&)>& same,
                 const std::function<void(T&, XMLElement&)>& load) {
  std::vector<bool> used(objects.size(), false);
  for (size_t i = 0; i < elements.size(); ++i) {
    XMLElement& element = *elements[i];
    size_t match = objects.size();
    if (i < objects.size() && same(objects[i], element)) {
      match = i;
    } else {
      for (size_t j = 0; j < objects.size(); ++j) {
        if (!used[j] && same(objects[j], element)) {
          match = j;
          break;
        }
      }
    }
    if (match < objects.size() && !used[match]) {
      used[match] = true;
      load(objects[match], element);
    }
  }
}

// ---- Effects ----

void SaveEffectList(const std::vector<std::shared_ptr<EFFX>>& effects, XMLElement& list) {
  for (const auto& effect : effects) {
    if (effect) {
      XMLElement* e = list.AddElement("e");
      effect->SaveXml(*e);
    }
  }
}

void LoadEffectList(std::vector<std::shared_ptr<EFFX>>& effects, const XMLElement& list) {
  LoadMatched<std::shared_ptr<EFFX>>(
      effects, ChildrenNamed(list, "e"),
      [](const std::shared_ptr<EFFX>& effect, const XMLElement& element) {
        return effect && Has(element, "clsid") &&
               IsEqualGUID(effect->clsid, ReadGuid(element, "clsid", GUID{})) != 0;
      },
      [](std::shared_ptr<EFFX>& effect, XMLElement& element) { effect->LoadXml(element); });
}

// ---- Parts ----

// The items (parts or tracks) already being written or read on the way down, so that a list that
// holds its own owner is not entered again.
template <typename T>
using ItemPath = std::unordered_set<const T*>;

bool SameGuid(const GUID& g, const XMLElement& element);

// Writes each item of `items` not on the way down as a child `name` of `list` through `save`.
template <typename T, typename Save>
void SaveItemList(const std::vector<std::shared_ptr<T>>& items, XMLElement& list, const char* name,
                  ItemPath<T>& path, Save save) {
  for (const auto& item : items) {
    if (item && !path.count(item.get())) {
      save(*item, *list.AddElement(name), path);
    }
  }
}

// Reads the children `name` of `list` into the items of `items` with the same "g", through `load`.
template <typename T, typename Load>
void LoadItemList(std::vector<std::shared_ptr<T>>& items, const XMLElement& list, const char* name,
                  ItemPath<T>& path, Load load) {
  LoadMatched<std::shared_ptr<T>>(
      items, ChildrenNamed(list, name),
      [&path](const std::shared_ptr<T>& item, const XMLElement& element) {
        return item && !path.count(item.get()) && SameGuid(item->g, element);
      },
      [&](std::shared_ptr<T>& item, XMLElement& element) { load(*item, element, path); });
}

using PartPath = ItemPath<PART>;

bool SameGuid(const GUID& g, const XMLElement& element) {
  return Has(element, "g") && IsEqualGUID(g, ReadGuid(element, "g", GUID{})) != 0;
}

void SavePart(PART& part, XMLElement& element, PartPath& path);
void LoadPart(PART& part, AE* scene, const std::wstring& folder, XMLElement& element, PartPath& path);

void SavePartList(const std::vector<std::shared_ptr<PART>>& parts, XMLElement& list, const char* name,
                  PartPath& path) {
  SaveItemList(parts, list, name, path, [](PART& part, XMLElement& element, PartPath& p) { SavePart(part, element, p); });
}

void LoadPartList(std::vector<std::shared_ptr<PART>>& parts, const XMLElement& list, const char* name,
                  AE* scene, const std::wstring& folder, PartPath& path) {
  LoadItemList(parts, list, name, path, [&](PART& part, XMLElement& element, PartPath& p) {
    LoadPart(part, scene, folder, element, p);
  });
}

void SaveChannel(const CHANNEL& channel, XMLElement& element) {
  WriteGuid(element, "g", channel.g);
  if (channel.audio && channel.audio->ss != 4) {
    WriteUInt(element, "ss", channel.audio->ss);
  }
}

void LoadChannel(CHANNEL& channel, const XMLElement& element) {
  channel.g = ReadGuid(element, "g", channel.g);
  if (channel.audio) {
    channel.audio->ss = ReadU32(element, "ss", 4) == 8 ? 8 : 4;
  }
}

void SaveTransitions(const std::vector<AnimationTransition>& transitions, XMLElement& list) {
  for (const auto& t : transitions) {
    XMLElement* e = list.AddElement("trs");
    WriteInt(*e, "side", t.side);
    WriteFloat(*e, "start", t.start);
    WriteFloat(*e, "end", t.end);
    WriteFloat(*e, "intensity", t.intensity);
    WriteFloat(*e, "stick", t.stick);
  }
}

// The inside transitions have no identity of their own in the program yet (their TRANSITION effect
// is a kind still to come), so entries pair by position.
void LoadTransitions(std::vector<AnimationTransition>& transitions, const XMLElement& list) {
  const auto elements = ChildrenNamed(list, "trs");
  for (size_t i = 0; i < elements.size() && i < transitions.size(); ++i) {
    const XMLElement& e = *elements[i];
    AnimationTransition& t = transitions[i];
    t.side = ReadInt(e, "side", 3);
    t.start = ReadFloat(e, "start", 0.0f);
    t.end = ReadFloat(e, "end", 1.0f);
    t.intensity = ReadFloat(e, "intensity", 1.0f);
    t.stick = ReadFloat(e, "stick", 0.0f);
  }
}

void SavePart(PART& part, XMLElement& element, PartPath& path) {
  path.insert(&part);
  WriteText(element, "n", part.name);
  WriteInt(element, "muted", part.muted ? 1 : 0);
  WriteGuid(element, "g", part.g);
  WriteUInt(element, "locked", part.locked);
  WriteGuid(element, "ghost", part.ghost);
  WriteU64(element, "pos", part.pos);
  if (part.FreezePositions) {
    XMLElement* freeze = element.AddElement("FreezePositions");
    for (const auto& [a, b] : part.FreezePositions->positions) {
      XMLElement* f = freeze->AddElement("f");
      WriteU64(*f, "a", a);
      WriteU64(*f, "b", b);
    }
  }
  if (!part.takes.empty()) {
    SavePartList(part.takes, *element.AddElement("takes"), "p", path);
  }
  if (part.take != 0) {
    WriteU64(element, "take", part.take);
  }
  if (part.attachedheight > 10.0f) {
    WriteFloat(element, "attachedheight", part.attachedheight);
  }
  if (!part.attachedparts.empty()) {
    SavePartList(part.attachedparts, *element.AddElement("attachedparts"), "ap", path);
  }
  if (!part.notes.empty()) {
    WriteText(element, "notes", part.notes);
  }
  if (part.volume < 1.0f) {
    WriteFloat(element, "volume", part.volume);
  }
  if (!part.outpan.empty()) {
    PointPathSaveXml(part.outpan, *element.AddElement("outpan"));
  }
  if (part.iae) {
    WriteInt(element, "iae", 1);
  }
  if (part.obm != 0) {
    WriteInt(element, "obm", part.obm);
  }
  if (part.oom > 0.0f) {
    WriteFloat(element, "oom", part.oom);
  }
  if (NotNear(part.ov_x, 0) || NotNear(part.ov_y, 0) || NotNear(part.ov_w, 1) || NotNear(part.ov_h, 1)) {
    WriteFloat(element, "ov_x", part.ov_x);
    WriteFloat(element, "ov_y", part.ov_y);
    WriteFloat(element, "ov_w", part.ov_w);
    WriteFloat(element, "ov_h", part.ov_h);
  }
  if (NotNear(part.agvz, 1.0f)) {
    WriteFloat(element, "agvz", part.agvz);
  }
  if (part.subname != 0) {
    WriteInt(element, "subname", part.subname);
  }
  if (part.vis) {
    part.vis->SaveAutomationXml(*element.AddElement("vis"));
  }
  if (part.acf != 0) {
    WriteInt(element, "acf", part.acf);
  }
  if (part.fadeoff != 1) {
    WriteInt(element, "fadeoff", part.fadeoff);
  }
  if (!part.milk.empty()) {
    element.FindVariable("milk", true)->SetBinaryValue(part.milk.data(), part.milk.size());
  }
  PartFadeSaveXml(part.fades, element);
  if (!part.bc.empty()) {
    WriteText(element, "bc", part.bc);
  }
  if (part.ctnl != 0) {
    WriteInt(element, "ctnl", part.ctnl);
  }
  if (!part.TransitionsInside.empty()) {
    SaveTransitions(part.TransitionsInside, *element.AddElement("TransitionsInside"));
  }
  BrushSaveXml(part.fgcol, *element.AddElement("fgcol"));
  BrushSaveXml(part.fgcol2, *element.AddElement("fgcol2"));
  if (!part.effects.empty()) {
    SaveEffectList(part.effects, *element.AddElement("effects"));
  }
  if (part.visual != 0) {
    WriteInt(element, "visual", part.visual);
  }
  if (part.before_raster && !path.count(part.before_raster.get())) {
    SavePart(*part.before_raster, *element.AddElement("before_raster")->AddElement("ap"), path);
  }
  if (part.version > 0) {
    WriteInt(element, "version", part.version);
    WriteText(element, "versionname", part.versionname);
  }
  if (!part.versions.empty()) {
    XMLElement* list = element.AddElement("versions");
    for (const auto& version : part.versions) {
      if (version && version->part && !path.count(version->part.get())) {
        XMLElement* p = list->AddElement("p");
        SavePart(*version->part, *p, path);
        WriteInt(*p, "pv_Invisible", version->pv_Invisible);
      }
    }
  }
  if (part.GetRawGuidoData()) {
    WriteU64(element, "rawguidolen", part.contentLength);
  }
  if (!part.channels.empty() && part.channels.front() && part.channels.front()->audio &&
      part.channels.front()->audio->stretcher) {
    element.FindVariable("stretch", true)
        ->SetFormattedValue("%f", part.channels.front()->audio->stretcher->getTimeRatio());
  }
  if (const auto file = part.GetFileVideoData(); file && file->audioOnly != 0) {
    WriteInt(element, "only_audio", 1);
  }
  if (IsZeroGuid(part.ghost)) {
    XMLElement* list = element.AddElement("channels");
    const size_t count = part.GetModPlayerData() ? std::min<size_t>(1, part.channels.size())
                                                 : part.channels.size();
    for (size_t i = 0; i < count; ++i) {
      if (part.channels[i]) {
        SaveChannel(*part.channels[i], *list->AddElement("m"));
      }
    }
  }
  path.erase(&part);
}

void LoadPart(PART& part, AE* scene, const std::wstring& folder, XMLElement& element, PartPath& path) {
  path.insert(&part);
  part.name = ReadText(element, "n", GetLocalizedString(683));
  part.muted = ReadInt(element, "muted", 0) != 0;
  part.g = ReadGuid(element, "g", part.g);
  part.locked = ReadU32(element, "locked", 0);
  part.ghost = ReadGuid(element, "ghost", GUID{});
  part.pos = ReadU64(element, "pos", 0);
  if (const auto freeze = element.FindElement("FreezePositions")) {
    if (!part.FreezePositions) {
      part.FreezePositions = std::make_shared<PartFreezeList>();
    }
    auto& positions = part.FreezePositions->positions;
    positions.clear();
    for (const auto& f : ChildrenNamed(*freeze, "f")) {
      positions.emplace_back(ReadU64(*f, "a", 0), ReadU64(*f, "b", 0));
    }
    if (positions.empty()) {
      part.FreezePositions.reset();
    }
  } else {
    part.FreezePositions.reset();
  }
  if (const auto takes = element.FindElement("takes")) {
    LoadPartList(part.takes, *takes, "p", scene, folder, path);
  }
  part.take = ReadU64(element, "take", 0);
  part.attachedheight = ReadFloat(element, "attachedheight", 0.0f);
  if (const auto attached = element.FindElement("attachedparts")) {
    LoadPartList(part.attachedparts, *attached, "ap", scene, folder, path);
  }
  part.notes = ReadText(element, "notes", std::wstring());
  part.volume = ReadFloat(element, "volume", 1.0f);
  if (const auto outpan = element.FindElement("outpan")) {
    PointPathLoadXml(part.outpan, *outpan);
  } else {
    part.outpan.points.clear();
  }
  part.iae = ReadInt(element, "iae", 0) != 0;
  part.obm = ReadInt(element, "obm", 0);
  part.oom = ReadFloat(element, "oom", 0.0f);
  part.ov_x = ReadFloat(element, "ov_x", 0.0f);
  part.ov_y = ReadFloat(element, "ov_y", 0.0f);
  part.ov_w = ReadFloat(element, "ov_w", 1.0f);
  part.ov_h = ReadFloat(element, "ov_h", 1.0f);
  part.agvz = ReadFloat(element, "agvz", 1.0f);
  if (part.agvz <= 0.01f) {
    part.agvz = 1.0f;
  }
  part.subname = ReadInt(element, "subname", 0);
  part.acf = ReadInt(element, "acf", 0);
  part.fadeoff = ReadInt(element, "fadeoff", 1);
  if (const auto milk = element.GetVariable("milk")) {
    const std::vector<unsigned char> bytes = Base64Decode(*milk);
    part.milk.assign(bytes.begin(), bytes.end());
  } else {
    part.milk.clear();
  }
  PartFadeLoadXml(part.fades, element);
  part.bc = ReadText(element, "bc", std::wstring());
  part.ctnl = ReadInt(element, "ctnl", 0);
  if (const auto transitions = element.FindElement("TransitionsInside")) {
    LoadTransitions(part.TransitionsInside, *transitions);
  }
  if (const auto fgcol = element.FindElement("fgcol")) {
    BrushLoadXml(part.fgcol, *fgcol);
  } else {
    part.fgcol.Reset();
  }
  if (const auto fgcol2 = element.FindElement("fgcol2")) {
    BrushLoadXml(part.fgcol2, *fgcol2);
  } else {
    part.fgcol2.Reset();
  }
  if (const auto effects = element.FindElement("effects")) {
    LoadEffectList(part.effects, *effects);
  }
  part.visual = ReadInt(element, "visual", 0);
  if (const auto raster = element.FindElement("before_raster")) {
    const auto ap = raster->FindElement("ap");
    if (ap && part.before_raster && !path.count(part.before_raster.get()) &&
        SameGuid(part.before_raster->g, *ap)) {
      LoadPart(*part.before_raster, scene, folder, *ap, path);
    }
  }
  part.version = ReadInt(element, "version", 0);
  part.versionname = part.version > 0 ? ReadText(element, "versionname", std::wstring()) : std::wstring();
  if (const auto versions = element.FindElement("versions")) {
    LoadMatched<std::shared_ptr<PARTVERSION>>(
        part.versions, ChildrenNamed(*versions, "p"),
        [&path](const std::shared_ptr<PARTVERSION>& version, const XMLElement& e) {
          return version && version->part && !path.count(version->part.get()) &&
                 SameGuid(version->part->g, e);
        },
        [&](std::shared_ptr<PARTVERSION>& version, XMLElement& e) {
          version->pv_Invisible = ReadInt(e, "pv_Invisible", 0);
          LoadPart(*version->part, scene, folder, e, path);
        });
  }
  if (part.GetRawGuidoData()) {
    part.contentLength = ReadU64(element, "rawguidolen", scene ? scene->GetSampleRate() : 48000);
  }
  if (const auto file = part.GetFileVideoData()) {
    file->audioOnly = ReadInt(element, "only_audio", 0) != 0 ? 1 : 0;
  }
  if (const auto channels = element.FindElement("channels")) {
    LoadMatched<std::shared_ptr<CHANNEL>>(
        part.channels, ChildrenNamed(*channels, "m"),
        [](const std::shared_ptr<CHANNEL>& channel, const XMLElement& e) {
          return channel && SameGuid(channel->g, e);
        },
        [](std::shared_ptr<CHANNEL>& channel, XMLElement& e) { LoadChannel(*channel, e); });
  }
  if (part.vis) {
    if (const auto vis = element.FindElement("vis")) {
      part.vis->LoadAutomationXml(*vis);
    }
  }
  part.cachedLength = kUnsetLength;
  part.cachedTransitionHalfLength = kUnsetLength;
  if (scene) {
    part.RecalcLength(scene);
  }
  path.erase(&part);
}

// ---- Tracks ----

using TrackPath = ItemPath<TRACK>;

void SaveTrack(TRACK& track, XMLElement& element, TrackPath& path);
void LoadTrack(TRACK& track, AE* scene, const std::wstring& folder, XMLElement& element, TrackPath& path);

void SaveTrackList(const std::vector<std::shared_ptr<TRACK>>& tracks, XMLElement& list, const char* name,
                   TrackPath& path) {
  SaveItemList(tracks, list, name, path,
               [](TRACK& track, XMLElement& element, TrackPath& p) { SaveTrack(track, element, p); });
}

void LoadTrackList(std::vector<std::shared_ptr<TRACK>>& tracks, const XMLElement& list, const char* name,
                   AE* scene, const std::wstring& folder, TrackPath& path) {
  LoadItemList(tracks, list, name, path, [&](TRACK& track, XMLElement& element, TrackPath& p) {
    LoadTrack(track, scene, folder, element, p);
  });
}

// A panner child read in place (made when the track has none); a missing child leaves the track
// without that panner, as a track that never had one.
void LoadPanner(std::shared_ptr<PAN>& panner, XMLElement& element, const char* name) {
  const auto child = element.FindElement(name);
  if (!child) {
    panner.reset();
    return;
  }
  if (!panner) {
    panner = std::make_shared<PAN>();
  }
  panner->LoadXml(*child);
}

void SaveTrack(TRACK& track, XMLElement& element, TrackPath& path) {
  path.insert(&track);
  WriteText(element, "n", track.name);
  WriteGuid(element, "g", track.g);
  WriteInt(element, "arm", track.armed);
  WriteInt(element, "muted", track.muted);
  WriteInt(element, "mutedr", track.recordMuted);
  WriteInt(element, "solo", track.solo);
  WriteUInt(element, "bypass", track.bypass);
  WriteU64(element, "layo", track.layo);
  WriteUInt(element, "lock", track.lock);
  WriteInt(element, "autolink", track.autolink);
  if (track.fdbc.value > 0.0f) {
    XMLElement* fdbc = element.AddElement("fdbc");
    WriteInt(*fdbc, "a", track.fdbc.a);
    WriteInt(*fdbc, "b", track.fdbc.b);
    WriteInt(*fdbc, "c", track.fdbc.c);
    WriteFloat(*fdbc, "value", track.fdbc.value);
  }
  WriteI64(element, "latency", track.latency);
  WriteInt(element, "mixervolumemode", track.mixerVolumeMode);
  if (track.overlapMode != 0) {
    WriteUInt(element, "overlapmode", track.overlapMode);
  }
  WriteInt(element, "keepbitmaps", track.keepBitmaps);
  WriteText(element, "notes", track.notes);
  BrushSaveXml(track.color, *element.AddElement("color"));
  WriteUInt(element, "tempotrack", track.tempoTrack);
  WriteInt(element, "mco", track.mco);
  if (NotNear(track.rtf1, 1.0f)) {
    WriteFloat(element, "rtf1", track.rtf1);
  }
  if (NotNear(track.rtf2, 1.0f)) {
    WriteFloat(element, "rtf2", track.rtf2);
  }
  if (track.version > 0) {
    WriteInt(element, "version", track.version);
    WriteText(element, "versionname", track.versionName);
  }
  WriteU64(element, "o2o", track.o2o);
  WriteInt(element, "vidv", track.videoVisible);
  if (track.efm) {
    WriteInt(element, "efm", 1);
  }
  WriteInt(element, "fmc", track.fmc);
  WriteUInt(element, "dm", track.dm);
  WriteUInt(element, "majortype", track.majorType);
  WriteGuid(element, "recmode", track.recMode);
  if (track.inPan) {
    track.inPan->SaveXml(*element.AddElement("inpan"));
  }
  if (track.outPan) {
    track.outPan->SaveXml(*element.AddElement("outpan"));
  }
  WriteUInt(element, "pantype", track.panType);
  WriteInt(element, "acg", track.acg);
  if (track.wave != 1) {
    WriteUInt(element, "wave", track.wave);
  }
  WriteU64(element, "nch", track.GetChannelCount(true));
  WriteInt(element, "fnc", track.forcedChannelCount);
  {
    XMLElement* timelines = element.AddElement("timelines");
    for (const auto& lane : track.laneStates) {
      XMLElement* t = timelines->AddElement("timeline");
      if (lane.height > 0.0f) {
        WriteFloat(*t, "th", lane.height);
      }
      WriteInt(*t, "minimize", lane.minimize);
      WriteInt(*t, "sticky", lane.sticky);
    }
  }
  SaveEffectList(track.effects, *element.AddElement("effects"));
  {
    XMLElement* live = element.AddElement("live");
    if (!MixerStripSaveXml(track.mixerStrip, *live)) {
      element.RemoveElement(live);
    }
  }
  if (track.mask) {
    track.mask->SaveXml(*element.AddElement("mask"));
  }
  {
    PartPath parts;
    SavePartList(track.parts, *element.AddElement("parts"), "p", parts);
  }
  if (!track.subTracks.empty()) {
    SaveTrackList(track.subTracks, *element.AddElement("subtracks"), "st", path);
  }
  if (!track.versions.empty()) {
    SaveTrackList(track.versions, *element.AddElement("versions"), "t", path);
  }
  path.erase(&track);
}

void LoadTrack(TRACK& track, AE* scene, const std::wstring& folder, XMLElement& element, TrackPath& path) {
  path.insert(&track);
  track.name = ReadText(element, "n", GetLocalizedString(682));
  track.g = ReadGuid(element, "g", track.g);
  track.armed = static_cast<uint8_t>(ReadInt(element, "arm", 0) != 0);
  track.muted = static_cast<uint8_t>(ReadInt(element, "muted", 0) != 0);
  track.recordMuted = static_cast<uint8_t>(ReadInt(element, "mutedr", 0));
  track.solo = static_cast<uint8_t>(ReadInt(element, "solo", 0) != 0);
  track.bypass = ReadU32(element, "bypass", 0);
  track.layo = ReadU64(element, "layo", 0);
  track.lock = ReadU32(element, "lock", 0);
  track.autolink = static_cast<uint8_t>(ReadInt(element, "autolink", 1));
  if (const auto fdbc = element.FindElement("fdbc")) {
    track.fdbc.a = ReadInt(*fdbc, "a", 0);
    track.fdbc.b = ReadInt(*fdbc, "b", 0);
    track.fdbc.c = ReadInt(*fdbc, "c", 0);
    track.fdbc.value = ReadFloat(*fdbc, "value", 0.0f);
  } else {
    track.fdbc = TrackFdbc{};
  }
  track.latency = ReadI64(element, "latency", 0);
  track.mixerVolumeMode = ReadInt(element, "mixervolumemode", 0);
  track.overlapMode = ReadU32(element, "overlapmode", 0);
  track.keepBitmaps = ReadInt(element, "keepbitmaps", 0);
  track.notes = ReadText(element, "notes", std::wstring());
  if (const auto color = element.FindElement("color")) {
    BrushLoadXml(track.color, *color);
  }
  track.tempoTrack = ReadU32(element, "tempotrack", 0);
  track.mco = ReadInt(element, "mco", 0);
  track.rtf1 = ReadFloat(element, "rtf1", 1.0f);
  track.rtf2 = ReadFloat(element, "rtf2", 1.0f);
  track.version = ReadInt(element, "version", 0);
  track.versionName = track.version > 0 ? ReadText(element, "versionname", std::wstring()) : std::wstring();
  track.o2o = ReadU64(element, "o2o", 0);
  track.videoVisible = ReadInt(element, "vidv", 1);
  if (ReadInt(element, "excludevideo", 0) == 1) {
    track.videoVisible = 0;
  }
  track.efm = static_cast<uint8_t>(ReadInt(element, "efm", 0) != 0);
  track.fmc = ReadInt(element, "fmc", 0);
  track.dm = ReadU32(element, "dm", 0);
  track.majorType = ReadU32(element, "majortype", 0);
  track.recMode = ReadGuid(element, "recmode", track.recMode);
  LoadPanner(track.inPan, element, "inpan");
  LoadPanner(track.outPan, element, "outpan");
  track.panType = ReadU32(element, "pantype", 1);
  track.acg = ReadInt(element, "acg", 0);
  track.wave = ReadU32(element, "wave", 1);
  track.cachedChannelCount = ReadU64(element, "nch", 0);
  track.forcedChannelCount = ReadInt(element, "fnc", 0);
  if (const auto timelines = element.FindElement("timelines")) {
    const auto lanes = ChildrenNamed(*timelines, "timeline");
    track.laneStates.resize(lanes.size());
    for (size_t i = 0; i < lanes.size(); ++i) {
      TrackLaneState& lane = track.laneStates[i];
      lane.height = ReadFloat(*lanes[i], "th", 0.0f);
      lane.minimize = static_cast<uint8_t>(ReadInt(*lanes[i], "minimize", 0));
      lane.sticky = static_cast<uint8_t>(ReadInt(*lanes[i], "sticky", 0));
    }
  }
  if (const auto effects = element.FindElement("effects")) {
    LoadEffectList(track.effects, *effects);
  }
  if (const auto live = element.FindElement("live")) {
    MixerStripLoadXml(track.mixerStrip, scene, *live);
  } else {
    track.mixerStrip.fader = 1.0f;
    track.mixerStrip.gain = 0.0f;
  }
  if (const auto mask = element.FindElement("mask"); mask && track.mask && Has(*mask, "clsid") &&
                                                      IsEqualGUID(track.mask->clsid,
                                                                  ReadGuid(*mask, "clsid", GUID{}))) {
    track.mask->LoadXml(*mask);
  }
  if (const auto parts = element.FindElement("parts")) {
    PartPath partPath;
    LoadPartList(track.parts, *parts, "p", scene, folder, partPath);
  }
  if (const auto subTracks = element.FindElement("subtracks")) {
    LoadTrackList(track.subTracks, *subTracks, "st", scene, folder, path);
  }
  if (const auto versions = element.FindElement("versions")) {
    LoadTrackList(track.versions, *versions, "t", scene, folder, path);
  }
  path.erase(&track);
}

template <typename Write>
std::string DocumentText(const char* rootName, Write write) {
  XML3::XML document;
  XMLElement* root = document.GetRootElement();
  root->SetElementName(rootName);
  write(*root);
  return document.SerializeToString();
}

}  // namespace


void PartFadeSaveXml(const PARTFADE& fade, XMLElement& element) {
  WriteI64(element, "fin", fade.fin);
  WriteI64(element, "fout", fade.fout);
  if (fade.fadeapplytol != 0) {
    WriteInt(element, "fadeapplytol", fade.fadeapplytol);
  }
  if (fade.fadeapplytor != 0) {
    WriteInt(element, "fadeapplytor", fade.fadeapplytor);
  }
  if (fade.leftmode > 0) {
    WriteInt(element, "leftmode", fade.leftmode);
  }
  if (fade.rightmode > 0) {
    WriteInt(element, "rightmode", fade.rightmode);
  }
}

void PartFadeLoadXml(PARTFADE& fade, const XMLElement& element) {
  fade.fin = ReadI64(element, "fin", 0);
  fade.fout = ReadI64(element, "fout", 0);
  fade.fadeapplytol = ReadInt(element, "fadeapplytol", 0);
  fade.fadeapplytor = ReadInt(element, "fadeapplytor", 0);
  fade.leftmode = ReadInt(element, "leftmode", 0);
  fade.rightmode = ReadInt(element, "rightmode", 0);
}

void BrushSaveXml(const BRUSH& brush, XMLElement& element) {
  WriteText(element, "name", brush.name);
  WriteInt(element, "type", brush.type);
  const float color[4] = {brush.color.r, brush.color.g, brush.color.b, brush.color.a};
  WriteFloats(element, "color", color, 4);
  WriteInt(element, "hdr", brush.hdr ? 1 : 0);
  WritePoint(element, "startPoint", brush.startPoint);
  WritePoint(element, "endPoint", brush.endPoint);
  WriteFloat(element, "opacity", brush.opacity);
  const float transform[6] = {brush.transform._11, brush.transform._12, brush.transform._21,
                              brush.transform._22, brush.transform._31, brush.transform._32};
  WriteFloats(element, "transform", transform, 6);
  WriteInt(element, "gamma", brush.gamma);
  WriteInt(element, "extendMode", brush.extendMode);
  WriteFloat(element, "rotation", brush.rotation);
  WriteInt(element, "translate", brush.translate ? 1 : 0);
  WritePoint(element, "center", brush.center);
  WritePoint(element, "originOffset", brush.originOffset);
  WriteFloat(element, "radiusX", brush.radiusX);
  WriteFloat(element, "radiusY", brush.radiusY);
  WriteText(element, "imageFile", brush.imageFile);
  WriteInt(element, "extendX", brush.extendX);
  WriteInt(element, "extendY", brush.extendY);
  WriteInt(element, "interpolation", brush.interpolation);
  const float crop[4] = {brush.crop.left, brush.crop.top, brush.crop.right, brush.crop.bottom};
  WriteFloats(element, "crop", crop, 4);
  if (!brush.stops.empty()) {
    XMLElement* stops = element.AddElement("stops");
    for (const auto& stop : brush.stops) {
      XMLElement* s = stops->AddElement("s");
      WriteFloat(*s, "position", stop.position);
      const float c[4] = {stop.color.r, stop.color.g, stop.color.b, stop.color.a};
      WriteFloats(*s, "color", c, 4);
    }
  }
}

void BrushLoadXml(BRUSH& brush, XMLElement& element) {
  const BRUSH defaults;
  brush.ReleaseD2DBrush();
  brush.name = ReadText(element, "name", defaults.name);
  brush.type = ReadInt(element, "type", defaults.type);
  float color[4] = {defaults.color.r, defaults.color.g, defaults.color.b, defaults.color.a};
  ReadFloats(element, "color", color, 4);
  brush.color = D2D1_COLOR_F{color[0], color[1], color[2], color[3]};
  brush.hdr = ReadInt(element, "hdr", 0) != 0;
  brush.startPoint = defaults.startPoint;
  ReadPoint(element, "startPoint", brush.startPoint);
  brush.endPoint = defaults.endPoint;
  ReadPoint(element, "endPoint", brush.endPoint);
  brush.opacity = ReadFloat(element, "opacity", defaults.opacity);
  float transform[6] = {defaults.transform._11, defaults.transform._12, defaults.transform._21,
                        defaults.transform._22, defaults.transform._31, defaults.transform._32};
  ReadFloats(element, "transform", transform, 6);
  brush.transform = D2D1_MATRIX_3X2_F{transform[0], transform[1], transform[2],
                                      transform[3], transform[4], transform[5]};
  brush.gamma = ReadInt(element, "gamma", defaults.gamma);
  brush.extendMode = ReadInt(element, "extendMode", defaults.extendMode);
  brush.rotation = ReadFloat(element, "rotation", defaults.rotation);
  brush.translate = ReadInt(element, "translate", defaults.translate ? 1 : 0) != 0;
  brush.center = defaults.center;
  ReadPoint(element, "center", brush.center);
  brush.originOffset = defaults.originOffset;
  ReadPoint(element, "originOffset", brush.originOffset);
  brush.radiusX = ReadFloat(element, "radiusX", defaults.radiusX);
  brush.radiusY = ReadFloat(element, "radiusY", defaults.radiusY);
  brush.imageFile = ReadText(element, "imageFile", defaults.imageFile);
  brush.extendX = ReadInt(element, "extendX", defaults.extendX);
  brush.extendY = ReadInt(element, "extendY", defaults.extendY);
  brush.interpolation = ReadInt(element, "interpolation", defaults.interpolation);
  float crop[4] = {defaults.crop.left, defaults.crop.top, defaults.crop.right, defaults.crop.bottom};
  ReadFloats(element, "crop", crop, 4);
  brush.crop = D2D1_RECT_F{crop[0], crop[1], crop[2], crop[3]};
  brush.stops.clear();
  if (const auto stops = element.FindElement("stops")) {
    for (const auto& s : ChildrenNamed(*stops, "s")) {
      float c[4] = {0, 0, 0, 0};
      ReadFloats(*s, "color", c, 4);
      brush.stops.push_back(D2D1_GRADIENT_STOP{ReadFloat(*s, "position", 0.0f),
                                               D2D1_COLOR_F{c[0], c[1], c[2], c[3]}});
    }
  }
}

void PointPathSaveXml(const POINTPATH& path, XMLElement& element) {
  for (const auto& point : path.points) {
    XMLElement* pt = element.AddElement("pt");
    WriteFloat(*pt, "x", point.x);
    WriteFloat(*pt, "y", point.y);
  }
}

void PointPathLoadXml(POINTPATH& path, XMLElement& element) {
  path.points.clear();
  for (const auto& pt : ChildrenNamed(element, "pt")) {
    path.points.push_back(POINTPATH::Point{ReadFloat(*pt, "x", 0.0f), ReadFloat(*pt, "y", 0.0f)});
  }
}

bool MixerStripSaveXml(const MixerStrip& strip, XMLElement& element) {
  bool wrote = false;
  if (NotNear(strip.fader, 1.0f)) {
    WriteFloat(element, "fader", strip.fader);
    wrote = true;
  }
  if (NotNear(strip.gain, 0.0f)) {
    WriteFloat(element, "gain", strip.gain);
    wrote = true;
  }
  if (!strip.effects.empty()) {
    SaveEffectList(strip.effects, *element.AddElement("effects"));
    wrote = true;
  }
  return wrote;
}

void MixerStripLoadXml(MixerStrip& strip, AE*, XMLElement& element) {
  strip.fader = ReadFloat(element, "fader", 1.0f);
  strip.gain = ReadFloat(element, "gain", 0.0f);
  if (const auto effects = element.FindElement("effects")) {
    LoadEffectList(strip.effects, *effects);
  }
}

void PartSaveXml(PART& part, XMLElement& element) {
  PartPath path;
  SavePart(part, element, path);
}

void PartLoadXml(PART& part, const std::shared_ptr<PART>&, AE* scene, const std::wstring& projectPath,
                 XMLElement& element) {
  PartPath path;
  LoadPart(part, scene, projectPath, element, path);
}

void TrackSaveXml(TRACK& track, XMLElement& element) {
  TrackPath path;
  SaveTrack(track, element, path);
}

void TrackLoadXml(TRACK& track, const std::shared_ptr<TRACK>&, AE* scene,
                  const std::wstring& projectPath, XMLElement& element) {
  TrackPath path;
  LoadTrack(track, scene, projectPath, element, path);
}

void DirectorOptionsSaveXml(const AE_DIRECTOR& director, XMLElement& element) {
  WriteInt(element, "value", director.value);
  for (const auto& [name, value] : director.options) {
    XMLElement* option = element.AddElement("o");
    option->FindVariable("n", true)->SetValue(name.c_str());
    option->FindVariable("v", true)->SetValue(value.c_str());
  }
}

void DirectorOptionsLoadXml(AE_DIRECTOR& director, XMLElement& element) {
  director.value = ReadInt(element, "value", 0);
  director.options.clear();
  for (const auto& option : ChildrenNamed(element, "o")) {
    const auto name = option->GetVariable("n");
    const auto value = option->GetVariable("v");
    if (name) {
      director.options[name->GetValue()] = value ? value->GetValue() : std::string();
    }
  }
}

void MiniMarkerXml(MINIMARKER& marker, XMLElement& element, bool load) {
  if (load) {
    marker.kind = ReadInt(element, "kind", 0);
    marker.flag = static_cast<uint8_t>(ReadInt(element, "flag", 0));
    marker.text = ReadText(element, "text", std::wstring());
    marker.value1 = ReadU64(element, "value1", 0);
    marker.value2 = ReadU64(element, "value2", 0);
    marker.range.first = ReadU64(element, "range0", 0);
    marker.range.second = ReadU64(element, "range1", 0);
    marker.id = ReadGuid(element, "id", GUID{});
    return;
  }
  element.SetElementName("mm");
  WriteInt(element, "kind", marker.kind);
  WriteInt(element, "flag", marker.flag);
  WriteText(element, "text", marker.text);
  WriteU64(element, "value1", marker.value1);
  WriteU64(element, "value2", marker.value2);
  WriteU64(element, "range0", marker.range.first);
  WriteU64(element, "range1", marker.range.second);
  WriteGuid(element, "id", marker.id);
}

std::string PartXmlText(PART& part) {
  return DocumentText("p", [&](XMLElement& root) { PartSaveXml(part, root); });
}

std::string TrackXmlText(TRACK& track) {
  return DocumentText("t", [&](XMLElement& root) { TrackSaveXml(track, root); });
}

std::string AuxXmlText(const AUX& bus) {
  return DocumentText("aux", [&](XMLElement& root) { bus.SaveXml(root); });
}

std::string EffectXmlText(EFFX& effect) {
  return DocumentText("effect", [&](XMLElement& root) { effect.SaveXml(root); });
}

std::string MixerStripXmlText(const MixerStrip& strip, int index) {
  return DocumentText(index == 1 ? "m1" : "m0",
                      [&](XMLElement& root) { MixerStripSaveXml(strip, root); });
}

std::string DirectorOptionsXmlText(const AE_DIRECTOR& director) {
  return DocumentText("directoroptions",
                      [&](XMLElement& root) { DirectorOptionsSaveXml(director, root); });
}

std::string MiniMarkersXmlText(std::vector<MINIMARKER>& markers) {
  return DocumentText("minimarkers", [&](XMLElement& root) {
    for (auto& marker : markers) {
      MiniMarkerXml(marker, *root.AddElement("mm"), false);
    }
  });
}

bool ParseSnapshotText(const std::string& text, const char* rootName, XML3::XML& document) {
  // A text without any element leaves the parser's default root (named "e"), which no snapshot
  // uses as its root name.
  if (text.empty() || document.Parse(text.c_str(), text.size()) != XML3::XML_SUCCESS) {
    return false;
  }
  return document.GetRootElement()->GetElementName() == rootName;
}
