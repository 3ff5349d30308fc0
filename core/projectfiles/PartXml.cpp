// The part element of the project document: PART::SaveXml / PART::LoadXml, the freeze-entry list,
// the inside-transition entries and the part's automation holder.
//
// Design notes:
// - The writer leaves out every value that equals its reader's default; lists (takes, versions,
//   attached parts, effects, inside transitions) are written only when they hold something, and
//   "channels" always. The reader takes the defaults of the element format, which for a few values
//   differ from a new part's (a missing "g" gives the null GUID).
// - Readers never change the element they read: a missing child is read as an empty one.
// - Nested parts (takes, versions, attached parts, the part before rasterization) are full part
//   elements read recursively. A damaged or hostile document can nest them without end, and a part
//   in memory can list itself among its own takes: both directions stop at kMaxPartNesting levels
//   (deeper levels are dropped), and the writer skips a part that already stands on the path being
//   written.
// - Effects and inside transitions are made through the scene's effect factory
//   (AE::CreateEffectFromXml); without a scene, or for an element the factory does not know, the
//   entry is skipped and the rest of the part loads.
// - The raw-audio stretch ratio is taken only when it is finite and at most kMaxStretchRatio: the
//   length rules multiply the sample count by it, and an unbounded ratio would overflow them.
//
// Threads: main (window) thread; the parts are held still.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ElementValues.h"
#include "dispatch/ProjectLookup.h"
#include "imagefx/BRUSH.h"
#include "instruments/MODPLAYERDATA.h"
#include "midi/MIDIDATA.h"
#include "model/AE.h"
#include "model/AUDIODATA.h"
#include "model/CHANNEL.h"
#include "model/EFFX.h"
#include "model/ModelXml.h"
#include "model/PART.h"
#include "model/VIDEODATA.h"
#include "ranges/SharedRandom.h"
#include "transitions/TRANSITION.h"
#include "updater/PartTransform.h"
#include "xml3/XML.h"

namespace {

namespace ev = element_values;
using XML3::XMLElement;

// Nested part levels (takes of takes, versions of versions ...) read or written below one part.
constexpr int kMaxPartNesting = 64;
// The largest stretch ratio taken from a document.
constexpr double kMaxStretchRatio = 1000.0;

// The nesting level of the part being read or written on this thread.
thread_local int partNesting = 0;

// The parts being written on this thread, outermost first.
thread_local std::vector<const PART*> partsBeingWritten;

class NestingScope {
 public:
  NestingScope() { ++partNesting; }
  ~NestingScope() { --partNesting; }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;
};

// Whether a part nested one level below the current one may be read or written.
bool MayNest() { return partNesting < kMaxPartNesting; }

bool IsBeingWritten(const PART* part) {
  for (const PART* p : partsBeingWritten)
    if (p == part) return true;
  return false;
}

bool NotNear(float value, float reference) { return std::fabs(value - reference) >= 0.001f; }

// The child `name`, made when the element has none.
XMLElement& Child(XMLElement& element, const char* name) { return *element.FindElement(name, true); }

// Writes `part` into a new child `name` of `list` unless it stands on the path being written or
// lies too deep. Returns the new child, or null when nothing was written.
XMLElement* WriteNestedPart(PART& part, XMLElement& list, const char* name) {
  if (!MayNest() || IsBeingWritten(&part)) return nullptr;
  XMLElement* child = list.AddElement(name);
  NestingScope scope;
  part.SaveXml(*child);
  return child;
}

// A new part read from `element` with itself as owner; null when nesting is too deep.
std::shared_ptr<PART> ReadNestedPart(AE* project, const std::wstring& folder, XMLElement& element) {
  if (!MayNest()) return nullptr;
  auto part = std::make_shared<PART>();
  NestingScope scope;
  part->LoadXml(part, project, folder, element);
  return part;
}

double ReadDouble(const XMLElement& element, const char* name, double def) {
  const auto variable = element.GetVariable(name);
  if (!variable) return def;
  const char* text = variable->GetValue().c_str();
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  return end == text ? def : value;
}

}  // namespace

// ---- Freeze entries --------------------------------------------------------------------------

void PartFreezeList::SaveXml(XMLElement& element) const {
  for (const FreezeEntry& entry : entries) {
    XMLElement* fp = element.AddElement("fp");
    ev::WriteU64(*fp, "pp", entry.pp);
    ev::WriteU64(*fp, "le", entry.le);
    ev::WriteU64(*fp, "ri", entry.ri);
  }
}

void PartFreezeList::LoadXml(XMLElement& element) {
  entries.clear();
  for (const auto& child : element.GetChildren()) {
    if (!child) continue;
    FreezeEntry entry;
    entry.pp = ev::ReadU64(*child, "pp", 0);
    entry.le = ev::ReadU64(*child, "le", 0);
    entry.ri = ev::ReadU64(*child, "ri", 0);
    entries.push_back(std::move(entry));
  }
}

std::shared_ptr<FREEZEPOSITIONS> MakeFreezePositions(const std::vector<FreezeEntry>& entries) {
  auto holder = std::make_shared<FREEZEPOSITIONS>();
  holder->entries = entries;
  return holder;
}

// ---- Inside transitions ----------------------------------------------------------------------

void AnimationTransition::Save(XMLElement& element) const {
  if (transition) transition->SaveXml(element);
  ev::WriteFloat(element, "anim_trs_from", start);
  ev::WriteFloat(element, "anim_trs_to", end);
  ev::WriteFloat(element, "anim_trs_level", intensity);
  ev::WriteFloat(element, "anim_trs_stick", stick);
  ev::WriteInt(element, "anim_trs_dir", side);
}

bool AnimationTransition::Load(XMLElement& element, AE* project) {
  if (!project) return false;
  auto made = std::dynamic_pointer_cast<TRANSITION>(project->CreateEffectFromXml(element));
  if (!made) return false;
  made->LoadXml(element);
  transition = std::move(made);
  start = ev::ReadFloat(element, "anim_trs_from", 0.0f);
  end = ev::ReadFloat(element, "anim_trs_to", 1.0f);
  intensity = ev::ReadFloat(element, "anim_trs_level", 1.0f);
  stick = ev::ReadFloat(element, "anim_trs_stick", 0.0f);
  side = ev::ReadInt(element, "anim_trs_dir", 2);
  return true;
}

// ---- Automation holder -----------------------------------------------------------------------

void PART::EnsureAutomationHolder(const std::shared_ptr<PART>& self) {
  if (!vis) vis = std::make_shared<EFFX>();
  vis->ownerPart = self;
}

// ---- The part element --------------------------------------------------------------------------

void PART::SaveXml(XMLElement& element) {
  partsBeingWritten.push_back(this);

  if (fades.fin != 0 || fades.fout != 0) PartFadeSaveXml(fades, element);
  if (fadeoff != 1) ev::WriteInt(element, "fadeoff", fadeoff);
  if (take != 0) ev::WriteU64(element, "take", take);
  if (!notes.empty()) ev::WriteText(element, "notes", notes);
  if (volume < 1.0f) ev::WriteFloat(element, "volume", volume);
  if (locked != 0) ev::WriteInt(element, "locked", static_cast<int32_t>(locked));
  if (muted) ev::WriteInt(element, "muted", 1);
  if (visual != 0) ev::WriteInt(element, "visual", visual);
  if (subname != 0) ev::WriteInt(element, "subname", subname);
  if (obm != 0) ev::WriteInt(element, "obm", obm);
  if (oom > 0.0f) ev::WriteFloat(element, "oom", oom);
  if (acf != 0) ev::WriteInt(element, "acf", acf);
  if (NotNear(agvz, 1.0f)) ev::WriteFloat(element, "agvz", agvz);
  if (FreezePositions) FreezePositions->SaveXml(*element.AddElement("FreezePositions"));
  if (iae) ev::WriteInt(element, "iae", 1);
  // The part's output pan is a point path; an empty path is the neutral pan.
  if (!outpan.empty()) PointPathSaveXml(outpan, *element.AddElement("outpan"));
  if (NotNear(ov_x, 0.0f) || NotNear(ov_y, 0.0f) || NotNear(ov_w, 1.0f) || NotNear(ov_h, 1.0f)) {
    ev::WriteFloat(element, "ov_x", ov_x);
    ev::WriteFloat(element, "ov_y", ov_y);
    ev::WriteFloat(element, "ov_w", ov_w);
    ev::WriteFloat(element, "ov_h", ov_h);
  }
  if (attachedheight > 10.0f) ev::WriteFloat(element, "attachedheight", attachedheight);
  XMLElement* attachedList = nullptr;
  for (const auto& attached : attachedparts) {
    if (!attached) continue;
    if (!attachedList) attachedList = element.AddElement("attachedparts");
    WriteNestedPart(*attached, *attachedList, "ap");
  }
  if (before_raster) WriteNestedPart(*before_raster, *element.AddElement("before_raster"), "ap");
  // Brushes in the brush element form the track element uses too.
  if (fgcol.IsVisible()) BrushSaveXml(fgcol, *element.AddElement("fgcol"));
  if (fgcol2.IsVisible()) BrushSaveXml(fgcol2, *element.AddElement("fgcol2"));
  ev::WriteU64(element, "pos", pos);
  if (ctnl != 0) ev::WriteInt(element, "ctnl", ctnl);
  if (GetRawGuidoData()) ev::WriteU64(element, "rawguidolen", contentLength);
  ev::WriteText(element, "n", name);
  if (!bc.empty()) ev::WriteText(element, "bc", bc);
  ev::WriteGuid(element, "g", g);
  if (!ev::IsNullGuid(ghost)) ev::WriteGuid(element, "ghost", ghost);
  if (!milk.empty()) element.FindVariable("milk", true)->SetBinaryValue(milk.data(), milk.size());
  if (vis) vis->SaveAutomationXml(*element.AddElement("vis"));
  if (!TransitionsInside.empty()) {
    XMLElement& list = Child(element, "TransitionsInside");
    for (const AnimationTransition& entry : TransitionsInside) entry.Save(*list.AddElement("trs"));
  }
  if (!takes.empty()) {
    XMLElement& list = Child(element, "takes");
    for (const auto& t : takes)
      if (t) WriteNestedPart(*t, list, "p");
  }
  if (parttransformdata.has_value()) {
    XMLElement transform;
    transform.SetElementName("parttransformdata");
    if (SavePartTransform(parttransformdata, transform)) element.InsertElement(SIZE_MAX, transform);
  }
  if (version > 0) {
    ev::WriteInt(element, "version", version);
    ev::WriteText(element, "versionname", versionname);
  }
  if (!versions.empty()) {
    XMLElement& list = Child(element, "versions");
    for (const auto& record : versions) {
      if (!record) continue;
      if (!record->part) {
        list.AddElement("p");
        continue;
      }
      if (XMLElement* p = WriteNestedPart(*record->part, list, "p"))
        ev::WriteInt(*p, "pv_Invisible", record->pv_Invisible != 0 ? 1 : 0);
    }
  }
  if (!effects.empty()) {
    XMLElement& list = Child(element, "effects");
    for (const auto& effect : effects)
      if (effect) effect->SaveXml(*list.AddElement("e"));
  }
  XMLElement& channelList = Child(element, "channels");
  if (ev::IsNullGuid(ghost)) {
    // A tracker-module part plays from its module: its further channels carry nothing to store.
    const size_t count = GetModPlayerData() && !channels.empty() ? 1 : channels.size();
    for (size_t i = 0; i < count; ++i)
      if (channels[i]) channels[i]->SaveXml(*channelList.AddElement("m"), this);
  }
  if (!channels.empty() && channels.front() && channels.front()->audio &&
      channels.front()->audio->stretcher) {
    element.FindVariable("stretch", true)
        ->SetFormattedValue("%f", channels.front()->audio->stretcher->getTimeRatio());
  }
  if (const auto file = GetFileVideoData(); file && file->audioOnly != 0) ev::WriteInt(element, "only_audio", 1);

  partsBeingWritten.pop_back();
}

void PART::LoadXml(const std::shared_ptr<PART>& self, AE* project, std::wstring projectFolder,
                   XMLElement& element) {
  // 1. The owner scene.
  ownerScene = FindProjectSharedPtr(project);

  // 2. Plain settings.
  subname = ev::ReadInt(element, "subname", 0);
  obm = ev::ReadInt(element, "obm", 0);
  oom = ev::ReadFloat(element, "oom", 0.0f);
  acf = ev::ReadInt(element, "acf", 0);
  ctnl = ev::ReadInt(element, "ctnl", 0);
  iae = ev::ReadInt(element, "iae", 0) != 0;
  agvz = ev::ReadFloat(element, "agvz", 1.0f);
  if (!(agvz > 0.01f)) agvz = 1.0f;
  fadeoff = ev::ReadInt(element, "fadeoff", 1);
  ov_x = ev::ReadFloat(element, "ov_x", 0.0f);
  ov_y = ev::ReadFloat(element, "ov_y", 0.0f);
  ov_w = ev::ReadFloat(element, "ov_w", 1.0f);
  ov_h = ev::ReadFloat(element, "ov_h", 1.0f);
  notes = ev::ReadText(element, "notes", notes);
  volume = ev::ReadFloat(element, "volume", 1.0f);
  take = ev::ReadU64(element, "take", 0);

  // 3. Output pan: a missing child is the neutral (empty) path.
  PointPathLoadXml(outpan, *ev::ChildOrEmpty(element, "outpan"));

  // 4. The opaque byte block, only when present.
  if (const auto variable = element.GetVariable("milk")) {
    const std::vector<unsigned char> bytes = Base64Decode(*variable);
    milk.assign(bytes.begin(), bytes.end());
  }

  // 5. Takes, only with a project.
  if (project) {
    takes.clear();
    for (const auto& child : ev::ChildrenOf(element, "takes")) {
      if (!child) continue;
      if (auto t = ReadNestedPart(project, projectFolder, *child)) takes.push_back(std::move(t));
    }
  }

  // 6. Transform record.
  if (const auto transform = element.FindElement("parttransformdata"))
    LoadPartTransform(parttransformdata, *transform);

  // 7. Transitions inside the part.
  TransitionsInside.clear();
  for (const auto& child : ev::ChildrenOf(element, "TransitionsInside")) {
    if (!child) continue;
    AnimationTransition entry;
    if (!entry.Load(*child, project)) continue;
    entry.transition->ownerPart = self;
    entry.transition->insidePart = 1;
    const auto transition = entry.transition;
    TransitionsInside.push_back(std::move(entry));
    transition->BuildParameterList();
  }

  // 8. Freeze entries; an empty list leaves no holder.
  if (const auto freeze = element.FindElement("FreezePositions")) {
    if (!FreezePositions) FreezePositions = MakeFreezePositions({});
    FreezePositions->LoadXml(*freeze);
    if (FreezePositions->entries.empty() && FreezePositions->positions.empty()) FreezePositions.reset();
  }

  // 9. Fades.
  PartFadeLoadXml(fades, element);

  // 10. - 12. Flags, position, name, identities.
  locked = static_cast<uint32_t>(ev::ReadInt(element, "locked", 0));
  muted = ev::ReadInt(element, "muted", 0) != 0;
  pos = ev::ReadU64(element, "pos", 0);
  // An empty name, like a missing one, leaves the name the part has.
  if (std::wstring text = ev::ReadText(element, "n"); !text.empty()) name = std::move(text);
  g = ev::ReadGuid(element, "g", GUID{});
  ghost = ev::ReadGuid(element, "ghost", GUID{});
  bc = ev::ReadText(element, "bc", bc);
  visual = ev::ReadInt(element, "visual", 0);

  // 13. Brushes: a missing child gives the brush's defaults.
  BrushLoadXml(fgcol, *ev::ChildOrEmpty(element, "fgcol"));
  BrushLoadXml(fgcol2, *ev::ChildOrEmpty(element, "fgcol2"));

  // 14. Effects, made by the scene's factory; a child it does not know is skipped.
  effects.clear();
  if (project) {
    for (const auto& child : ev::ChildrenOf(element, "effects")) {
      if (!child) continue;
      const auto effect = project->CreateEffectFromXml(*child);
      if (!effect) continue;
      effect->LoadXml(*child);
      if (ev::ReadInt(*child, "rol", 0) == 1)
        effect->Randomize(SharedRandomEngine(), std::uniform_real_distribution<double>(), 0);
      AddEffect(self, effect);
    }
  }

  // 15. Payload channels. Kinds that look up their part's channel list read a second time once
  // the channel stands in it.
  channels.clear();
  for (const auto& child : ev::ChildrenOf(element, "channels")) {
    if (!child) continue;
    auto channel = std::make_shared<CHANNEL>(self);
    channel->LoadXml(self, project, projectFolder, *child);
    channels.push_back(channel);
    if (channel->plot || channel->animation || channel->modp)
      channel->LoadXml(self, project, projectFolder, *child);
  }

  // 16. Time stretch of the first channel's audio.
  {
    const double ratio = ReadDouble(element, "stretch", 1.0);
    if (std::isfinite(ratio) && ratio > 0.0 && ratio <= kMaxStretchRatio &&
        std::fabs(static_cast<float>(ratio) - 1.0f) >= 0.001f && !channels.empty() && channels.front() &&
        channels.front()->audio) {
      const uint32_t rate = project ? project->GetSampleRate() : 48000;
      channels.front()->audio->stretcher = std::make_shared<AudioStretchSettings>(rate, channels.size(), ratio);
    }
  }

  // 17. Audio-only opening of a file video payload.
  if (const auto file = GetFileVideoData()) file->audioOnly = ev::ReadInt(element, "only_audio", 0) != 0 ? 1 : 0;

  // 18. Length from the payload now in place.
  cachedLength = kUnsetLength;
  cachedTransitionHalfLength = kUnsetLength;
  RecalcLength(project);

  // 19. Automation holder.
  EnsureAutomationHolder(self);
  vis->LoadAutomationXml(*ev::ChildOrEmpty(element, "vis"));

  // 20. - 21.
  if (GetRawGuidoData()) contentLength = ev::ReadU64(element, "rawguidolen", project ? project->GetSampleRate() : 48000);
  attachedheight = ev::ReadFloat(element, "attachedheight", 0.0f);

  // 22. Attached parts are at least 10 high.
  attachedparts.clear();
  for (const auto& child : ev::ChildrenOf(element, "attachedparts")) {
    if (!child) continue;
    auto attached = ReadNestedPart(project, projectFolder, *child);
    if (!attached) continue;
    if (!(attached->attachedheight >= 10.0f)) attached->attachedheight = 10.0f;
    attachedparts.push_back(std::move(attached));
  }

  // 23. The part before rasterization: the last child wins.
  for (const auto& child : ev::ChildrenOf(element, "before_raster")) {
    if (!child) continue;
    if (auto raster = ReadNestedPart(project, projectFolder, *child)) before_raster = std::move(raster);
  }

  // 24. - 25. Versions.
  version = ev::ReadInt(element, "version", 0);
  versionname = ev::ReadText(element, "versionname", versionname);
  versions.clear();
  for (const auto& child : ev::ChildrenOf(element, "versions")) {
    if (!child) continue;
    auto versionPart = ReadNestedPart(project, projectFolder, *child);
    if (!versionPart) continue;
    auto record = std::make_shared<PARTVERSION>();
    record->part = std::move(versionPart);
    record->pv_Invisible = ev::ReadInt(*child, "pv_Invisible", 0) != 0 ? 1 : 0;
    versions.push_back(std::move(record));
  }
}
