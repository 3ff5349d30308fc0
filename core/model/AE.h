#pragma once
// AE: one scene (arrangement) of the open project together with the state of the editing window
// that shows it: views, tracks, timelines, markers, mixers, aux buses, streaming servers, saved
// states, routing links, undo and redo history, layout values and cached drawing resources.
//
// The application object W holds the open scenes (W::scenes) and its current scene; every
// subsystem reaches the scene it works on through W::GetCurrentAE or a shared pointer it was
// given. A scene is made with std::make_shared<AE>() only, is never copied, and ends with its last
// shared pointer; nothing is saved on destruction.
//
// The scene's element in the project document (SaveXml / LoadXml, and the marker and link
// elements it holds) is declared here but defined by the project files library, which sits above
// the model and the effect framework.
//
// Ownership: downward by shared pointer (tracks, timelines, markers, states, links); tracks and
// parts point back through weak references, timelines keep no pointer to the scene. The owner `W`
// pointers are plain (W objects live until the process ends).
//
// Threads:
// - Everything is changed on the main (window) thread, except the routing links.
// - links: guarded by their own tlock2. Read through ReadLinks (shared lock, any thread; the audio
//   engine reads once per buffer) and change through ModifyLinks / ModifyLinksNoResult (exclusive
//   lock). A link change that calls another link change, or a read, of the same scene on the same
//   thread runs without taking the lock again.
// - playingmodifier is read by the audio thread at every buffer (a plain float: a torn read is
//   impossible for an aligned float; a change shows at the next buffer).
// - The undo limit and the wheel-merge flag are process-wide atomics; they are set on the main
//   thread.
#include <windows.h>
#include <unknwn.h>

#include <d2d1.h>

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "hosting/PluginEntry.h"
#include "locks/tlock2.h"
#include "model/LINK.h"
#include "model/LiveCount.h"
#include "model/TRACK.h"
#include "model/UNDOACTION.h"
#include "ranges/FRACTION.h"
#include "ranges/RANGE.h"
#include "remote/STREAMSERVER.h"
#include "xml3/XML3.h"

class W;
class PART;
class EFFX;
class MARKER;
namespace PR {
struct POSITION;
}
class TIMELINE;
class MIXER3;
class AUX;
class AE_EDITOR;
class GENERICITEMCHANGE;

// One saved state of the scene (the scenes panel's snapshots): a complete scene element without a
// `states` child of its own, so states never nest.
struct STATE {
  // 2 for scene snapshots (the only kind made and read so far).
  uint32_t kind = 0;
  // When the state was taken, local time. Saved as `state_when`: the FILETIME of this value
  // (100 ns units since 1601) without time-zone conversion, so it comes back to the millisecond.
  SYSTEMTIME state_when{};
  // The scene element ("e"); after a reload it also carries `state_name` and `state_when`.
  XML3::XMLElement state;
  // Display name; saved as `state_name` (UTF-8).
  std::wstring state_name;
};

// The mute and solo state of one track, captured before a solo playback (AE::CaptureTrackStates)
// and put back afterwards (AE::RestoreTrackStates).
struct TRACKSAVESTATE {
  std::weak_ptr<TRACK> track;
  // TRACK::IsSilenced(false, false) when captured.
  bool silenced = false;
  bool solo = false;
};

// The scene's director options, read from "directoroptions".
struct AE_DIRECTOR {
  std::map<std::string, std::string> options;
  int32_t value = 0;
};

// A window or panel that shows a scene; registered in AE::views and told of changes. The
// operations are virtual in this slot order; each does nothing unless the view overrides it.
// Called on the main thread.
class AEVIEW {
 public:
  AEVIEW() = default;
  AEVIEW(const AEVIEW&) = delete;
  AEVIEW& operator=(const AEVIEW&) = delete;

  // 1: a model notification; code 12 = the channel count of `track` changed.
  virtual void OnModelNotification(int32_t code, TRACK* track);
  // 2: the scene changed; hint 0 asks for a plain refresh; the third argument is 0.
  virtual void OnSceneChanged(AE* scene, uint64_t hint, uint64_t reserved);
  virtual void ViewOperation3();
  virtual void ViewOperation4();
  virtual void ViewOperation5();
  // 6: invalidate (redraw) the view.
  virtual void Invalidate(bool all);
  virtual void ViewOperation7();
  virtual void ViewOperation8();
  virtual void ViewOperation9();
  virtual void ViewOperation10();
  virtual void ViewOperation11();
  virtual void ViewOperation12();
  // 13: every channel build (peaks, media) of `part` is done.
  virtual void OnPartBuildsDone(const std::shared_ptr<PART>& part);
  virtual void ViewOperation14();
  virtual void ViewOperation15();
  // 16: a part command from a part's parameter actions (7 "Stretch", 5 "Rotate", 6 "Flip"), the
  // parts it concerns and a flag word (8 image part, 2 file-video part).
  virtual void OnPartCommand(int32_t command, const std::vector<std::shared_ptr<PART>>& parts,
                             uint32_t flags);

  virtual ~AEVIEW();
};

// Thirteen process-wide colours that colour the first 13 drawing-resource brushes of every scene.
// Twelve are saved under "ColorSet" in the options document by their names; the thirteenth is
// fixed. Main thread.
struct AEColorSetEntry {
  // Saved element name; null for the fixed thirteenth colour.
  const char* name;
  D2D1_COLOR_F defaultColor;
  // Index of the colour's preview in the colour-set editor; -1 for none.
  int32_t editorIndex;
};
// The entries in brush-slot order.
const std::array<AEColorSetEntry, 13>& ColorSetEntries() noexcept;
// The current colours in brush-slot order (start as the defaults).
std::array<D2D1_COLOR_F, 13>& ColorSet() noexcept;
// The brush slot (0-based) fed by editor index `editorIndex`; -1 outside 0..11.
int32_t ColorSetSlotOfEditorIndex(int32_t editorIndex) noexcept;

// Process-wide undo limit (groups kept in each scene's undo history): 100 unless the options set
// another value; read at every push. A limit below 1 keeps one group.
size_t GetUndoLimit() noexcept;
void SetUndoLimit(size_t limit) noexcept;
// Process-wide wheel-merge flag: set by the editing window's wheel adjustment right after it
// pushed its group, so that further wheel steps record nothing; every AE::PushUndo clears it.
bool GetWheelUndoMerge() noexcept;
void SetWheelUndoMerge(bool merge) noexcept;

// The change callback of the colour-set editor: `value` must hold a D2D1_COLOR_F (anything else
// throws std::bad_any_cast before anything changes). Stores the colour in the entry fed by editor
// index `editorIndex` (an index outside 0..11 stores nothing), then calls scene.ApplyColorSet(),
// scene.NotifyViews(0) and invalidates `previewWindow` when it is not null, in this order. Main
// thread.
void OnColorSetEditorChange(AE& scene, int32_t editorIndex, const std::any& value,
                            HWND previewWindow);

// "Before" in plug-in menu order: by name (UTF-16 code units, case-sensitive); on equal names an
// entry with a non-empty second text first; two non-empty second texts compared; then the third.
bool PluginMenuBefore(const PLUGINENTRY& a, const PLUGINENTRY& b);

class AE {
 public:
  // The index that stands for the current timeline.
  static constexpr uint64_t kCurrentTimeline = ~0ull;

  // The answer of the scene's effect hit-test: the track, the part and the effect under a point,
  // and whether the effect is one of the part's inside transitions (true) or of its effects.
  struct EFFD {
    EFFD(std::shared_ptr<TRACK> t, std::shared_ptr<PART> p, std::shared_ptr<EFFX> e, bool inside)
        : track(std::move(t)), part(std::move(p)), effect(std::move(e)), fromTransitions(inside) {}
    std::shared_ptr<TRACK> track;
    std::shared_ptr<PART> part;
    std::shared_ptr<EFFX> effect;
    bool fromTransitions = false;
  };

  // Editing-window records whose contents belong to the drawing and input code.
  struct OptionRecord {
    int32_t values[3] = {0, 0, 0};
    bool flag = true;
  };
  struct PanelRecord {
    std::vector<std::any> items;
    std::function<void()> onDraw;
    std::function<void()> onHit;
  };
  struct ControlRecord {
    std::vector<std::any> items;
    float position = 0;
    float extent = 0;
  };
  // One cached drawing object of the editing window: a geometry, a bitmap (each holding one
  // reference or null), flags and an XML element.
  struct GeometryRecord {
    GeometryRecord() = default;
    GeometryRecord(const GeometryRecord&) = delete;
    GeometryRecord& operator=(const GeometryRecord&) = delete;
    ~GeometryRecord();
    IUnknown* geometry = nullptr;
    IUnknown* bitmap = nullptr;
    uint32_t flags = 0;
    XML3::XMLElement element;
  };
  struct VoiceToolSettings {
    int32_t timeFrameMs = 150;
    // 0 "Soprano", 1 "Alto", 2 "Tenore", 3 "Bass".
    int32_t voiceType = 3;
    int32_t value = 83;
    int32_t sampleRate = 48000;
    int32_t deviceIndex = 0;
    std::wstring device;
    int32_t more[4] = {0, 0, 0, 0};
  };

  // The members as listed, then: the link lock made, the screen-dependent layout values, the
  // markers display flag 0, the kept layout applied (ApplyKeptLayout). Main thread.
  AE();
  AE(const AE&) = delete;
  AE& operator=(const AE&) = delete;
  // Releases the drawing resources; members go in reverse order. Nothing is saved.
  ~AE();

  static int LiveCount() noexcept { return LiveCounter<AE>::Count(); }

  // When the options document has an element `keepae` with at least one attribute: `bayright`,
  // `toolswidth`, `trsheight`, `qmh`, `law`, `raw` (floats) and `vps` (integer) replace the
  // scene's values; a missing or unreadable attribute leaves its value. Never fails. Main thread.
  void ApplyKeptLayout() noexcept;

  // Calls every view's change notification with (this, hint, 0), each view held by a copy of its
  // shared pointer during the call. Does nothing while the video thread suspends view updates,
  // while the current timeline's state word is 3, or while the ninth drawing resource is empty and
  // the main W holds exactly one scene. Main thread.
  void NotifyViews(uint64_t hint);
  // Calls every view's Invalidate(true). Main thread.
  void InvalidateViews();

  // Records a group of undo actions. An empty group does nothing; a group with a null action is
  // dropped. With merge and a non-empty undo history the actions join the newest group; otherwise
  // the group becomes the newest and the oldest groups beyond the undo limit are dropped. The redo
  // history is not touched. Always clears the wheel-merge flag. Main thread.
  void PushUndo(std::vector<std::shared_ptr<UNDOACTION>> actions, bool merge);
  // Where "Undo/Redo up to that" leads: the first group with a set mark, searched in the undo
  // history from the front, then in the redo history from the front. `count` counts the groups
  // passed including the marked one (0 when none is marked).
  struct MarkedGroup {
    bool found = false;
    bool inRedo = false;
    size_t count = 0;
  };
  MarkedGroup FindMarkedGroup() const;
  // Clears both histories and their two side lists, then NotifyViews(0) and InvalidateViews().
  // Main thread.
  void ClearHistory();

  // Runs `function` on the link list under the shared lock (or directly when this thread is inside
  // a link change of this scene). Any thread.
  void ReadLinks(const std::function<void(const std::vector<LINK>&)>& function) const;
  // Clears every track's two routing texts, runs `function` on the link list under the exclusive
  // lock, then, when the scene has at least one aux bus, puts the list in link order (SortLinks).
  // Inside a link change of this scene on the same thread it only runs `function`. An exception of
  // `function` leaves with the lock released and the thread's mark cleared. Main thread (changes
  // of the track texts).
  void ModifyLinksNoResult(const std::function<void(std::vector<LINK>&)>& function);
  // The same, returning what `function` returns.
  template <typename F>
  auto ModifyLinks(F&& function) -> std::invoke_result_t<F&, std::vector<LINK>&> {
    using Result = std::invoke_result_t<F&, std::vector<LINK>&>;
    if constexpr (std::is_void_v<Result>) {
      ModifyLinksNoResult([&](std::vector<LINK>& list) { function(list); });
    } else {
      std::optional<Result> result;
      ModifyLinksNoResult([&](std::vector<LINK>& list) { result.emplace(function(list)); });
      return std::move(*result);
    }
  }

  // The sample rate of the audio device of the W that holds this scene; 48000 when no W in
  // W::Windows() holds it or the device reports 0. Any thread (it reads the window list, which
  // changes only at start-up and shut-down, and the scene lists, which change on the main thread
  // only while no engine thread works on them).
  uint32_t GetSampleRate();
  // Number of tracks whose solo byte is set. Any thread (reads bytes without a lock).
  size_t CountSoloTracks() const;
  // The timeline at `index`, or the current one for kCurrentTimeline; the first timeline is made
  // (with this scene as owner) when the list is empty. A current index outside the list falls back
  // to 0; an explicit index outside the list gives empty. Main thread.
  std::shared_ptr<TIMELINE> GetTimeline(uint64_t index = kCurrentTimeline);
  std::shared_ptr<TIMELINE> CurrentTimeline() { return GetTimeline(kCurrentTimeline); }

  // Adds `marker` and keeps the markers in marker order; unless noUndo, pushes a change-marker
  // action (CHANGEMARKERACTION) that removes it again. `reserved`, `ask` and `mode` carry the
  // re-timing choice (mode 1: parts do not follow a tempo or time-signature change; mode 0: they
  // do, after asking when `ask`); re-timing the parts belongs to the editing operations and is not
  // done here. False (and nothing recorded) when the marker is null or already listed. Main thread.
  bool AddMarker(const std::shared_ptr<MARKER>& marker, bool noUndo, uint64_t reserved, bool ask,
                 int32_t mode);
  // Removes `marker`; the others keep their order; unless noUndo, pushes a change-marker action
  // that adds it back. False (and nothing recorded) when it is not listed.
  bool RemoveMarker(const std::shared_ptr<MARKER>& marker, bool noUndo, uint64_t reserved);

  // The tempo map at a sample position: the tempo in beats (quarter notes) per minute in force
  // there (120 when no marker sets one) and the time signature, numerator first (4/4 when no
  // marker sets one), read from the markers of the measure that holds the position. Main thread,
  // or the audio thread while the markers are held still.
  int32_t TempoAt(uint64_t samplePosition);
  FRACTION TimeSignatureAt(uint64_t samplePosition);
  // The measure (beat index) that holds a sample position, through the tempo and time-signature
  // markers at the scene's sample rate.
  uint64_t MeasureAt(uint64_t samplePosition);
  // The same tempo map in beats: a beat is the unit of the tempo (a quarter note), counted from 0
  // at the scene's start; a measure of n/d is n x 4 / d beats long. Tempo and time signature
  // change only at measure starts, as in MeasureAt.
  // PositionToBeat gives the beat of a marker position (the beats of the measures before
  // `position.m` plus `position.n / position.d` whole notes; a denominator of 0 or less counts as
  // no fraction); BeatToSample the sample position of a beat at the scene's sample rate, rounded
  // to the nearest sample. Defined in AETempoMap.cpp. Threads as TempoAt.
  double PositionToBeat(const PR::POSITION& position);
  uint64_t BeatToSample(double beat);

  // Snapshot undo records made before an item changes: kind 7 (the part's whole state, description
  // text 205 "Part State"), kind 11 (the track's, text 206 "Track State") and kind 6 (the effect's,
  // text 207 "Effect State"); `name` replaces the description when given. The action is pushed as
  // a group of its own unless onlyReturn, and handed out through `out` when it is not null. False
  // (nothing made, *out emptied) when the item is null. Main thread.
  bool RecordPartChange(std::shared_ptr<GENERICITEMCHANGE>* out, const std::shared_ptr<PART>& part,
                        bool onlyReturn = false, const wchar_t* name = nullptr);
  bool RecordTrackChange(std::shared_ptr<GENERICITEMCHANGE>* out,
                         const std::shared_ptr<TRACK>& track, bool onlyReturn = false,
                         const wchar_t* name = nullptr);
  bool RecordEffectChange(std::shared_ptr<GENERICITEMCHANGE>* out,
                          const std::shared_ptr<EFFX>& effect, bool onlyReturn = false,
                          const wchar_t* name = nullptr);

  // Switches `part` to take number `take` of its take group and returns in `out` the part that then
  // stands on the track for it. A take group is the standing part together with its `takes` list;
  // the standing part's `take` is its own number in the group, so the group in take order is
  // takes[0 .. take-1], the standing part, takes[take ..]. Switching to another number puts that
  // take in the standing part's place (same track slot, same position, owner track and scene set,
  // cached length and transition half-length unset), moves the rest of the group into the new
  // part's `takes` in order and sets its `take`; the old part's `takes` is emptied (no part holds
  // itself). Unless noUndo, a SWITCHTAKEACTION that switches back is pushed. False, and `out` set
  // to `part` unchanged, when the part is null, not on a track of this scene, or `take` is not a
  // number of its group; switching to the part's own number returns true and changes nothing.
  // Main thread.
  bool SwitchTake(std::shared_ptr<PART>& out, const std::shared_ptr<PART>& part, uint64_t take,
                  bool noUndo);

  // Sets each existing colour-set brush (the first 13 drawing resources) to its colour of
  // ColorSet() and saves the twelve saved colours under "ColorSet" in the options document (one
  // child per saved name with "r", "g", "b", "a"; nothing saved when there is no options
  // document). Writing the options file is left to the settings writer. Main thread.
  void ApplyColorSet();

  // A copy of the plug-in entries in plug-in menu order.
  std::vector<PLUGINENTRY> PluginMenuEntries() const;

  // ---- The scene element of the project document ----
  // Defined by the project files library (core_projectfiles), which sits above the model and the
  // effect framework; callers of these two link it. Main thread; the scene must be held still.
  //
  // Writes the scene into `element` (named by the caller: "ae" in the project document, "e" for a
  // saved state): its attributes, then the children timelines, selection, vbgc (when the
  // background colour's alpha is not 0), tracks, aux, streamingservers, mixers3, mastermixer,
  // groups, markers, links, states (when there are states) and directoroptions (when set). Holds
  // the link list's shared lock while it writes `links` only.
  void SaveXml(XML3::XMLElement& element);
  // Fills this freshly constructed scene from `element`. `owner` is the scene being read (callers
  // pass this scene) and is handed to the readers of timelines, markers, tracks and parts;
  // `projectFolder` is the folder of the project file, against which media paths are resolved.
  // Missing or unparsable values read as their defaults; `element` itself is not changed. The
  // timeline list is replaced; the marker, aux, streaming-server, track, group and link lists are
  // appended to. Bays found in the element go to the application object's bay list (made when
  // there is none). Exceptions of the readers of tracks, parts and effects pass to the caller.
  void LoadXml(AE* owner, std::wstring projectFolder, XML3::XMLElement& element);

  // ---- Making effects from their elements ----
  // A source of effects: makes the effect that `element` (a deep copy the provider may change)
  // describes for `project`, with the project's sample rate and timeline window; empty when it
  // does not know the element's kind.
  using EffectProvider = std::function<std::shared_ptr<EFFX>(AE* project, XML3::XMLElement& element,
                                                             uint32_t sampleRate, HWND timelineWindow)>;
  // The scene's providers, asked in order by CreateEffectFromXml. Main thread.
  std::vector<EffectProvider> effectProviders;
  // The effect that `element` describes: each provider is asked in turn with a deep copy of
  // `element`, and the effect factory (CreateEffectById, by the element's "n") when none answers or
  // the scene has none; the first effect made wins. Empty, with no message, when nobody knows the
  // element. The element's common effect attributes are read by the caller (EFFX::LoadXml), not
  // here. Defined by the effect framework (audio_effects), which sits above the model. Main thread.
  std::shared_ptr<EFFX> CreateEffectFromXml(const XML3::XMLElement& element);

  // ---- Scene operations (defined by the model) ----
  // The first part, in track order and each track's part order, whose GUID is `g`; empty when
  // none. Main thread.
  std::shared_ptr<PART> FindPartByGuid(const GUID& g) const;
  // The first track of the scene's list whose GUID is `g`; empty when none. Any thread that holds
  // the track list still (the link pruning reads it on the audio thread).
  std::shared_ptr<TRACK> FindTrack(const GUID& g) const;
  // A std::vector<TRACKSAVESTATE> with one record per track in track order: its silenced state
  // (TRACK::IsSilenced ignoring neither solo nor arming) and its solo flag. Main thread.
  std::any CaptureTrackStates();
  // When `captured` holds a std::vector<TRACKSAVESTATE> (anything else is ignored): for each
  // record whose track still exists and is a track of this scene, TRACK::SetMute with the recorded
  // silenced flag, then TRACK::SetSolo with the recorded solo flag. Main thread.
  void RestoreTrackStates(const std::any& captured);

  // Stores the scene mode (0 to 8; any other value is taken as 0) and applies the mode's layout
  // defaults: every timeline view's preview mode `vpm` becomes 1 in mode 1, else 0 (the rule a new
  // view follows). Main thread.
  void SetMode(int32_t newMode);
  // Makes `factor`, clamped to 0.01 .. 2.0 (NaN taken as 1.0), the playback speed factor. `flag`
  // and `position` (the all-ones value for "no position") are the caller's re-timing request;
  // nothing re-times the tracks yet. Main thread.
  void SetPlayingModifier(float factor, int32_t flag, uint64_t position);
  // With the dark theme (the option "winui3light" not set), no saved colour presets (the options
  // element "colorpresets", made empty when missing, has no child) and no HDR output, sets the
  // colour set's "bgcolor" to (0.11, 0.11, 0.145, 1) and "separatorcolor" to 0.04625 grey, then
  // ApplyColorSet(); otherwise changes nothing. Does nothing without an options document. Main
  // thread.
  void ApplyColorPresets();
  // Every part on a track of this scene that is a ghost of another part (PART::ghost names a part
  // of this scene that is not itself a ghost) is replaced, in its track slot, by a duplicate of
  // that part which keeps the ghost's GUID, position, muted state and ghost reference; the
  // duplicate shares the source's payload records. Main thread.
  void ResolvePartCopies();

  // The routing devices that this scene's link end points are resolved against: the list that
  // W::BuildRoutingDevices last gave to every scene of the application object (the audio device,
  // the buses and streaming servers of every scene, MIDI ports, plug-ins; `sceneRoutingDevices`); before the first
  // build, the list of the application object that holds the scene (`owner`, else
  // W::GetMain(false)). A copy of the list of shared pointers. Main thread, or the audio thread
  // while the list is not rebuilt.
  std::vector<std::shared_ptr<LINKDEVICE>> RoutingDevices() const;
  // The routing devices given to this scene by W::BuildRoutingDevices; empty before the first build.
  std::vector<std::shared_ptr<LINKDEVICE>> sceneRoutingDevices;
  // The routing device with GUID `g`, first match in list order; empty when none.
  std::shared_ptr<LINKDEVICE> FindLinkDevice(const GUID& g) const;
  // Over the routing devices in order and each device's ports in order, the first port with GUID
  // `g`; empty when none.
  std::shared_ptr<LINKPORT> FindLinkPort(const GUID& g) const;
  // Removes, through ModifyLinks, every link that is not transient and whose ends have gone away:
  // a device end without a port, a track end whose track GUID no longer names a track of the
  // scene, a device or port end whose GUID no longer names a routing device or port, or an empty
  // source or target. Presence is decided by GUID. The remaining links keep their order (before
  // ModifyLinks applies the link order). Returns the number of links removed.
  size_t PruneLinks();

  // Called after `track`'s armed flag was changed (the caller sets TRACK::armed first). Only while
  // the main application object (W::GetMain(false)) records and `track` is a track of this scene:
  // a track now armed gets its recording part (W::GetRecordingPart without force, at the scene's
  // sample rate), a disarmed one has its recording part finished (W::FinishRecordedPart without
  // lists and without keeping takes). The recording side is the hook W::trackArmHook; without it
  // nothing happens. Main thread.
  void OnTrackArmChanged(const std::shared_ptr<TRACK>& track);

  // ---- Members in declaration order ----
  std::vector<std::shared_ptr<AEVIEW>> views;
  std::vector<std::shared_ptr<TRACK>> tracks;
  bool partmode = true;
  std::function<void()> windowCallback;
  RECT trackArea{0, 0, 0, 0};
  std::array<float, 8> trackAreaGeometry{};
  std::function<void()> windowCallback2;
  std::function<void()> windowCallback3;
  std::array<GeometryRecord, 19> drawingObjects;
  std::array<MixerStrip, 2> masterStrips;
  std::vector<std::shared_ptr<MIXER3>> mixers3;
  std::vector<std::shared_ptr<AUX>> aux;
  int32_t audm = 0;
  std::vector<STREAMSERVER> streamingservers;
  std::vector<std::shared_ptr<STATE>> states;
  std::vector<std::shared_ptr<TIMELINE>> timelines;
  // What the bay shows (ids 601-603, 801-810, 901-906 are tested as groups).
  uint32_t bayMode = 0;
  std::shared_ptr<AE_DIRECTOR> director;
  uint64_t currentTimeline = 0;
  // Newest group at the front.
  std::deque<UndoGroup> undo;
  // The group that a redo takes next at the front.
  std::deque<UndoGroup> redo;
  W* owner = nullptr;
  int32_t hdr_if = 0;
  // Work mode (0, 1, 2, 4, 5).
  int32_t mode = 0;
  bool prefersimplevideo = true;
  std::shared_ptr<TRACK> tempoTrack;
  // Cached Direct2D and DirectWrite objects, each holding one reference or null; the first 13 are
  // the colour-set brushes.
  std::array<IUnknown*, 32> resources{};
  int32_t trm = 2;
  std::array<OptionRecord, 3> optionRecords;
  // Toolbar hit-test rectangles (left, top, right, bottom), written when the toolbar is drawn.
  // Zeroed here so that a hit test before the first draw finds nothing.
  std::array<D2D1_RECT_F, 200> buttonRects{};
  std::shared_ptr<PART> heldPart;
  std::vector<PLUGINENTRY> plugins;
  std::unordered_map<uint64_t, std::any> lookup{8};
  SAMPLERANGE selection{0, 0};
  SAMPLERANGE range2{0, 0};
  float sbh = 0;
  float law = 0;
  float raw = 0;
  float partEditorZoom = 20.0f;
  std::shared_ptr<PART> openedPart;
  // Part groups, each a list of parts.
  std::vector<std::vector<std::shared_ptr<PART>>> groups;
  // Always in marker order.
  std::vector<std::shared_ptr<MARKER>> markers;
  bool stickyselection = false;
  int32_t sevb = 0;
  int32_t shvv = 0;
  int32_t cve = 1;
  std::weak_ptr<TRACK> activeTrack;
  SAMPLERANGE range3{0, static_cast<int64_t>(~0ull)};
  std::wstring name;
  float playingmodifier = 1.0f;
  // ---- Audio engine run-time state (not saved) ----
  // Clip detection: when set, every output sample beyond 1.0 in magnitude appends
  // {device channel index, play position} to the clip log (audio thread appends; main thread
  // reads and empties it while the transport is stopped).
  uint8_t clipDetection = 0;
  struct ClipLogEntry {
    int32_t channel = 0;
    uint64_t position = 0;
  };
  std::vector<ClipLogEntry> clipLog;
  // DJ-deck mode: the deck service decides per track whether it renders.
  uint8_t djDeckMode = 0;
  // 0/1 = no ratio set; saved as varw / varh.
  FRACTION videoAspect{0, 1};
  int32_t vfps = 30;
  // Never empty: made by the constructor, lives as long as the scene.
  std::shared_ptr<tlock2<std::vector<LINK>>> links;
  // Atomic: the sample-rate query may run on the engine threads.
  std::atomic<W*> ownerCache{nullptr};
  std::wstring notes;
  std::function<void()> callback54a;
  std::function<void()> callback54b;
  std::function<void()> callback54c;
  // The attribute `markers` of the scene element: the markers display setting.
  int32_t markersDisplay = 0;
  PanelRecord panel1;
  float toolswidth = 0;
  float trsheight = 0;
  int32_t lastbaytype = 1;
  // Saved inverted as `hidebay` (written only while the bay is hidden, so a scene that is read
  // keeps this value unless the element hides the bay): a new scene shows its bay.
  bool bayShown = true;
  bool subbay = false;
  float BayHeightIfTracksMoreLeft = 0;
  int32_t sqm = 1;
  float qmh = 0;
  int32_t apsapm = 0;
  PanelRecord panel2;
  PanelRecord panel3;
  int32_t dbfs = 0;
  float bayright = 0;
  PanelRecord panel4;
  int32_t panePage = 0;
  int32_t paneSubPage = 0;
  std::array<ControlRecord, 5> controls1to5;
  // At least 1.
  int32_t baycolumns = 2;
  // Within [0.1, 50).
  float bayvz = 1.0f;
  float vps = 0;
  std::array<ControlRecord, 2> controls6to7;
  D2D1_COLOR_F vbgc{0, 0, 0, 0};
  int32_t vprimbld = 0;
  int32_t lstm = 1;
  // Set to 1 once a destination of the voice-to-notes tool is chosen.
  int32_t voiceDestinationSet = 0;
  std::weak_ptr<TRACK> voiceDestination;
  VoiceToolSettings voiceTool;
  std::unordered_map<uint64_t, std::any> table80a;
  std::unordered_map<uint64_t, std::any> table80b;
  std::array<ControlRecord, 2> controls8to9;
  std::shared_ptr<AE_EDITOR> secondaryEditor;

  // Further members of the editing window.
  // The effect last picked or applied in the editing window.
  std::weak_ptr<EFFX> currentEffect;
  // The part being dragged in the editing window; its transition half-length is 0.
  std::shared_ptr<PART> draggedPart;
  // The two lists that belong to the histories (the history panel's entries).
  std::vector<std::wstring> undoNames;
  std::vector<std::wstring> redoNames;
  // The right panel's rectangle as last laid out (left, top, right, bottom; all 0 until the
  // editing window lays it out) and the rectangle it asks for: a scene that is read asks for
  // (current left, current top, saved width, current bottom), 250 wide unless the file says
  // otherwise. The width of the laid-out rectangle, or the requested right edge while none is laid
  // out, is saved as `panelright`.
  D2D1_RECT_F panelRect{0, 0, 0, 0};
  D2D1_RECT_F panelRequest{0, 0, 250, 0};

  [[no_unique_address]] LiveCounter<AE> liveCounter_;
};
