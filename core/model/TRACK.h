#pragma once
// TRACK: one lane of a scene (AE). It owns the parts placed on it (kept in ascending start order),
// its effect chain, automation entries, mixer strip, panners, its routing identity (the GUID `g`)
// and the per-timeline view state of its lane. Sub-tracks and alternative versions are tracks too.
//
// Ownership: tracks are made with std::make_shared and held by shared pointers (the scene's list, a
// sub-track or version list, the clipboard, an undo action). The owner scene is a weak reference,
// rebuilt on demand by GetProject; parts point back to the track through a weak reference that
// AddPart sets. No operation here keeps the scene alive.
//
// Threads:
// - Track lists, parts and every other member are changed on the main (window) thread; callers
//   that change routing do it inside the scene's link lock (AE::ModifyLinks).
// - The audio engine reads `muted`, `solo`, `recordMuted` and `forcedSilence` on its own threads
//   without a lock, and IsSilenced from there.
// - LastAudibleTrack and SoloChanged are written by the main thread (SetMute, SetSolo and the
//   record-mute setter) and read and cleared by the audio engine once per buffer.
#include <windows.h>

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imagefx/BRUSH.h"
#include "model/LiveCount.h"

class AE;
class EFFX;
class PAN;
class POCB;
class PART;
// The plug-in effect (plugins/hosting/VSTEFF.h).
class VSTEFF;
// The audio engine's per-track render state (audio/engine/TrackChannels.h).
struct TrackRenderState;
// The audio engine's recording state of a track (audio/engine/RecordWriter.h).
struct TrackRecording;
// The audio engine's run-time stretch state of a track (audio/engine/TrackStretch.h).
struct RUNTIME_STRETCHING_TRACK;
namespace XML3 {
class XMLElement;
}

// A mixer strip: a track's strip in the mixer, and the record of the scene's two master strips.
// Saved as the "live" element ("fader" and "gain" when they differ from their defaults by 0.001 or
// more, and the effects).
struct MixerStrip {
  float gain = 0.0f;
  float fader = 1.0f;
  // Run-time state of the mixer console that shows the strip.
  std::any mixerState;
  // The strip's effect list, in processing order.
  std::vector<std::shared_ptr<EFFX>> effects;
  // ---- Run-time state of the audio engine (not saved) ----
  // Per-channel (track strip) or per-output (output master strip) levels, linear; an empty list
  // reads as 1.0 for every channel.
  std::vector<float> levels;
  // The master strips' feed buffer (buffer size floats, twice as many in 64-bit mode).
  std::vector<float> buffer;
  // The output master strip's current peak of the last buffer and its peak hold.
  float peak = 0.0f;
  float peakHold = 0.0f;

  // ---- The strip's element in the project document ----
  // Defined by the project files library (core_projectfiles). Main thread.
  // Writes "fader" and "gain" when they differ from 1.0 and 0.0 by 0.001 or more and the
  // "effects" child when the chain is not empty; true when anything was written.
  bool SaveXml(XML3::XMLElement& element) const;
  // Replaces the fader, the gain and the whole chain from `element`; the effects are made through
  // `scene` (AE::CreateEffectFromXml), and a child that makes no effect is skipped.
  void LoadXml(AE* scene, XML3::XMLElement& element);
};

// The state of a track's lane in one timeline; one per timeline of the scene, indexed like the
// scene's timelines.
struct TrackLaneState {
  // View data of the timeline drawing code.
  std::array<uint8_t, 64> view{};
  // Lane height; 0 = the drawing code's default. Saved as "th" when above 0.
  float height = 0;
  // Cleared together with the height.
  float height2 = 0;
  uint8_t minimize = 0;
  uint8_t sticky = 0;
};

// The "fdbc" record; written only when `value` is above 0.
struct TrackFdbc {
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  float value = 0;
};

// One input channel of a track as incoming MIDI reaches it. Written by the router of incoming MIDI
// on the main thread under the scene's shared link lock: `controllerValue` plainly (readers take
// the value of the last note), `timedInput` only while the process-wide MIDI lock of the audio
// engine is held (MidiDispatchMutex), which every reader of the store takes too.
struct TrackInputChannel {
  // The velocity of the last note-on or note-off, 0 to 1 (velocity / 127).
  float controllerValue = 0.0f;
  // The packed short messages (status in bits 0-7, data 1 in bits 8-15, data 2 in bits 16-23)
  // keyed by the play position (samples) at which they arrived; messages of one position keep
  // their order of arrival.
  std::multimap<uint64_t, uint32_t> timedInput;
};

class TRACK {
 public:
  // Name = text 682 ("Track") in the current UI language, a new GUID, the palette colour of the
  // current scene's track count (see TrackPaletteColor), the default recording subtype. Made with
  // std::make_shared only. Main thread.
  TRACK();
  TRACK(const TRACK&) = delete;
  TRACK& operator=(const TRACK&) = delete;
  // Clears LastAudibleTrack when it names this track, so the engine never reads a dead track.
  ~TRACK();

  static int LiveCount() noexcept { return LiveCounter<TRACK>::Count(); }

  // ---- The track's element in the project document ----
  // Defined by the project files library (core_projectfiles). Main thread; the track is held
  // still. SaveXml writes the track into `element`, which the caller made and named. LoadXml fills
  // this track (fresh, or an existing one for undo) from `element`: `self` is the shared pointer
  // that owns it, `project` the scene it belongs to (its sample rate and effect providers are
  // used; may be null), `projectFolder` the folder of the project file for media paths. The
  // linked-track references ("mat", "subt", "speedtracks") are resolved by the scene reader.
  void SaveXml(XML3::XMLElement& element);
  void LoadXml(const std::shared_ptr<TRACK>& self, AE* project, std::wstring projectFolder,
               XML3::XMLElement& element);

  // Appends `part`, sets its owner track to `self` (the shared pointer of this track), and sorts
  // the parts unless noSort. A null part is ignored. Main thread.
  void AddPart(const std::shared_ptr<TRACK>& self, const std::shared_ptr<PART>& part, bool noSort);
  // On the main thread first waits up to 3000 ms for the video thread's current frame. Removes
  // every occurrence of `part` (walking from the end); returns the lowest index removed, or -1
  // when the part was not there. Unless keepPayloads, the first audio channel's cached object of
  // the part is released.
  int64_t RemovePart(const std::shared_ptr<PART>& part, bool keepPayloads);
  // Sorts the parts by `pos`, ascending; equal positions keep no guaranteed order. Main thread.
  void SortParts();
  // Appends `effect` to the track's effect chain and sets the effect's owner track to `self` (the
  // shared pointer of this track). A null effect is ignored. Main thread.
  void AddEffect(const std::shared_ptr<TRACK>& self, const std::shared_ptr<EFFX>& effect);
  // Takes the first occurrence of `effect` out of the chain and drops the mixer console's run-time
  // state of the track's strip (mixerStrip.mixerState), so that the console rebuilds it from the
  // chain. False, and nothing changed, when the effect is not in the chain. Main thread.
  bool RemoveEffect(const std::shared_ptr<EFFX>& effect);
  // The owner scene; when the weak reference is empty, RelinkProjectOwners runs (on the main
  // thread) and it is tried again. May be empty. Any thread.
  std::shared_ptr<AE> GetProject();

  // Whether the track is silent now, in this order: forced silence; record-muted (and not muted)
  // while the application records, unless ignoreRecording; with ignoreSolo the muted flag; else,
  // in a scene with soloed tracks, every track that is not soloed; else the muted flag.
  bool IsSilenced(bool ignoreSolo, bool ignoreRecording);
  bool IsRecordMuted() const noexcept { return recordMuted != 0; }
  bool IsSolo() const noexcept { return solo != 0; }
  // Set the flag; when the change makes the track audible, remember it as LastAudibleTrack.
  // Clearing a solo also sets SoloChanged. Nothing happens when the flag already has the value.
  void SetMute(bool value);
  void SetSolo(bool value);

  // The track's channel count from its parts (MIDI parts count the outputs of the first loaded
  // plug-in instrument), the forced count when it is 1 or more, and 2 for a mono result on a
  // track of MIDI parts without file video. When the result differs from the cached count, quiet
  // is false and autolink is on, the views of the scene get notification 12 for this track and
  // the cached count is updated; otherwise the cached count stays. Main thread.
  uint64_t GetChannelCount(bool quiet);
  // True when the track has no parts, or any part sounds (PART::IsAudible) / carries notes
  // (PART::HasNotes).
  bool HasSoundParts() const;
  bool HasNoteParts() const;
  // The lane state of timeline `index`, growing the list: an empty list becomes index + 1 zero
  // records, a shorter one is filled with copies of the first record.
  TrackLaneState& GetTimelineState(size_t index);

  // The last track that became audible (null when none) and the solo-changed flag; see the
  // header comment for their threads.
  static std::atomic<TRACK*> LastAudibleTrack;
  static std::atomic<bool> SoloChanged;

  // ---- Members in declaration order ----
  std::vector<std::shared_ptr<PART>> parts;
  std::vector<TrackLaneState> laneStates;
  std::wstring name;
  uint8_t armed = 0;
  uint8_t muted = 0;
  // 1 = muted only while the application records.
  uint8_t recordMuted = 0;
  uint8_t solo = 0;
  uint32_t bypass = 0;
  GUID g{};
  std::vector<std::shared_ptr<EFFX>> effects;
  // Holds a TRANSFORMINGTRACK (video/clipfx) on transforming tracks; empty on all others.
  std::shared_ptr<void> transformingTrack;
  uint64_t layo = 0;
  uint32_t lock = 0;
  // When 0, a changed channel count is not announced.
  uint8_t autolink = 1;
  // Holds the track's VoiceCaptureSettings (music/devices) once its element was read.
  std::any vcdsp;
  // The cached routing description texts; AE::ModifyLinks clears both before every link change.
  std::wstring routingText1;
  std::wstring routingText2;
  TrackFdbc fdbc;
  // "Feedback color" of the project file's "fdbc" child (r, g, b, a); alpha 0 = the same as the
  // track colour.
  D2D1_COLOR_F feedbackColor{0, 0, 0, 0};
  int64_t latency = 0;
  int32_t mixerVolumeMode = 0;
  uint32_t overlapMode = 0;
  int32_t keepBitmaps = 0;
  // Reset whenever the track is taken out of or moved within the scene's track list.
  std::shared_ptr<void> cachedObject;
  std::wstring notes;
  BRUSH color;
  uint32_t tempoTrack = 0;
  int32_t mco = 0;
  float rtf1 = 1.0f;
  float rtf2 = 1.0f;
  std::vector<std::shared_ptr<TRACK>> subTracks;
  int32_t version = 0;
  std::wstring versionName;
  std::vector<std::shared_ptr<TRACK>> versions;
  // Holds the track's LayerBlend once its element was read.
  std::any bld;
  uint64_t o2o = 0;
  int32_t videoVisible = 1;
  uint8_t efm = 0;
  int32_t fmc = 0;
  // Set and cleared by the timeline's scene logic; a set flag silences the track.
  uint8_t forcedSilence = 0;
  uint8_t hiddenByScene = 0;
  uint32_t dm = 0;
  uint32_t majorType = 0;
  std::weak_ptr<AE> ownerScene;
  // Automation entries, each the automation subsystem's record.
  std::vector<std::any> automation;
  std::shared_ptr<void> mat;
  std::shared_ptr<void> subt;
  // Holds a TRACK_DMX_PARAMS on DMX tracks.
  std::any dmxParams;
  // Audio subtype used when recording on this track.
  GUID recMode{};
  std::shared_ptr<PAN> inPan;
  std::shared_ptr<PAN> outPan;
  // The listener that the track's panners tell about new levels (audio/mixer POCB); made by the
  // track element's reader.
  std::shared_ptr<POCB> panListener;
  uint32_t panType = 1;
  MixerStrip mixerStrip;
  std::shared_ptr<EFFX> mask;
  int32_t acg = 0;
  uint32_t wave = 1;
  // The last channel count computed and announced ("nch").
  uint64_t cachedChannelCount = 0;
  // When 1 or more, the channel count regardless of the parts ("fnc").
  int32_t forcedChannelCount = 0;

  // Run-time state of other subsystems (render and mix buffers, drawing caches, the hosted
  // instrument, the speed-track record); empty until they set it.
  std::any renderState;
  std::any drawingCache;
  std::shared_ptr<void> instrument;
  // Holds a std::shared_ptr<SPEEDTRACKINFO> when the scene reader found speed tracks for it.
  std::any speedTrack;
  // The audio engine's channel records, FIFOs and render buffers of the track; made by
  // BufferOp(8), null before. Only the audio engine reads and writes it.
  std::shared_ptr<TrackRenderState> engineState;
  // The track's own default instrument (a plug-in effect; a MIDI track without an instrument of
  // its own gets one); empty when it has none. Played by the MIDI part render when neither the
  // part nor the track chain holds an instrument.
  std::shared_ptr<VSTEFF> defaultInstrument;
  // The take, sink writer and drain buffers of the track's recording; null while the track
  // records nothing. Made before the transport starts; the audio engine's record writer uses it.
  std::shared_ptr<TrackRecording> recordingState;
  // The run-time stretch state (rtf1 / rtf2): FIFOs, stretcher and converters; made by the audio
  // engine's PrepareTrackStretch at transport start, kept across buffers and factor changes.
  std::shared_ptr<RUNTIME_STRETCHING_TRACK> rts;
  // ---- Routing gains and meters of the audio engine (run-time, not saved) ----
  // Gain per destination channel of the track's output links (indexed by the destination port's
  // channel), per input channel (capped at 1 when used), and per send (indexed by the bus
  // channel); a missing entry reads as 1.
  std::vector<float> outputGains;
  std::vector<float> inputGains;
  std::vector<float> sendGains;
  // Automatic clip protection: window in samples (0 = off).
  int32_t clipProtection = 0;
  // The track's level of the last buffer and the largest level of an offline render.
  float level = 0.0f;
  float renderMaxLevel = 0.0f;
  // 1 = while stopped and armed, the live gain follows the automatic input level.
  uint8_t autoInputLevel = 0;
  // ---- Incoming MIDI (run-time, not saved) ----
  // One record per input channel that MIDI from an input port's routing links reaches; the
  // recording set-up sizes the list, and a link to a channel without a record is passed over.
  std::vector<TrackInputChannel> inputChannels;
  // 1 while the track captures the MIDI that reaches it; the router of incoming MIDI then tells
  // its caller that something was recorded.
  uint8_t midiCapture = 0;
  // Sizes, clears or resets the engine's channel records (operations 0 to 9; see
  // audio/engine/TrackChannels.h). `argument` holds a uint64_t for operations 2 and 5 and the
  // block length as int32_t for 8 (any other type: 2 and 5 do nothing, 8 throws
  // std::bad_any_cast); the others ignore it. Defined by the audio engine library.
  void BufferOp(int32_t operation, std::any argument);

  [[no_unique_address]] LiveCounter<TRACK> liveCounter_;
};

// The colour of palette entry `index` mod 8, alpha 0.6. Any thread.
D2D1_COLOR_F TrackPaletteColor(size_t index) noexcept;

// Forwards to TRACK::GetTimelineState; `track` must not be null.
TrackLaneState& GetTrackTimelineState(TRACK& track, size_t index);
