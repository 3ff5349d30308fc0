#pragma once
// GENERICITEMCHANGE: the snapshot undo action that most editing code uses. Before it changes an
// item, the creating code stores in `snapshot` the part of the item's state that the change will
// touch, tagged with `kind`. Undo exchanges the item's current state with the snapshot, so the
// same call serves for Redo; only kind 12 (an aux bus created) has a Redo of its own.
//
// The item, the snapshot and `extra` are held in std::any; each kind fixes their stored types
// (table below). An item or snapshot of another type, or a missing item or scene where the kind
// needs one, makes Undo and Redo change nothing. Items are held as std::shared_ptr of exactly the
// listed class (an effect of a derived kind as std::shared_ptr<EFFX>).
//
//  kind item (std::shared_ptr of)   snapshot                          state exchanged
//   1   PART                        std::pair<int64_t, int64_t>       fades.fin, fades.fout
//   2   PART                        std::wstring                      notes
//   3   TRACK                       std::wstring                      notes
//   4   MARKER                      PR::POSITION                      pos (scene's markers resorted
//                                                                     when `scene` is set)
//   5   TRACK                       uint64_t                          index in the scene's tracks
//   6   EFFX                        std::string (root "effect")       EFFX::SaveXml / LoadXml
//   7   PART                        std::string (root "p")            PartSaveXml / PartLoadXml
//   8   PART                        std::wstring                      bc (bay category)
//  11   TRACK                       std::string (root "t")            TrackSaveXml / TrackLoadXml
//  12   - (scene)                   std::shared_ptr<AUX>              presence in scene->aux
//  13   AUX (scene)                 std::string (root "aux")          the bus's state
//  14   std::vector<MINIMARKER>     std::string (root "minimarkers")  the whole list
//  15   TRACK                       float                             mixerStrip.fader
//  16   AE                          JAEPOS                            track order and aux order
//  17   PART                        PARTFADE                          the whole fade record
//  18   - (scene)                   std::vector<shared_ptr<TRACK>>    scene->tracks
//  19   TRACK                       std::wstring                      name
//  20   - (scene, extra = int32_t)  std::string (root "m0"/"m1")      master strip 0 or 1
//  21   TRACK                       XML3::XMLElement                  the output panner's settings
//  22   AE                          std::string                       none: Undo and Redo keep the
//                                                                     scene as it is
//  23   AE                          std::string (root                 director options
//                                   "directoroptions")
//
// The XML texts are written by the functions of ModelXml.h (PartXmlText and the rest) into a fresh
// document and serialised; the creating code makes the first snapshot with the same functions.
// Kinds 7 and 11 look up the item's scene before anything changes: without one, the action
// changes nothing and keeps its snapshot (the older state stays available).
//
// Kind 12's Redo, when it puts the bus back, rebuilds the routing devices of the application
// object (W::GetMain(false), when there is one). Kind 13 exchanges AUX::SaveXml / AUX::LoadXml
// (root "aux"). Kind 18 refreshes every mixer console of the scene after the exchange. Kind 21
// exchanges the track's output panner settings (PAN::SaveXml / LoadXml, element "outpan"; the
// snapshot holds a deep copy, so it shares nothing with the element the panner was read from);
// a track without an output panner changes nothing.
//
// Some services that these kinds reach are not in the program yet; until they are, kind 23
// re-times no parts and refreshes no notation.
//
// Name: text 1659 "Change Parameter"; `description` names the step ("Fade", "Notes" ...).
//
// Threads: main (window) thread.
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/UNDOACTION.h"

class AE;
class AUX;
class TRACK;

// The scene order of kind 16.
struct JAEPOS {
  std::vector<std::shared_ptr<TRACK>> tracks;
  std::vector<std::shared_ptr<AUX>> aux;
};

class GENERICITEMCHANGE : public UNDOACTION {
 public:
  // Kind numbers.
  static constexpr int32_t kFade = 1;
  static constexpr int32_t kPartNotes = 2;
  static constexpr int32_t kTrackNotes = 3;
  static constexpr int32_t kMarkerPosition = 4;
  static constexpr int32_t kTrackIndex = 5;
  static constexpr int32_t kEffectState = 6;
  static constexpr int32_t kPartState = 7;
  static constexpr int32_t kBayCategory = 8;
  static constexpr int32_t kTrackState = 11;
  static constexpr int32_t kCreateAux = 12;
  static constexpr int32_t kAuxState = 13;
  static constexpr int32_t kMiniMarkers = 14;
  static constexpr int32_t kTrackVolume = 15;
  static constexpr int32_t kScenePlacement = 16;
  static constexpr int32_t kFadeRecord = 17;
  static constexpr int32_t kTrackList = 18;
  static constexpr int32_t kTrackName = 19;
  static constexpr int32_t kMasterStrip = 20;
  static constexpr int32_t kOutputPan = 21;
  static constexpr int32_t kSceneState = 22;
  static constexpr int32_t kDirectorOptions = 23;

  explicit GENERICITEMCHANGE(const wchar_t* text) : UNDOACTION(text) {}

  void Undo() override;
  void Redo() override;
  std::wstring& Name(std::wstring& text) override;

  // The changed item (see the table).
  std::any item;
  // The scene; required by kinds 12, 13, 18 and 20; must outlive the action.
  AE* scene = nullptr;
  // Kind 20: the master strip index as int32_t (0 or 1; any other index does nothing).
  std::any extra;
  int32_t kind = 0;
  std::any snapshot;
};

// make_shared with the description (null gives an empty one); item, extra and snapshot empty,
// kind 0, group id 0.
void MakeGenericItemChange(std::shared_ptr<GENERICITEMCHANGE>& out, const wchar_t* text);
