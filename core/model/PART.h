#pragma once
// PART: one item on a track (TRACK) of a scene (AE): an audio clip, a video or image, a MIDI or
// score passage, a text, a drawing and the other kinds its payload records allow. The part holds
// what every kind shares (name, identity, start position `pos`, owners, flags, fades, effect
// chain, takes and versions, attached parts, brushes, transitions); what it shows or plays lives
// in its payload records (CHANNEL), one per audio channel, the first of which also holds the
// kind-specific payload. A part has no kind field: its kind is which slot of its first channel is
// filled, asked through the payload accessors below. Its length follows from its payload
// (RecalcLength, GetLength) and is not stored.
//
// Ownership: made with std::make_shared only. Held downward by shared pointers (the track's list,
// takes, attached parts, versions, the clipboard, undo actions); the owner track and owner scene
// are weak references, so a part can outlive both.
//
// The class is final: its one virtual operation (BuildParameterList) exists for the parameter
// code, nothing derives from PART, and its destructor is therefore not virtual.
//
// Threads: no lock of its own. Parts are changed on the main (window) thread; the audio engine
// and the video renderer read them on their threads and rely on the length cache while the
// transport runs. The finders and RelinkProjectOwners walk the window list: main thread only.
#include <windows.h>

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fxown/POINTPATH.h"
#include "imagefx/BRUSH.h"
#include "midi/PianoRoll.h"
#include "model/LiveCount.h"
#include "model/PayloadTypes.h"

class AE;
class TRACK;
class CHANNEL;
class EFFX;
class PART;
class TRANSITION;
struct ChannelBuffer;
struct ChannelSource;
class W;
class VISUALIZATIONVIDEODATA;
namespace XML3 {
class XMLElement;
}

// The all-ones 64-bit word: a cached length or position that is not computed.
inline constexpr uint64_t kUnsetLength = ~0ull;

// Where the editing window last drew one channel's lane of the part (left, top, right, bottom),
// followed by a list of two-word records. A new record is all zero.
struct PartLane {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  std::vector<std::pair<uint64_t, uint64_t>> spans;
};

// The part's fade-in and fade-out (lengths in samples); all zero when constructed.
struct PARTFADE {
  int64_t fin = 0;
  int64_t fout = 0;
  int32_t leftmode = 0;
  int32_t rightmode = 0;
  std::any value;
  int32_t fadeapplytol = 0;
  int32_t fadeapplytor = 0;
  uint64_t reserved = 0;

  // ---- Used by the audio engine's part render (defined by the audio engine library; any thread) --
  // Whether the fade of `side` (1 = fade-in, 2 = fade-out) is set: its length is not zero and what
  // it applies to is 0 (everything) or 1 (audio). `kind` is 1 (the audio fades).
  bool IsSet(int32_t kind, int32_t side) const noexcept;
  // The shaped gain of the fade `which` (2 = fade-in, 3 = fade-out) at `distance` samples from the
  // fade's start (fade-in) or from the part's end (fade-out): linear over the fade's length (`fin`
  // or `fout` milliseconds at `sampleRate`) when its shape (`leftmode` / `rightmode`) is below 2.
  // A shape of 2 or more needs its curve, which no part carries yet: the answer is then -1, which
  // callers read as "no curve".
  float ShapedGain(int32_t which, int64_t distance, uint32_t sampleRate) const noexcept;
};

// One alternative version of a part. Made with std::make_shared, all zero.
struct PARTVERSION {
  // Non-zero hides the version.
  int32_t pv_Invisible = 0;
  std::shared_ptr<PART> part;
};

// A transition placed inside a part: the transition effect, its side (1 left, 2 right, 3 both) and
// four factors; the values are those that the part reader starts from.
struct AnimationTransition {
  std::shared_ptr<TRANSITION> transition;
  int32_t side = 3;
  float start = 0;
  float end = 1;
  float intensity = 1;
  float stick = 0;

  // The entry's element (a child "trs" of the part's "TransitionsInside"; defined with the project
  // files; main thread). Save writes the transition's own effect element (nothing of it when the
  // entry holds no transition), then anim_trs_from, anim_trs_to, anim_trs_level, anim_trs_stick
  // ("%f") and anim_trs_dir ("%i") for start, end, intensity, stick and side.
  void Save(XML3::XMLElement& element) const;
  // Makes the transition from `element` through `project`'s effect factory and lets it read the
  // element, then reads the five values (defaults 0.0, 1.0, 1.0, 0.0 and side 2). False, with the
  // entry unchanged, when `project` is null or the element makes no transition. The caller makes
  // the part the transition's owner, appends the entry and builds the parameter list.
  bool Load(XML3::XMLElement& element, AE* project);
};

// Files that belong to a part. When the list is destroyed with deleteFiles set, every listed file
// is deleted (failures ignored). A copy lists the same paths but does not own them (deleteFiles 0),
// so that files are deleted once, by the part that made them.
class PartTempFiles {
 public:
  PartTempFiles() = default;
  PartTempFiles(const PartTempFiles& other) : files(other.files) {}
  PartTempFiles& operator=(const PartTempFiles& other);
  ~PartTempFiles();

  std::vector<std::wstring> files;
  uint8_t deleteFiles = 0;
};

// One entry of the audio effect pass's scratch lists: a block of one channel.
struct PartAudioSpan {
  void* buffer = nullptr;
  uint64_t start = 0;
  uint64_t length = 0;
};

// One freeze entry of a part: `pp` is its position in samples from the part's start; `le` and `ri`
// are two further sample counts (0 for an entry added at the cursor). `frame` is run-time state
// (the frozen picture), never stored and empty after loading.
struct FreezeEntry {
  uint64_t pp = 0;
  uint64_t le = 0;
  uint64_t ri = 0;
  std::shared_ptr<void> frame;
};

// The frozen positions of a part (FreezePositions): the holder that a part has only while it holds
// freeze entries. `positions` is the undo snapshot's pair form; `entries` is the list the project
// document stores.
struct PartFreezeList {
  std::vector<std::pair<uint64_t, uint64_t>> positions;
  std::vector<FreezeEntry> entries;

  // The project-file element "FreezePositions" (defined with the project files; main thread).
  // SaveXml appends one child "fp" per entry with pp, le and ri ("%llu"). LoadXml empties the list
  // and reads every child in order, whatever its name (missing or unparsable values read 0; the
  // run-time state is empty).
  void SaveXml(XML3::XMLElement& element) const;
  void LoadXml(XML3::XMLElement& element);
};
using FREEZEPOSITIONS = PartFreezeList;

// A new freeze holder holding a copy of `entries`. Main thread.
std::shared_ptr<FREEZEPOSITIONS> MakeFreezePositions(const std::vector<FreezeEntry>& entries);

class PART final {
 public:
  // The defaults of the member list; `owner` (may be empty) becomes the owner track reference; a
  // new GUID, the creation tick, room for 1000 entries in each audio scratch list. Main thread.
  explicit PART(const std::shared_ptr<TRACK>& owner = nullptr);
  // Member-wise: strings and lists deep, shared and weak pointers as references, std::any and
  // brushes by their own copies, `outpan` by the point-path copy, both caches too. The temporary
  // files are listed but not owned by the copy (see PartTempFiles).
  PART& operator=(const PART& other);
  PART(const PART&) = delete;
  ~PART();

  static int LiveCount() noexcept { return LiveCounter<PART>::Count(); }

  // ---- The part's element in the project document ----
  // Defined by the project files library (core_projectfiles). Main thread; the part is held still.
  // SaveXml writes the part into the given empty element. LoadXml fills this freshly constructed
  // part from `element`: `self` owns it (effects, transitions and payloads get it as owner),
  // `project` is the scene it belongs to (may be null for a detached part; then takes are not
  // read), `projectFolder` the folder of the project file for media paths.
  void SaveXml(XML3::XMLElement& element);
  void LoadXml(const std::shared_ptr<PART>& self, AE* project, std::wstring projectFolder,
               XML3::XMLElement& element);
  // Makes the automation holder `vis` (a plain EFFX) when the part has none and makes the part its
  // owner. The parameter sets of the MIDI kinds (drum grid, piano roll, score view) come with
  // their editors; until then the holder is added without parameters. Main thread.
  void EnsureAutomationHolder(const std::shared_ptr<PART>& self);

  // ---- Owners ----
  // The owner scene; when the weak reference is empty, RelinkProjectOwners runs (on the main
  // thread) and it is tried again. May be empty (a part held only by the clipboard). Any thread.
  std::shared_ptr<AE> GetProject();
  // With follow, a linked part (`linkedPart` holding a shared pointer to another part) is followed
  // to its track; a cycle of linked parts ends at the first part met twice, whose own track is the
  // answer. Without follow, or without a link, the owner track. May be empty.
  std::shared_ptr<TRACK> GetTrack(bool follow);
  // Sets the owner track reference.
  void SetTrack(const std::shared_ptr<TRACK>& track);

  // The lane record of channel `index`, growing the list with zero records as needed.
  PartLane& GetChannelSettings(uint64_t index);

  // The parameter list (the part's one virtual operation): E_POINTER when `self` is empty or the
  // part has no parameter host; E_NOTIMPL until the part parameter list is built.
  virtual HRESULT BuildParameterList(std::shared_ptr<PART> self);

  // ---- Effect chain and inside transitions ----
  // `self` is the part's own shared pointer: it becomes the owner part of what is added. A null
  // effect or transition is not added. Main thread.
  // Appends `effect` to the chain.
  void AddEffect(const std::shared_ptr<PART>& self, const std::shared_ptr<EFFX>& effect);
  // Takes the first occurrence of `effect` out of the chain; false when it is not there.
  bool RemoveEffect(const std::shared_ptr<EFFX>& effect, const std::shared_ptr<PART>& self);
  // Appends {transition, side, 0, 1.0, 1.0} to TransitionsInside (side 1 left, 2 right, 3 both).
  void AddTransition(const std::shared_ptr<PART>& self, const std::shared_ptr<TRANSITION>& transition,
                     int32_t side);
  // Takes the first entry holding `transition` out of TransitionsInside; false when none does.
  bool RemoveTransition(const std::shared_ptr<PART>& self, const std::shared_ptr<TRANSITION>& transition);

  // ---- Classification (defined with the payload records) ----
  bool IsAudible() const;
  bool HasNotes() const;
  bool HasSoundOrNotes() const;
  bool IsVisual(bool withLyrics) const;

  // ---- Payload accessors (defined with the payload records) ----
  // Each returns the slot of the first channel (empty when the part has no channel) or the
  // narrower rule of the payload records; none changes anything.
  std::shared_ptr<ANIMATIONDATA> GetAnimationData() const;
  std::shared_ptr<CHORDDATA> GetChordData() const;
  std::shared_ptr<COMBODATA> GetComboData() const;
  std::shared_ptr<CURVEDATA> GetCurveData() const;
  std::shared_ptr<DMXDATA> GetDmxData() const;
  std::shared_ptr<HTMLDATA> GetHtmlData() const;
  std::shared_ptr<HANDWRITINGDATA> GetHandwritingData() const;
  std::shared_ptr<HLSLVISUALIZATION> GetHlslVisualization() const;
  std::shared_ptr<INKDATA> GetInkData() const;
  std::shared_ptr<LOTTIEDATA> GetLottieData() const;
  std::shared_ptr<LYRICDATA> GetLyricData() const;
  std::shared_ptr<MAPXDATA> GetMapxData() const;
  std::shared_ptr<MODPLAYERDATA> GetModPlayerData() const;
  std::shared_ptr<P3DATA> GetP3Data() const;
  std::shared_ptr<PDFDATA> GetPdfData() const;
  std::shared_ptr<PLOTDATA> GetPlotData() const;
  std::shared_ptr<PRIMANIMDATA> GetPrimAnimData() const;
  std::shared_ptr<SCALEDATA> GetScaleData() const;
  std::shared_ptr<SCENEPARTDATA> GetScenePartData() const;
  std::shared_ptr<SCRIPTDATA> GetScriptData() const;
  std::shared_ptr<SWFDATA> GetSwfData() const;
  std::shared_ptr<VIDEODATA> GetVideoData() const;
  std::shared_ptr<FILEVIDEODATA> GetFileVideoData() const;
  std::shared_ptr<IMAGEVIDEODATA> GetImageVideoData() const;
  std::shared_ptr<VISUALIZATIONVIDEODATA> GetVisualizationVideoData() const;
  std::shared_ptr<MIDIDATA> GetMidiData() const;
  std::shared_ptr<MIDIDATA> GetRawGuidoData() const;
  std::shared_ptr<MIDIDATA> GetGuidoData() const;
  std::shared_ptr<MIDIDATA> GetByzantineData() const;
  std::shared_ptr<MIDIDATA> GetScoreEditorData() const;
  std::shared_ptr<MIDIDATA> GetDrumLoopData() const;
  std::shared_ptr<MIDIDATA> GetStylePlayerData() const;
  std::shared_ptr<MIDIDATA> GetPlainMidiData() const;
  std::shared_ptr<LYRICDATA> GetMarkupLyricData() const;
  bool HasAudioData() const;
  bool IsVoaVideoFile() const;
  bool IsFileWithoutVideo() const;
  bool HasVideoAndAudio() const;
  uint64_t GetChannelCount() const;

  // ---- File audio (defined by the audio engine, audio/engine/FileAudio.cpp; contract there) ----
  // The next `n` samples of channel `channel` of `part`'s file audio into `out` (float, or double
  // when `device->sampleFormat` is 1): 0 = n written, k + 1 = only k written, E_POINTER, E_NOTIMPL,
  // or kFileAudioNotPrepared. Track job thread, under the track's render mutex, after
  // PrepareFileAudio.
  static int32_t PullFileAudio(PART* part, uint64_t position, uint32_t channel, uint64_t n,
                               const W* device, void* out, bool reverse);
  // Whether `next` plays on, from the same source file, where `previous` stops. Any thread.
  static bool IsContinuedBy(const PART* previous, const PART* next);

  // ---- Length and timing (defined with the length rules) ----
  void RecalcLength(AE* scene);
  uint64_t GetLength(bool skipPayload, bool noTrail, bool keepTransition, bool useCache);
  uint64_t GetTransitionHalfLength();
  uint64_t GetEndPosition(bool useCache, uint64_t limit);
  uint64_t GetMidPosition();

  // ---- Members in declaration order ----
  std::wstring name;
  std::vector<PartLane> lanes;
  // Non-zero while the part is selected in the editing window.
  uint64_t selected = 0;
  bool muted = false;
  std::weak_ptr<TRACK> ownerTrack;
  std::vector<std::shared_ptr<CHANNEL>> channels;
  GUID g{};
  // GetTickCount64 at construction.
  uint64_t creationTick = 0;
  uint32_t locked = 0;
  uint8_t flag10 = 0;
  // Non-zero: the part is a ghost of the part with this GUID; its channels are not saved.
  GUID ghost{};
  std::any value12;
  std::shared_ptr<void> holder13;
  // Another part that stands for this one: a std::shared_ptr<PART> when set.
  std::any linkedPart;
  std::shared_ptr<PartFreezeList> FreezePositions;
  std::vector<std::shared_ptr<PART>> takes;
  std::vector<std::pair<uint64_t, uint64_t>> list17a;
  std::vector<std::pair<uint64_t, uint64_t>> list17b;
  std::any value18;
  std::shared_ptr<void> holder19;
  std::any value20;
  uint64_t word21a = 0;
  uint64_t word21b = 0;
  uint64_t take = 0;
  float attachedheight = 0;
  std::vector<std::shared_ptr<PART>> attachedparts;
  uint32_t value25 = 0;
  std::wstring notes;
  float volume = 1.0f;
  std::shared_ptr<void> holder28;
  POINTPATH outpan;
  std::shared_ptr<void> holder30;
  bool iae = false;
  int32_t obm = 0;
  float oom = 0;
  float ov_x = 0;
  float ov_y = 0;
  float ov_w = 1.0f;
  float ov_h = 1.0f;
  std::shared_ptr<void> holder35;
  uint32_t value36 = 0;
  std::shared_ptr<void> holder37;
  std::vector<std::any> list38;
  uint64_t word39 = 0;
  float agvz = 1.0f;
  // 1 while the mouse pointer lies inside hotRect.
  int32_t hot = 0;
  float hotRect[4] = {0, 0, 0, 0};
  uint8_t flag43 = 0;
  int32_t subname = 0;
  uint8_t flag45 = 0;
  // Automation host of MIDI-like parts.
  std::shared_ptr<EFFX> vis;
  float value47 = 0;
  int32_t acf = 0;
  std::vector<std::weak_ptr<void>> list49;
  struct WeakEntry {
    std::weak_ptr<void> ref;
    uint64_t word = 0;
    std::any value;
  };
  std::vector<WeakEntry> list50;
  struct ThreeWords {
    uint64_t a = 0;
    uint64_t b = 0;
    uint64_t c = 0;
  };
  std::vector<ThreeWords> list51;
  int32_t fadeoff = 1;
  // The bytes of a visualisation preset; a part whose block is not empty counts as visual.
  std::vector<uint8_t> milk;
  std::vector<std::any> list54a;
  std::vector<std::any> list54b;
  PARTFADE fades;
  uint64_t words56[4] = {0, 0, 0, 0};
  std::wstring bc;
  uint8_t flags58[5] = {0, 0, 0, 0, 0};
  uint32_t value59 = 0;
  // Clip-next-layer mode: 0 none, 1 the part clips the next layer.
  int32_t ctnl = 0;
  std::vector<uint64_t> list61;
  std::vector<AnimationTransition> TransitionsInside;
  uint64_t words63[2] = {0, 0};
  std::shared_ptr<void> holder64;
  PartTempFiles tempFiles;
  BRUSH fgcol;
  BRUSH fgcol2;
  std::vector<std::shared_ptr<EFFX>> effects;
  // Non-zero forces the part to count as visual.
  int32_t visual = 0;
  uint8_t flag70 = 0;
  std::weak_ptr<AE> ownerScene;
  uint64_t words72[2] = {0, 0};
  std::shared_ptr<void> holder73;
  // The part as it was before it was rasterized.
  std::shared_ptr<PART> before_raster;
  std::vector<std::any> list75a;
  std::vector<std::any> list75b;
  int64_t values76[2] = {-1, -1};
  std::vector<std::any> list77a;
  std::vector<uint32_t> list77b;
  std::vector<std::any> list77c;
  int64_t values78[2] = {-1, -1};
  // The plain effect that carries the part's parameter list while the part is selected.
  std::shared_ptr<EFFX> parameterHost;
  std::shared_ptr<void> holder80;
  int32_t version = 0;
  std::wstring versionname;
  std::vector<std::shared_ptr<PARTVERSION>> versions;
  std::vector<std::pair<uint64_t, uint64_t>> list84;
  // Natural length of the payload in samples (RecalcLength).
  uint64_t contentLength = 48000;
  // Least length of curve and DMX parts.
  uint64_t minimumLength = 48000;
  std::vector<PartAudioSpan> audioSources;
  std::vector<PartAudioSpan> audioTargets;
  std::vector<PartAudioSpan> audioSourcesCopy;
  std::vector<PartAudioSpan> audioTargetsCopy;
  std::shared_ptr<void> holder91;
  std::any parttransformdata;
  std::weak_ptr<void> reference93;
  // Start position on the timeline in samples.
  uint64_t pos = 0;
  uint64_t words95[3] = {0, 0, 1};
  uint32_t value95 = 0;
  uint64_t word95 = 0;
  std::weak_ptr<void> reference96;
  uint64_t words97[2] = {0, 0};
  // Cache of GetTransitionHalfLength; kUnsetLength when not computed.
  uint64_t cachedTransitionHalfLength = kUnsetLength;
  // Cache of GetLength; kUnsetLength when not computed.
  uint64_t cachedLength = kUnsetLength;

  // ---- MIDI playback (run-time state of the audio engine; not stored, not copied) ----
  // The active MIDI list: the part's events prepared for playback, ordered by time (sample times
  // from the part start, ticks at 960 per quarter). Filled before playback; read by the engine.
  std::vector<PR::MIDI::MIDIITEM> midiEvents;
  // Index of the next event for the part's instruments and for a MIDI output port; advanced only
  // by the engine's MIDI render and dispatch, reset when playback is positioned.
  uint64_t instrumentCursor = 0;
  uint64_t portCursor = 0;
  // The cursor of the engine's per-track MIDI dispatch (index of the next event not yet handed
  // to the track's instruments by the pre-mix step).
  uint64_t dispatchCursor = 0;
  // The staged MIDI list and its cursors: filled by a collection while playing (background
  // thread), copied into the active list and cursors at a buffer boundary (audio thread).
  std::vector<PR::MIDI::MIDIITEM> stagedMidiEvents;
  uint64_t stagedDispatchCursor = 0;
  uint64_t stagedSecondCursor = 0;
  // The per-channel render buffers (floats; the instrument output of the last rendered block) and
  // the instrument buffer.
  std::vector<std::vector<float>> renderBuffers;
  std::vector<float> instrumentBuffer;
  // Sets the number of render buffers to `channels` and each buffer's size to `bytes` bytes
  // (rounded down to whole floats); with `clear` the existing content is zeroed. Allocates only
  // when a buffer grows beyond its capacity: size them before playback. Defined by the audio
  // engine library.
  void ResizeRenderBuffers(uint64_t bytes, int32_t channels, bool clear);
  // ---- Steps of the engine's MIDI preparation on one of the part's event lists (sample times
  // from the part start). Defined by the audio engine library (MidiPreparation.cpp). The thread of
  // the collection; the list is the caller's. ----
  // One pass over neighbouring events: when both have the same tick time, the first is a note-off
  // (0x8n, or 0x9n with velocity 0) and the second a note-on (0x9n, velocity above 0) of another
  // note number, they change places (the part's legato order).
  void ApplyLegatoOrder(std::vector<PR::MIDI::MIDIITEM>& events) const;
  // Only when the part start < `position` < the part end (GetEndPosition(true, 0)): every note-on
  // that starts before `position` and ends after it (its first later note-off of the same note
  // number and channel) is moved to `position` - start, so that the note sounds from there.
  void ChaseNotesAt(std::vector<PR::MIDI::MIDIITEM>& events, uint64_t position);
  // When the owner track's MIDI channel override `mco` is c (1 to 16), the low four bits of the
  // status byte of every channel message (status 0x80 to 0xEF) become c - 1; nothing otherwise.
  void ApplyChannelOverride(std::vector<PR::MIDI::MIDIITEM>& events) const;
  // The previous (direction 0) or next (direction 1) part on the owner track, in the track's part
  // order; empty at the ends, for a part on no track, or for a part not in its track's list.
  // `flag` is 0. Defined by the audio engine library. Any thread (reads the track's list).
  std::shared_ptr<PART> GetAdjacentPart(int32_t direction, int32_t flag);
  // Runs the part's effect list, then `following` (the track's chain; may be null), over the
  // blocks in place: `blocks` has one record per channel (samples, bytes, format 1 = doubles), and
  // `sources` is filled with the view of each block at `rangeStart` samples into the part. Effects
  // that are bypassed, not active for mode 0, not accepting audio (type 0), not able to process
  // 64-bit samples in a 64-bit block, or applied while recording (`applyWhileRecording`) are
  // skipped; each other one is marked processed and runs its ProcessBlock. `sources` must have
  // the capacity for the channels (no allocation then). Audio thread. Defined by the audio engine
  // library.
  void ProcessEffects(uint32_t sampleRate, uint32_t flags, std::vector<ChannelBuffer>& blocks,
                      std::vector<ChannelSource>& sources, uint64_t rangeStart, uint64_t rangeLength,
                      const std::vector<std::shared_ptr<EFFX>>* following);
  // The part's rendered block of each track channel (N x B bytes: floats, or doubles in the 64-bit
  // engine), written by the audio engine's part render and read by the track's hand-off within the
  // same block; resized and zeroed whenever the part is rendered, kept otherwise. Not stored.
  std::vector<std::vector<uint8_t>> channelBlocks;

  [[no_unique_address]] LiveCounter<PART> liveCounter_;
};

// Sets the owner scene of every track (with its sub-tracks and versions) and of every part on
// those tracks, for every scene of every window in W::Windows(). Parts nested in other parts are
// not visited. Main thread: called on another thread (once the main thread id is recorded) it
// does nothing, since it writes references that the engine threads read.
void RelinkProjectOwners();

// The shared pointer that holds `part`: a top-level part of any track of any scene of any window,
// or an attached part of one of them (takes, versions and before_raster are not searched); empty
// when not found. Main thread.
std::shared_ptr<PART> FindPartSharedPtr(const PART* part);

// The shared pointer that holds `effect`, searched in every window's scenes: the scene's current
// effect, the track chains, then the parts' chains and inside transitions; empty when not found.
// Main thread.
std::shared_ptr<EFFX> FindEffectSharedPtr(const EFFX* effect);
