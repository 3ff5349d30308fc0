#pragma once
// The undo actions of the scene's history (besides the snapshot action GENERICITEMCHANGE): each
// class knows how to take its own change back (Undo), make it again (Redo) and name itself (Name,
// a numbered text per class).
//
// Use: the code that makes a change creates the actions with std::make_shared (or the makers
// below), fills their public data directly, and hands them as one group to AE::PushUndo. The undo
// and redo steps (UndoHistory.h) run Undo or Redo on the actions of a group from first to last.
//
// Swap actions (CHANGEAUDIO, SWITCHTAKEACTION, SETSIZEPARTUA) exchange the current state with the
// stored one, so their Redo is their Undo.
//
// Tolerance: every Undo and Redo accepts a missing target (null part, track, list or scene, an item
// no longer in its list, a saved value of the wrong type) and then changes nothing and reports
// nothing.
//
// Ownership: references are shared pointers (an action that took an item out of the scene keeps it
// alive while the action lives), except where a member is a plain pointer: the scene, a part or a
// track in the scene, or a part list, each of which must outlive the action.
//
// Threads: actions are made, undone and redone on the main (window) thread. Part-list edits of a
// track that sits in a scene run inside that scene's link lock (AE::ModifyLinksNoResult), so the
// audio engine sees them at its next buffer.
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/PART.h"
#include "model/UNDOACTION.h"
#include "xml3/XML3.h"

class AE;
class EFFX;
class MARKER;
class TRACK;
struct FMAP;

// ---- Part lists ---------------------------------------------------------------------------------

// Puts a removed part back. Undo: appends the part to `partList` when set, and when `track` is
// set appends it to the track's parts and sorts them. Redo: when `partList` holds the part (the
// last occurrence) it is removed there; otherwise, when `track` is set, TRACK::RemovePart (payloads
// released). Name: 1667 "Restore Part".
class RESTOREPARTACTION : public UNDOACTION {
 public:
  explicit RESTOREPARTACTION(const wchar_t* text) : UNDOACTION(text) {}
  // make_shared with the description (null gives an empty one); every data field empty.
  static std::shared_ptr<RESTOREPARTACTION> Create(const wchar_t* text);

  void Undo() override;
  void Redo() override;
  std::wstring& Name(std::wstring& text) override;

  // May be null; must outlive the action.
  std::vector<std::shared_ptr<PART>>* partList = nullptr;
  std::shared_ptr<PART> part;
  // May be null.
  std::shared_ptr<TRACK> track;
};

// The same maker as RESTOREPARTACTION::Create.
std::shared_ptr<RESTOREPARTACTION> MakeRestorePartAction(const wchar_t* text);

// Takes an inserted part out. The target is the first that is set of `partList`, `ownerPart` (its
// attached parts) and `track`. Undo: removes the part from the target (the last occurrence in
// `partList`, the first in the attached parts, every occurrence on the track). Redo: appends it to
// the same target (to the end of the track's parts, unsorted). Name: 158 "Delete Part".
class DELETEPARTACTION : public UNDOACTION {
 public:
  explicit DELETEPARTACTION(const wchar_t* text) : UNDOACTION(text) {}

  void Undo() override;
  void Redo() override;
  std::wstring& Name(std::wstring& text) override;

  std::vector<std::shared_ptr<PART>>* partList = nullptr;
  std::shared_ptr<PART> part;
  std::shared_ptr<PART> ownerPart;
  std::shared_ptr<TRACK> track;
};

// (out, description) makers of the edit commands.
void MakeDeletePartAction(std::shared_ptr<DELETEPARTACTION>& out, const wchar_t* text);

// ---- Markers ------------------------------------------------------------------------------------

// Replaces one marker of `scene` by another. Undo: removes `newMarker` (when set) and adds
// `oldMarker` back (when set), both without recording undo and without re-timing parts, then sorts
// the markers. Redo: the same with the two exchanged. Name: 1665 "Change Marker".
class CHANGEMARKERACTION : public UNDOACTION {
 public:
  explicit CHANGEMARKERACTION(const wchar_t* text) : UNDOACTION(text) {}

  void Undo() override;
  void Redo() override;
  std::wstring& Name(std::wstring& text) override;

  AE* scene = nullptr;
  std::shared_ptr<MARKER> oldMarker;
  std::shared_ptr<MARKER> newMarker;
};

void MakeChangeMarkerAction(std::shared_ptr<CHANGEMARKERACTION>& out, const wchar_t* text);

// ---- Part position ------------------------------------------------------------------------------

// A part moved in time and possibly to another track. Undo: the part gets `oldPos`; when the tracks
// differ it leaves `newTrack` (payloads kept, the part lives on) and is appended, unsorted, to
// `oldTrack`, which becomes its owner track. Both length caches of the part are reset, since its
// neighbours changed. Redo: the same with old and new exchanged. Name: 494 "Move Part".
class MOVEPARTPOSACTION : public UNDOACTION {
 public:
  explicit MOVEPARTPOSACTION(const wchar_t* text) : UNDOACTION(text) {}

  void Undo() override;
  void Redo() override;
  std::wstring& Name(std::wstring& text) override;

  std::shared_ptr<PART> part;
  // Samples.
  uint64_t oldPos = 0;
  std::shared_ptr<TRACK> oldTrack;
  uint64_t newPos = 0;
  std::shared_ptr<TRACK> newTrack;
};

void MakeMovePartPosAction(std::shared_ptr<MOVEPARTPOSACTION>& out, const wchar_t* text);

// ---- Effects ------------------------------------------------------------------------------------

// Where an inside transition stood in its part: its entry (side and factors) and its index in
// PART::TransitionsInside.
struct InsideTransitionPlace {
  AnimationTransition entry;
  uint64_t index = 0;
};

// An effect put into a chain by the recorded change, which Undo takes out again ("Remove Effect");
// with `readd` the recorded change took it out, and Undo puts it back. The place is the part's
// inside transitions (part set and `transition` set), the part's effect chain (part set), else the
// track's chain (track set); with neither nothing happens. Undo: with `readd` the add step, else
// the remove step; Redo: the other one.
// Chains: add sets the effect's owner part or track (PART::AddEffect, TRACK::AddEffect) and puts
// the effect back at the index the remove step recorded in `chainIndex` (appended when none was
// recorded); remove takes the first occurrence out (PART::RemoveEffect, TRACK::RemoveEffect, which
// also drops the track's mixer state) and records its index, so that undo and redo keep the
// chain's order.
// Inside transitions (the effect must be a TRANSITION, else nothing happens): remove takes the
// first entry holding it out and keeps where and how it stood in `insidePlace`; add puts it back
// exactly there (index, side and factors) when `insidePlace` is set, else appends a fresh entry
// (PART::AddTransition, side 3). The creator of a `readd` action fills `insidePlace` with the
// entry it took out. Name: 221 "Remove Effect".
class REMOVEEFFXACTION : public UNDOACTION {
 public:
  explicit REMOVEEFFXACTION(const wchar_t* text) : UNDOACTION(text) {}

  void Undo() override;
  void Redo() override;
  std::wstring& Name(std::wstring& text) override;

  std::shared_ptr<TRACK> track;
  std::shared_ptr<PART> part;
  std::shared_ptr<EFFX> effect;
  uint8_t transition = 0;
  uint8_t readd = 0;
  std::optional<InsideTransitionPlace> insidePlace;
  std::optional<uint64_t> chainIndex;
};

void MakeRemoveEffectAction(std::shared_ptr<REMOVEEFFXACTION>& out, const wchar_t* text);

// Puts a removed effect back. Undo: adds it to the track's chain when the track is set, else to the
// part's inside transitions (`transition` set) or the part's effect chain. Redo: removes it from
// the same place. The steps are those of REMOVEEFFXACTION, `insidePlace` included (the creator
// fills it with the entry the recorded change took out). Name: 1668 "Restore Effect".
class RESTOREEFFECTACTION : public UNDOACTION {
 public:
  explicit RESTOREEFFECTACTION(const wchar_t* text) : UNDOACTION(text) {}

  void Undo() override;
  void Redo() override;
  std::wstring& Name(std::wstring& text) override;

  std::shared_ptr<PART> part;
  std::shared_ptr<TRACK> track;
  std::shared_ptr<EFFX> effect;
  uint8_t transition = 0;
  std::optional<InsideTransitionPlace> insidePlace;
  std::optional<uint64_t> chainIndex;
};

std::shared_ptr<RESTOREEFFECTACTION> MakeRestoreEffectAction(const wchar_t* text);

// ---- Tracks -------------------------------------------------------------------------------------

// A track inserted into `scene`. Undo: when the track is in the scene's list (searched from the
// end), stores its index in `index`, resets the track's cached object and removes it; otherwise
// nothing. Redo: inserts it at `index`, or appends it when `index` is not below the track count.
// Name: 123 "Insert Track".
class INSERTTRACKACTION : public UNDOACTION {
 public:
  explicit INSERTTRACKACTION(const wchar_t* text) : UNDOACTION(text) {}
  static std::shared_ptr<INSERTTRACKACTION> Create(const wchar_t* text);

  void Undo() override;
  void Redo() override;
  std::wstring& Name(std::wstring& text) override;

  AE* scene = nullptr;
  std::shared_ptr<TRACK> track;
  uint64_t index = 0;
};

// A track deleted from `scene`. Undo: inserts it at `index`, or appends it when `index` is not
// below the track count. Redo: when the track is in the list (searched from the end), resets its
// cached object and removes it; `index` stays. Name: 314 "Delete Track".
class DELETETRACKACTION : public UNDOACTION {
 public:
  explicit DELETETRACKACTION(const wchar_t* text) : UNDOACTION(text) {}

  void Undo() override;
  void Redo() override;
  std::wstring& Name(std::wstring& text) override;

  AE* scene = nullptr;
  std::shared_ptr<TRACK> track;
  uint64_t index = 0;
};

// ---- Part settings ------------------------------------------------------------------------------

// Undo: the part's name becomes `oldName`; Redo: `newName`. Name: 1670 "Rename Part".
class RENAMEPARTACTION : public UNDOACTION {
 public:
  explicit RENAMEPARTACTION(const wchar_t* text) : UNDOACTION(text) {}

  void Undo() override;
  void Redo() override;
  std::wstring& Name(std::wstring& text) override;

  PART* part = nullptr;
  std::wstring oldName;
  std::wstring newName;
};

// Undo applies `styleBefore` to the part, Redo `styleAfter` (ApplyPartStyle). Name: 1663 "Style
// Change".
class CHANGEPARTSTYLEACTION : public UNDOACTION {
 public:
  explicit CHANGEPARTSTYLEACTION(const wchar_t* text) : UNDOACTION(text) {}

  void Undo() override;
  void Redo() override;
  std::wstring& Name(std::wstring& text) override;

  std::vector<std::any> styleAfter;
  std::vector<std::any> styleBefore;
  PART* part = nullptr;
};

// A part style: element 0 holding a BRUSH becomes the part's foreground brush `fgcol`; element 2
// holding a LYRIC is given to every LYRIC of the part's lyric payload by the LYRIC copy assignment,
// each line keeping its own text. Element 1 is not read; a shorter vector applies the elements it
// has; an element of another type is skipped. True. Main thread.
bool ApplyPartStyle(PART& part, const std::vector<std::any>& style);

// Undo: the part's effect chain and inside transitions become the "before" vectors; Redo: the
// "after" vectors. Name: 1664 "Effect Change".
class CHANGEPARTSEFFECTSACTION : public UNDOACTION {
 public:
  explicit CHANGEPARTSEFFECTSACTION(const wchar_t* text) : UNDOACTION(text) {}

  void Undo() override;
  void Redo() override;
  std::wstring& Name(std::wstring& text) override;

  std::vector<std::shared_ptr<EFFX>> effectsBefore;
  std::vector<std::shared_ptr<EFFX>> effectsAfter;
  std::vector<AnimationTransition> transitionsBefore;
  std::vector<AnimationTransition> transitionsAfter;
  PART* part = nullptr;
};

// ---- Audio --------------------------------------------------------------------------------------

// One saved range of a payload channel's sample block: where it starts (a byte offset into that
// channel's AUDIODATA::samples) and the saved bytes, held in a mapped temporary file whose size is
// the range's length.
struct AUDIOCHANGEENTRY {
  uint64_t offset = 0;
  std::shared_ptr<FMAP> saved;
};
// The saved audio of a CHANGEAUDIO: channel index -> saved range, in ascending channel order.
using AUDIOCHANGEDATA = std::map<uint64_t, AUDIOCHANGEENTRY>;

// Exchanges byte ranges of a part's audio with saved copies. Undo and Redo both run the exchange:
// for each entry in ascending channel order, the range's current bytes go to a new temporary file
// (GetTempFilePath, prefix "tmp"), the saved bytes go into the range, and the entry takes the new
// file in place of the old one, whose file is deleted. After a complete run the entries hold what
// was current before, so the next run restores it.
// Nothing happens without a part, without audio data in the part, or when `savedAudio` does not
// hold an AUDIOCHANGEDATA. The run stops at the first entry it cannot exchange, leaving the earlier
// ones exchanged and that entry and the later ones untouched: a channel index outside the part's
// channel list, a range that does not lie wholly inside the channel's sample block, an entry
// without a mapped file, a new file that cannot be written or mapped. An entry whose saved file is
// empty has nothing to exchange and is passed over. Name: 1660 "Change Audio".
class CHANGEAUDIO : public UNDOACTION {
 public:
  explicit CHANGEAUDIO(const wchar_t* text) : UNDOACTION(text) {}

  void Undo() override;
  void Redo() override;
  std::wstring& Name(std::wstring& text) override;

  std::shared_ptr<PART> part;
  std::any savedAudio;
};

// ---- Takes and sizes ----------------------------------------------------------------------------

// Switches a part to another take and back (a swap action: Redo = Undo). Undo: when the part's
// scene is found, switches the part to `take` through the scene's take switch (AE::SwitchTake,
// recording no undo of its own); when the switch succeeds, `part` becomes the part that then
// stands on the track and `take` the number the old part had, so the next run switches back. A
// failed switch changes nothing. Name: 1661 "Set Take".
class SWITCHTAKEACTION : public UNDOACTION {
 public:
  explicit SWITCHTAKEACTION(const wchar_t* text) : UNDOACTION(text) {}

  void Undo() override;
  void Redo() override;
  std::wstring& Name(std::wstring& text) override;

  std::shared_ptr<PART> part;
  uint64_t take = 0;
};

// A part resized (a swap action: Redo = Undo). Undo reads the part's current length
// (PART::GetLength), writes `length` into the duration of each payload the part has (image still,
// lyric, animation, Lottie, combo, PDF, map, Flash, tracker module, 3D scene, HTML, vector
// animation, ink), resets the part's length caches and keeps the length read before in `length`.
// Name: 1669 "Rezize Part".
class SETSIZEPARTUA : public UNDOACTION {
 public:
  explicit SETSIZEPARTUA(const wchar_t* text) : UNDOACTION(text) {}

  void Undo() override;
  void Redo() override;
  std::wstring& Name(std::wstring& text) override;

  std::shared_ptr<PART> part;
  // Samples.
  uint64_t length = 0;
};

// Writes `length` (samples) into the duration of each payload of `part` listed with SETSIZEPARTUA.
// Main thread.
void SetPartPayloadDurations(PART& part, uint64_t length);

// ---- XML state ----------------------------------------------------------------------------------

// An item's state before and after a change, as XML. Undo runs Apply(false), Redo Apply(true).
// Apply does something only for kind 1 (a style-player part) with `target` holding a
// std::shared_ptr<PART>: it writes the part's style-player state into the element of the state
// that is left and loads a copy of the other element into the part. The style player's state form
// belongs to the instruments subsystem, which the program does not have yet: until then no part
// carries style-player state and both elements stay as they are. Name: 1666 "Change".
class ANYXMLACTION : public UNDOACTION {
 public:
  explicit ANYXMLACTION(const wchar_t* text) : UNDOACTION(text) {}

  void Undo() override;
  void Redo() override;
  std::wstring& Name(std::wstring& text) override;
  virtual void Apply(bool redo);

  XML3::XMLElement before;
  XML3::XMLElement after;
  std::any target;
  // 1 = style-player part.
  int32_t kind = 0;
};

// ---- Lookups ------------------------------------------------------------------------------------

// The scene, in any window's scene list (W::Windows()), whose track list holds `track`; empty when
// none does. Main thread.
std::shared_ptr<AE> FindProjectOfTrack(const TRACK* track);
