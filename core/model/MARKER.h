#pragma once
// MARKER: a point on a scene's timeline. Besides its text it can set a tempo and a time signature,
// start a tempo change towards a target tempo, make playback jump (with a loop count), switch link
// presets, plug-in programs, track selections, transitions and effect settings, and carry colours.
//
// A scene owns its markers as a list of shared pointers that is always in marker order; the tempo
// map of the scene reads that list front to back, so the order is part of the data:
//   1. the smaller measure (beat index) `pos.m` first, compared as unsigned 64-bit values;
//   2. on equal measures the smaller fraction `pos.n / pos.d` first: both fractions are reduced and
//      given positive denominators and compared at a common denominator;
//   3. markers equal in both keys keep no particular order (the sort is unstable).
// Every change that can move a marker in that order (insertion, a new position, undo and redo of
// marker edits, reading a scene) ends with SortMarkers; InsertMarker and MoveMarker do the change
// and the sort in one step, EraseMarker keeps the order of the markers that remain.
//
// Hazards the order guards against: the common denominator is formed in 128-bit arithmetic, so
// fractions whose 64-bit cross products would wrap still compare by value, and a fraction with a
// zero denominator (only a damaged file makes one) counts as 0. Both keep the comparison a strict
// weak order, which std::sort needs to stay inside the list. A null entry sorts after every marker.
//
// Tempo and time signature lookups (TempoAtMeasure, TimeSignatureAtMeasure) read only the measures
// of the markers, never their fractions. They never report a tempo or a beat unit of 0 or less, so
// callers can divide by them: such values on a marker (only a damaged file makes them) count as
// "none".
//
// Threads: markers and the scene's list are changed on the main (window) thread. The audio thread
// reads the list during playback (marker actions, tempo); the free functions below take no lock.
#include <windows.h>

#include <d2d1.h>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imagefx/BRUSH.h"
#include "midi/POSITION.h"
#include "ranges/FRACTION.h"

namespace XML3 {
class XMLElement;
}

class AE;
class TRANSITION;


// One effect setting of an effect configure marker: what happens to effect `e` of track `t` when
// playback reaches the marker.
struct MarkerEffectSetting {
  GUID t{};
  GUID e{};
  // 1 applies `x` (an effect element as XML text) to the effect; 2 clears and 3 sets a switch of it.
  int32_t m = 0;
  std::vector<uint8_t> x;

  // The setting's element `e`: `t` and `e` (GUIDs), `m` and `x` (Base64), all always written;
  // read back with the all-zero GUID, 0 and an empty block as defaults. Defined by the project
  // files library.
  void SaveXml(XML3::XMLElement& element) const;
  void LoadXml(XML3::XMLElement& element);
};

// One entry of a layer order marker: the order `w` of the track with GUID `g`.
struct MarkerLayerOrder {
  GUID g{};
  int32_t w = 0;
};

class MARKER {
 public:
  MARKER() = default;

  // The marker element (`m` under a scene's `markers`; also the clipboard's form). Defined by the
  // project files library; main thread.
  //
  // Writes the position (`pos`), the time signature (`beat`) and `Tempo` always, the colours
  // (`textcolor`, `mc`) always, and every other value only when it is set. `unsaved` and
  // `actionCounter` are not written; neither are the layer records of a blend marker (`bld`),
  // which have no element form yet.
  void SaveXml(XML3::XMLElement& element) const;
  // Fills a freshly made marker (MakeMarker) from `element`, which is not changed. `project`
  // makes the transitions (`trsm`, `vtstrs`); without one, or when a child describes no
  // transition, the marker keeps none. The layer order list is emptied first; the GUID lists and
  // the effect settings are appended to. Missing or unparsable values keep their defaults;
  // all-zero GUIDs are dropped from the GUID lists.
  void LoadXml(AE* project, XML3::XMLElement& element);

  // Where the marker stands.
  PR::POSITION pos;
  // Time signature set at the marker: numerator = beats per measure, denominator = beat unit. A
  // numerator of 0 or less means the marker sets none.
  FRACTION beat{0, 1};
  // Tempo in beats per minute set at the marker; 0 means none.
  int32_t Tempo = 0;
  // The marker's text.
  std::wstring t;
  // Layer records of a blend marker, one per affected track: each holds the video compositor's
  // layer record (the kind a track keeps in TRACK::bld).
  std::vector<std::any> bld;
  // Ratio of a tempo change; meaningful only with a non-zero ToTempo.
  FRACTION pim{0, 1};
  // Target tempo of a tempo change; 0 means none.
  int32_t ToTempo = 0;
  // A second tempo value; non-zero makes playback post window message 1765 for the marker.
  int64_t ToTempo2 = 0;
  uint64_t ToTempo2s = 0;
  // Set: the marker is left out when the scene is saved.
  bool unsaved = false;
  // Set: playback jumps to `gopos`, NumGoLoops times.
  bool GoValid = false;
  PR::POSITION gopos;
  int32_t NumGoLoops = 1;
  // How often playback has carried out the marker's action; not saved.
  int32_t actionCounter = 0;
  // Set on the markers that the effect-marker commands create.
  bool ef2 = false;
  // Link presets applied when playback reaches the marker.
  std::vector<GUID> guids;
  // Track select marker: the selected tracks and the tracks it switches between.
  std::vector<GUID> vts;
  std::vector<GUID> vtsbetw;
  // Attached by the code that made the marker; not saved.
  std::function<void()> callback;
  // Track selection mode; non-zero on a track select marker.
  int32_t vtsv = 0;
  // Transition of the track selection, and transition of a whole transition marker.
  std::shared_ptr<TRANSITION> vtstrs;
  std::shared_ptr<TRANSITION> trsm;
  int32_t trmode = 0;
  // Effect settings of an effect configure marker.
  std::vector<MarkerEffectSetting> eff;
  // Non-zero: `col` is the marker's background colour.
  int32_t colv = 0;
  D2D1_COLOR_F col{0, 0, 0, 0};
  // The marker's fill and text colour.
  BRUSH mc;
  BRUSH textcolor;
  // Plug-in program marker: instances whose GUID is `vstg` switch to program `vstva`.
  bool vstv = false;
  GUID vstg{};
  int32_t vstva = 0;
  // Layer stacking mode: 1 stacked, 2 independent, 0 none.
  int32_t lstm = 0;
  // Layer order marker: `loms` is meaningful while `lom` is non-zero.
  std::vector<MarkerLayerOrder> loms;
  int32_t lom = 0;
  int32_t lock = 0;
};

using MarkerList = std::vector<std::shared_ptr<MARKER>>;

// A default-constructed marker. Any thread.
std::shared_ptr<MARKER> MakeMarker();

// The marker order: true when `a` comes before `b`. Positions alone, for callers that compare
// positions without markers.
bool PositionBefore(const PR::POSITION& a, const PR::POSITION& b) noexcept;
bool MarkerBefore(const std::shared_ptr<MARKER>& a, const std::shared_ptr<MARKER>& b) noexcept;

// Sorts the whole list in marker order (unstable).
void SortMarkers(MarkerList& markers);

// Appends `marker` and sorts. A null marker, or one already in the list, changes nothing and
// returns false.
bool InsertMarker(MarkerList& markers, const std::shared_ptr<MARKER>& marker);

// Removes `marker` (compared by address); the order of the others is kept. False when it is not
// in the list.
bool EraseMarker(MarkerList& markers, const MARKER* marker);

// Gives `marker` the position `pos` and sorts the list again. The marker need not be in the list
// (the sort then only repairs the list).
void MoveMarker(MarkerList& markers, MARKER& marker, const PR::POSITION& pos);

// Tempo in beats per minute in force at `measure`: the Tempo of the last marker, in list order, whose
// measure is at or below `measure` and whose Tempo is above 0; 120 when there is none. When
// `setter` is given it receives that marker (left untouched when none set the tempo). Always > 0.
int32_t TempoAtMeasure(const MarkerList& markers, uint64_t measure,
                       std::shared_ptr<MARKER>* setter = nullptr);

// Time signature in force at `measure`: the `beat` of the last marker, in list order, whose
// measure is at or below `measure`, whose numerator is above 0 and whose denominator is above 0;
// 4/4 when there is none. Both parts of the result are always > 0.
FRACTION TimeSignatureAtMeasure(const MarkerList& markers, uint64_t measure);
