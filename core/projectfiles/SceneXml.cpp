// The scene element (`ae` in the project document, "e" for a saved state): AE::SaveXml and
// AE::LoadXml.
//
// Design notes:
// - The writer adds attributes in the element's documented order; `audm` is added after the
//   `tracks` child, so it is the last attribute. Children follow in their fixed order.
// - The reader reads attributes in its own order (the mode first, so that AE::SetMode lays down
//   the mode's defaults before the layout values override them), then the sub-trees, then the
//   passes that only the scene can run because they cross track boundaries: speed tracks, track
//   cross links, owner links, shared effects, groups. A missing child reads as an empty one that
//   is not inserted.
// - Repairs on reading: the video pane size is reset for another screen size, the bay zoom and
//   column count are brought back into range, the tools width is always 32, the scene mode and the
//   playback speed are kept in their ranges, and a track cross link (`mat`, `subt`) that would make
//   tracks hold each other in a circle is left empty, and so is a speed-track entry that would
//   (tracks hold these links strongly, so such a circle would never be released).
// - Times of saved states are stored as FILETIME values of the local SYSTEMTIME, without time-zone
//   conversion, so they come back to the millisecond.
//
// Threads: main thread. The link list's lock is held shared while `links` is written; links are
// read through AE::ModifyLinks.
#include <windows.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "AuxBusXml.h"
#include "ElementValues.h"
#include "TrackRecords.h"
#include "engine/AUX.h"
#include "mixer/MixerConsoleXml.h"
#include "model/AE.h"
#include "model/CHANNEL.h"
#include "model/EFFX.h"
#include "model/LINK.h"
#include "model/MARKER.h"
#include "model/ModelXml.h"
#include "model/PART.h"
#include "model/TIMELINE.h"
#include "model/TRACK.h"
#include "remote/StreamServerXml.h"
#include "shell/W.h"

using namespace element_values;
using XML3::XMLElement;

namespace {

// The names of the two master strips' children: "m" followed by the strip's index.
constexpr const char* kMasterStripNames[2] = {"m0", "m1"};

struct ScreenSize {
  int32_t width;
  int32_t height;
};

ScreenSize PrimaryScreenSize() {
  return ScreenSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

bool NotNear(float value, float reference) { return std::fabs(value - reference) >= 0.001f; }

// The float truncated toward zero, held inside the int range; 0 for NaN.
int32_t TruncatedInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The width saved as `panelright`: that of the laid-out rectangle, or, while the editing window
// has laid out none since the scene was read, the width the scene asks for.
float PanelWidth(const AE& scene) {
  const D2D1_RECT_F& r = scene.panelRect;
  if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return scene.panelRequest.right;
  return r.right - r.left;
}

uint64_t FileTimeValue(const SYSTEMTIME& time) {
  FILETIME fileTime{};
  if (!SystemTimeToFileTime(&time, &fileTime)) return 0;
  return (static_cast<uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
}

SYSTEMTIME SystemTimeOf(uint64_t value) {
  FILETIME fileTime{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
  SYSTEMTIME time{};
  if (!FileTimeToSystemTime(&fileTime, &time)) return SYSTEMTIME{};
  return time;
}

// The text of a group: each part's GUID followed by one blank.
std::string GroupText(const std::vector<std::shared_ptr<PART>>& group) {
  std::string text;
  for (const auto& part : group) {
    if (!part) continue;
    text += GuidToXmlText(part->g);
    text += ' ';
  }
  return text;
}

std::vector<std::string> SplitAtWhiteSpace(const std::string& text) {
  std::vector<std::string> tokens;
  std::string token;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  return tokens;
}

// The scene track that a cross link of another track holds (the link's target), or null.
TRACK* SceneTrackHeldBy(const std::vector<std::shared_ptr<TRACK>>& tracks,
                        const std::shared_ptr<void>& link) {
  if (!link) return nullptr;
  for (const auto& track : tracks) {
    if (track && static_cast<void*>(track.get()) == link.get()) return track.get();
  }
  return nullptr;
}

// True when `track` holding `target` through `member` would close a circle of such links.
bool WouldCloseCircle(const std::vector<std::shared_ptr<TRACK>>& tracks, const TRACK* track,
                      const std::shared_ptr<TRACK>& target, std::shared_ptr<void> TRACK::*member) {
  const TRACK* step = target.get();
  for (size_t hops = 0; step && hops <= tracks.size(); ++hops) {
    if (step == track) return true;
    step = SceneTrackHeldBy(tracks, step->*member);
  }
  return false;
}

// Sets `member` (mat or subt) of every track whose GUID is `g` to the track whose GUID is
// `targetGuid` (empty when there is none, or when the link would close a circle).
void SetCrossLinks(AE& scene, const GUID& g, const GUID& targetGuid,
                   std::shared_ptr<void> TRACK::*member) {
  const auto target = scene.FindTrack(targetGuid);
  for (const auto& track : scene.tracks) {
    if (!track || !SameGuid(track->g, g)) continue;
    std::shared_ptr<void>& link = (*track).*member;
    if (target && !WouldCloseCircle(scene.tracks, track.get(), target, member)) {
      link = target;
    } else {
      link.reset();
    }
  }
}

// True when `from` is `to` or reaches it through the speed-track lists of the tracks it lists.
bool SpeedTracksReach(const TRACK& from, const TRACK& to) {
  std::vector<const TRACK*> pending{&from};
  std::vector<const TRACK*> seen;
  while (!pending.empty()) {
    const TRACK* step = pending.back();
    pending.pop_back();
    if (step == &to) return true;
    if (std::find(seen.begin(), seen.end(), step) != seen.end()) continue;
    seen.push_back(step);
    const auto info = std::any_cast<std::shared_ptr<SPEEDTRACKINFO>>(&step->speedTrack);
    if (!info || !*info) continue;
    for (const auto& listed : (*info)->tracks) {
      if (listed) pending.push_back(listed.get());
    }
  }
  return false;
}

// Effects with the same non-zero shared-audio id in the chains of later tracks become the earlier
// track's effect object.
void UnifySharedEffects(std::vector<std::shared_ptr<TRACK>>& tracks) {
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (!tracks[i]) continue;
    for (const auto& effect : tracks[i]->effects) {
      if (!effect || effect->sharedAudio == 0) continue;
      for (size_t j = i + 1; j < tracks.size(); ++j) {
        if (!tracks[j]) continue;
        for (auto& other : tracks[j]->effects) {
          if (other && other != effect && other->sharedAudio == effect->sharedAudio) other = effect;
        }
      }
    }
  }
}

}  // namespace

void AE::SaveXml(XML3::XMLElement& element) {
  const ScreenSize screen = PrimaryScreenSize();
  WriteInt(element, "vps", TruncatedInt(vps));
  WriteInt(element, "mode", mode);
  WriteInt(element, "prefersimplevideo", prefersimplevideo ? 1 : 0);
  if (dbfs != 0) WriteInt(element, "dbfs", dbfs);
  if (stickyselection) WriteInt(element, "stickyselection", 1);
  if (NotNear(playingmodifier, 1.0f)) WriteFloat(element, "playingmodifier", playingmodifier);
  WriteInt(element, "lastvs_w", screen.width);
  WriteInt(element, "lastvs_h", screen.height);
  if (hdr_if > 0) WriteInt(element, "hdr_if", hdr_if);
  if (!bayShown) WriteInt(element, "hidebay", 1);
  if (BayHeightIfTracksMoreLeft >= 0.3f) {
    WriteFloat(element, "BayHeightIfTracksMoreLeft", BayHeightIfTracksMoreLeft);
  }
  WriteInt(element, "subbay", subbay ? 1 : 0);
  WriteInt(element, "markers", markersDisplay);
  WriteI64(element, "varw", videoAspect.numerator);
  WriteI64(element, "varh", videoAspect.denominator);
  WriteInt(element, "vfps", vfps);
  WriteInt(element, "trm", trm);
  WriteText(element, "name", name);
  WriteUInt(element, "partmode", partmode ? 1u : 0u);
  if (!notes.empty()) WriteText(element, "notes", notes);
  WriteFloat(element, "sbh", sbh);
  WriteFloat(element, "bayright", bayright);
  WriteFloat(element, "toolswidth", toolswidth);
  WriteFloat(element, "trsheight", trsheight);
  WriteFloat(element, "qmh", qmh);
  WriteInt(element, "sqm", sqm);
  WriteInt(element, "apsapm", apsapm);
  WriteFloat(element, "panelright", PanelWidth(*this));
  if (sevb != 0) WriteInt(element, "sevb", sevb);
  if (shvv != 0) WriteInt(element, "shvv", shvv);
  WriteInt(element, "cve", cve);
  WriteFloat(element, "law", law);
  WriteFloat(element, "raw", raw);
  WriteInt(element, "lastbaytype", lastbaytype);
  WriteInt(element, "baycolumns", baycolumns);
  WriteFloat(element, "bayvz", bayvz);
  if (vprimbld > 0) WriteInt(element, "vprimbld", vprimbld);
  WriteInt(element, "lstm", lstm);

  XMLElement* views = element.AddElement("timelines");
  for (const auto& view : timelines) {
    if (view) view->SaveXml(*views->AddElement("timeline"));
  }
  SampleRangeSaveXml(selection, *element.AddElement("selection"));
  // A NaN alpha counts as a colour.
  if (!(vbgc.a == 0.0f)) XML3::WriteColorToXml(vbgc, *element.AddElement("vbgc"));

  // The tracks are written into a detached container first, so that a track writer that throws
  // leaves no half-written `tracks` child behind.
  {
    XMLElement container;
    container.SetElementName("e");
    for (const auto& track : tracks) {
      if (!track) continue;
      track->SaveXml(*container.AddElement("e"));
    }
    container.SetElementName("tracks");
    element.InsertSharedCopy(SIZE_MAX, container);
  }
  if (audm != 0) WriteInt(element, "audm", audm);

  XMLElement* buses = element.AddElement("aux");
  for (const auto& bus : aux) {
    if (bus) bus->SaveXml(*buses->AddElement("a"));
  }
  XMLElement* servers = element.AddElement("streamingservers");
  for (const STREAMSERVER& server : streamingservers) {
    StreamServerSaveXml(server, *servers->AddElement("s"));
  }
  XMLElement* consoles = element.AddElement("mixers3");
  for (const auto& console : mixers3) {
    if (console) MixerConsoleSaveXml(*console, *consoles->AddElement("m"));
  }
  XMLElement* master = element.AddElement("mastermixer");
  for (size_t i = 0; i < masterStrips.size(); ++i) {
    masterStrips[i].SaveXml(*master->AddElement(kMasterStripNames[i]));
  }
  XMLElement* groupList = element.AddElement("groups");
  for (const auto& group : groups) {
    groupList->AddElement("e")->AddContent(GroupText(group).c_str(), -1);
  }
  XMLElement* markerList = element.AddElement("markers");
  for (const auto& marker : markers) {
    if (marker && !marker->unsaved) marker->SaveXml(*markerList->AddElement("m"));
  }
  XMLElement* linkList = element.AddElement("links");
  ReadLinks([linkList](const std::vector<LINK>& list) {
    for (const LINK& link : list) {
      if (!link.unsaved) link.SaveXml(*linkList->AddElement("l"));
    }
  });
  if (!states.empty()) {
    XMLElement* stateList = element.AddElement("states");
    for (const auto& state : states) {
      if (!state) continue;
      const auto copy = stateList->InsertElement(SIZE_MAX, state->state);
      WriteText(*copy, "state_name", state->state_name);
      WriteU64(*copy, "state_when", FileTimeValue(state->state_when));
    }
  }
  if (director) DirectorOptionsSaveXml(*director, *element.AddElement("directoroptions"));
}

void AE::LoadXml(AE* owner, std::wstring projectFolder, XML3::XMLElement& element) {
  // The scene handed to the readers of the sub-trees; callers pass this scene.
  AE* const scene = owner ? owner : this;

  // 1. The mode and the attributes read before the views.
  const int32_t modeRead = ReadInt(element, "mode", 0);
  prefersimplevideo = ReadInt(element, "prefersimplevideo", 0) != 0;
  SetMode(modeRead);
  dbfs = ReadInt(element, "dbfs", 0);
  stickyselection = ReadInt(element, "stickyselection", 0) != 0;
  trm = ReadInt(element, "trm", 2);
  const float speed = ReadFloat(element, "playingmodifier", 1.0f);
  if (NotNear(speed, 1.0f)) SetPlayingModifier(speed, 0, ~0ull);
  notes = ReadText(element, "notes");
  vps = static_cast<float>(ReadInt(element, "vps", 400));
  {
    const ScreenSize screen = PrimaryScreenSize();
    bool sameScreen = false;
    if (ReadInt(element, "lastvs_w", screen.width) == screen.width) {
      sameScreen = ReadInt(element, "lastvs_h", screen.height) == screen.height;
    }
    if (!sameScreen) vps = static_cast<float>(std::min(screen.height / 2, 400));
  }
  hdr_if = ReadInt(element, "hdr_if", 0);
  if (ReadInt(element, "hidebay", 0) == 1) bayShown = false;
  BayHeightIfTracksMoreLeft = ReadFloat(element, "BayHeightIfTracksMoreLeft", 0.0f);
  subbay = ReadInt(element, "subbay", 0) != 0;
  markersDisplay = ReadInt(element, "markers", 0);
  videoAspect.numerator = ReadI64(element, "varw", 16);
  videoAspect.denominator = ReadI64(element, "varh", 9);
  vfps = ReadInt(element, "vfps", 30);
  name = ReadText(element, "name");
  partmode = ReadInt(element, "partmode", 1) != 0;

  // 2. Timeline views, replacing the list.
  timelines.clear();
  for (const auto& child : ChildOrEmpty(element, "timelines")->GetChildren()) {
    if (!child) continue;
    auto view = std::make_shared<TIMELINE>(this);
    view->LoadXml(scene, *child);
    timelines.push_back(std::move(view));
  }

  // 3. The selection.
  SampleRangeLoadXml(selection, *ChildOrEmpty(element, "selection"));

  // 4. The layout values.
  sbh = ReadFloat(element, "sbh", 0.0f);
  bayright = ReadFloat(element, "bayright", 0.0f);
  toolswidth = 32.0f;
  trsheight = ReadFloat(element, "trsheight", 50.0f);
  qmh = ReadFloat(element, "qmh", 0.0f);
  sqm = ReadInt(element, "sqm", 0);
  apsapm = ReadInt(element, "apsapm", 0);
  panelRequest = D2D1_RECT_F{panelRect.left, panelRect.top, ReadFloat(element, "panelright", 250.0f),
                             panelRect.bottom};
  panelRect = D2D1_RECT_F{0, 0, 0, 0};
  sevb = ReadInt(element, "sevb", 0);
  shvv = ReadInt(element, "shvv", 0);
  cve = ReadInt(element, "cve", 1);
  law = ReadFloat(element, "law", 100.0f);
  raw = ReadFloat(element, "raw", 150.0f);
  lastbaytype = ReadInt(element, "lastbaytype", 0);
  baycolumns = ReadInt(element, "baycolumns", 2);
  if (baycolumns < 1) baycolumns = 2;
  bayvz = ReadFloat(element, "bayvz", 1.0f);
  // Written as an "inside" test so that NaN is repaired too.
  if (!(bayvz >= 0.1f && bayvz < 50.0f)) bayvz = 1.0f;
  vprimbld = ReadInt(element, "vprimbld", 0);
  lstm = ReadInt(element, "lstm", 1);
  {
    const auto colour = ChildOrEmpty(element, "vbgc");
    vbgc = Has(*colour, "r") ? D2D1_COLOR_F{ReadFloat(*colour, "r", 0), ReadFloat(*colour, "g", 0),
                                            ReadFloat(*colour, "b", 0), ReadFloat(*colour, "a", 0)}
                             : D2D1_COLOR_F{0, 0, 0, 0};
  }

  // 5. Markers, then put in marker order.
  for (const auto& child : ChildOrEmpty(element, "markers")->GetChildren()) {
    if (!child) continue;
    auto marker = MakeMarker();
    marker->LoadXml(scene, *child);
    markers.push_back(std::move(marker));
  }
  SortMarkers(markers);

  // 6.
  audm = ReadInt(element, "audm", 0);

  // 7. Aux buses: every child of "aux", whatever its name.
  for (const auto& child : ChildOrEmpty(element, "aux")->GetChildren()) {
    if (!child) continue;
    aux.push_back(ReadAuxBus(scene, *child));
  }

  // 8. Streaming servers.
  for (const auto& child : ChildOrEmpty(element, "streamingservers")->GetChildren()) {
    if (!child) continue;
    STREAMSERVER server;
    StreamServerLoadXml(server, scene, *child);
    streamingservers.push_back(server);
  }

  // 9. Master strips; a missing child resets its strip.
  {
    const auto master = ChildOrEmpty(element, "mastermixer");
    for (size_t i = 0; i < masterStrips.size(); ++i) {
      masterStrips[i].LoadXml(scene, *ChildOrEmpty(*master, kMasterStripNames[i]));
    }
  }

  // 10. Tracks.
  const auto trackList = ChildOrEmpty(element, "tracks");
  tempoTrack.reset();
  for (const auto& child : trackList->GetChildren()) {
    if (!child) continue;
    auto track = std::make_shared<TRACK>();
    track->LoadXml(track, scene, projectFolder, *child);
    tracks.push_back(track);
    if (track->tempoTrack != 0) tempoTrack = track;
  }

  // 11. Speed tracks: each track element that lists them gives the first track with its GUID a
  // new list, without entries that would make speed-track lists hold each other in a circle.
  for (const auto& child : trackList->GetChildren()) {
    if (!child || !child->FindElement("speedtracks")) continue;
    const auto track = FindTrack(ReadGuid(*child, "g"));
    if (!track) continue;
    auto info = std::make_shared<SPEEDTRACKINFO>();
    info->LoadXml(scene, *child);
    std::erase_if(info->tracks, [&track](const std::shared_ptr<TRACK>& listed) {
      return !listed || SpeedTracksReach(*listed, *track);
    });
    track->speedTrack = std::move(info);
  }

  // 12. Track cross links: the master track of an automation track, the target of a lyric track.
  for (const auto& child : trackList->GetChildren()) {
    if (!child) continue;
    const GUID g = ReadGuid(*child, "g");
    const GUID mat = ReadGuid(*child, "mat");
    const GUID subt = ReadGuid(*child, "subt");
    if (!IsNullGuid(mat)) SetCrossLinks(*this, g, mat, &TRACK::mat);
    if (!IsNullGuid(subt)) SetCrossLinks(*this, g, subt, &TRACK::subt);
  }

  // 13. Owner links of parts and payload records.
  for (const auto& track : tracks) {
    if (!track) continue;
    for (const auto& part : track->parts) {
      if (!part) continue;
      part->SetTrack(track);
      for (const auto& channel : part->channels) {
        if (channel) channel->owner = part;
      }
    }
  }

  // 14. Shared effects.
  UnifySharedEffects(tracks);

  // 15. Groups of parts; a group that finds no part is dropped.
  for (const auto& child : ChildOrEmpty(element, "groups")->GetChildren()) {
    if (!child) continue;
    std::vector<std::shared_ptr<PART>> group;
    for (const std::string& token : SplitAtWhiteSpace(child->GetContent())) {
      if (auto part = FindPartByGuid(GuidFromXmlText(token))) group.push_back(std::move(part));
    }
    if (!group.empty()) groups.push_back(std::move(group));
  }

  // 16. Bays, into the bay list of the application object that holds the scene (else the main
  // one, made when there is none), so a second window's project keeps its own bays.
  if (const auto bayList = element.FindElement("bays")) {
    std::shared_ptr<W> mainObject;
    W* application = this->owner;
    if (!application) {
      mainObject = W::GetMain(true);
      application = mainObject.get();
    }
    if (application && !application->bays) {
      application->bays = std::make_shared<std::vector<std::shared_ptr<BAY>>>();
    }
    for (const auto& child : bayList->GetChildren()) {
      if (!child || !application) continue;
      auto bay = std::make_shared<BAY>();
      for (const auto& partElement : child->GetChildren()) {
        if (!partElement) continue;
        auto part = std::make_shared<PART>();
        part->LoadXml(part, scene, projectFolder, *partElement);
        bay->parts.push_back(std::move(part));
      }
      application->bays->push_back(std::move(bay));
    }
  }

  // 17. Mixer consoles.
  LoadMixerConsoles(mixers3, *ChildOrEmpty(element, "mixers3"));

  // 18. Routing devices of the application object that holds the scene.
  {
    std::shared_ptr<W> mainObject;
    W* application = this->owner;
    if (!application) {
      mainObject = W::GetMain(false);
      application = mainObject.get();
    }
    if (application) application->BuildRoutingDevices();
  }

  // 19. Links, appended; ends that are not found stay empty until the next pruning.
  {
    const auto devices = RoutingDevices();
    const auto linkList = ChildOrEmpty(element, "links");
    ModifyLinks([&](std::vector<LINK>& list) {
      for (const auto& child : linkList->GetChildren()) {
        if (!child) continue;
        LINK link = MakeLink();
        link.LoadXml(scene, *child, devices);
        list.push_back(std::move(link));
      }
    });
  }

  // 20. Saved states.
  if (const auto stateList = element.FindElement("states")) {
    for (const auto& child : stateList->GetChildren()) {
      if (!child) continue;
      auto state = std::make_shared<STATE>();
      state->kind = 2;
      state->state.DeepAssign(*child);
      state->state_name = ReadText(*child, "state_name");
      state->state_when = SystemTimeOf(ReadU64(*child, "state_when", 0));
      states.push_back(std::move(state));
    }
  }

  // 21. Director options.
  if (const auto options = element.FindElement("directoroptions")) {
    director = std::make_shared<AE_DIRECTOR>();
    DirectorOptionsLoadXml(*director, *options);
  }

  // 22. The owner references of every open project's tracks and parts.
  RelinkProjectOwners();
}
