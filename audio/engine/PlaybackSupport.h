#pragma once
// Playback support of the main window object W: the operations its transport, its editing window
// and the engine rely on around playback.
//
// - W::NextPresentationCut(pos): the next cut of a presentation, looked for on the armed tracks of
//   the current scene. When parts that show a picture (PART::IsVisual) lie at pos, the first of
//   them, P, and the part N after it on its track decide: inside P's first transition (pos at or
//   after start(N) - its length) P moves on to N and N to the part after it; the cut is start(N),
//   or start(N) - length / 2 when N follows P and P has a transition (unless start(N) is not above
//   length / 2); a cut before pos becomes the start of the part after N when there is one. With no
//   picture part at pos, the smallest part start after pos on any armed track (the tracks' parts
//   are sorted first). pos itself when there is no next cut, no scene or no track.
// - W::FindNextActionMarker(pos, reset) (engine/Transport.cpp): with reset, every marker's jump
//   repeat counter becomes 0; then the first marker in list order that carries an action
//   (IsActionMarker) and stands at or after pos (its musical position in samples) becomes the
//   engine's next action marker with its position; none: no marker and position ~0.
// - W::ResetMidiAndTrackBuffers(controllersOnly) (engine/Transport.cpp): all sound and all notes
//   off on every MIDI output (W::midiOutputs), a MIDI panic and cleared input and output buffers
//   for every hosted plug-in instance, and every track's buffers emptied (TRACK::BufferOp 7).
// - W::SetMidiRenderFlag: sets W::midiRenderFlag to 1; nothing here clears it.
// - W::GetPitchBendCurveTrack(project, position, track): the track that receives recorded MIDI
//   pitch bend. The first track of `project` that is a pitch-bend curve track (whichever MIDI
//   track it serves); else a new track inserted directly after `track` (W::InsertNewTracks,
//   command 11511) holding one curve part at 0 (MakeCurvePart at the device rate) whose curve has
//   the one target {kind 28, kPitchBendPlaceholderPart, first index 0, second index -1, no name},
//   the value range {-1, 2}, one point (0, 50 %) and its header flag set. Empty for no project or
//   when no track or part could be made. `position` is not used.
// - ResetAfterJump(window, position): the same silencing, then every track of the current scene
//   empties its buffers (operation 7) and is reset to `position` (operation 2).
// - ShuttleStep / ShuttleLoop: fast forward and rewind while the shuttle is held.
// - ClearAllSolo(scene): clears every track's solo flag.
// - MidiPartPlaybackStep: one event of the real-time MIDI part player.
//
// Threads: NextPresentationCut, SetMidiRenderFlag, ClearAllSolo, GetPitchBendCurveTrack: main
// thread. FindNextActionMarker and ResetMidiAndTrackBuffers: the caller's thread (the driver's
// buffer thread for the engine step, under the engine mutex; otherwise the main thread while no
// buffer runs). ResetAfterJump:
// the thread that moves the play position (as W::SetPlayPosition). ShuttleLoop: a thread of its
// own, which touches only the current timeline's cursor and W::playPosition. MidiPartPlaybackStep:
// the MIDI player's thread, where it sleeps.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "midi/PianoRoll.h"

class AE;
class MARKER;
class MidiOutputPort;
class TRACK;
class W;

// The target kind of a curve that records MIDI pitch bend, and the GUID that stands for the MIDI
// part the bend belongs to until the recording ends (then the part's own GUID replaces it).
inline constexpr int32_t kPitchBendTargetKind = 28;
// {6AC72501-4612-4C76-822C-7B03FEA9686F}
inline constexpr GUID kPitchBendPlaceholderPart = {
    0x6ac72501, 0x4612, 0x4c76, {0x82, 0x2c, 0x7b, 0x03, 0xfe, 0xa9, 0x68, 0x6f}};

// True for a track holding exactly one part whose curve has exactly one target, of kind
// kPitchBendTargetKind with first index 0.
bool IsPitchBendCurveTrack(const TRACK& track);

// True for a marker that carries a playback action: a jump ("GoValid"), attached link presets
// ("guids"), blend layers ("bld"), effect settings ("eff"), a tempo-change target ("ToTempo2") or
// a plug-in program change ("vstv"). A marker with only a text is none.
bool IsActionMarker(const MARKER& marker);

// Sends control change 120 (all sound off) and 123 (all notes off), value 0, on each of the 16
// channels, at the start of the port's current block.
void SendAllSoundAndNotesOff(MidiOutputPort& port);

// All sound and notes off on every port of W::midiOutputs; every hosted plug-in instance of
// W::vsts gets a MIDI panic (VV::SendMidiPanic) and has its host's input and output buffers
// cleared.
void SilenceMidiOutputsAndPlugins(W& window);

void ResetAfterJump(W& window, uint64_t position);

void ClearAllSolo(AE& scene);

// The shuttle's stop flag (process-wide): ShuttleLoop runs until it is set; the shuttle's start
// clears it before it starts the thread.
inline std::atomic<bool> ShuttleStopFlag{false};

// One step of the shuttle: the current scene's current timeline cursor is read into
// W::playPosition, moved by speed / 20 samples (forward unless `direction` is -1; backwards it
// stops at 0) and written back. Nothing happens without a current scene.
void ShuttleStep(W& window, int32_t direction, int64_t speed);
// Until ShuttleStopFlag is set: waits 50 ms, then ShuttleStep.
void ShuttleLoop(W& window, int32_t direction, int64_t speed);

// The state of the real-time MIDI part player, kept from one event to the next. A new player
// starts at 120 beats per minute, 960 ticks per beat and 500 ms per beat.
struct MidiPartPlaybackState {
  // The window whose W::midiPartPlayback flag keeps the player going (null: nothing stops it).
  W* window = nullptr;
  // The output the part plays on; null: the messages are dropped (the pacing stays).
  std::shared_ptr<MidiOutputPort> output;
  // Index of the first event to play; earlier events only move the last event time.
  size_t firstEvent = 0;
  // Time of the last event (ticks).
  uint64_t lastTime = 0;
  // Short messages of the current time and channel, not yet sent.
  std::vector<uint32_t> pending;
  int32_t lastChannel = 0;
  bool sent = false;
  int32_t millisecondsPerBeat = 500;
  int32_t ticksPerBeat = 960;
  int32_t beatsPerMinute = 120;
};

// Sends `messages` on `output` in order, each at the start of its current block.
void SendMidiMessages(MidiOutputPort& output, const std::vector<uint32_t>& messages);

// One event (`index` in the part's event list) of the player: events before state.firstEvent only
// update the last event time; E_ABORT once the window's playback flag is cleared; pending
// messages are sent when the channel or the time changes; a later time sleeps (time - last) x
// milliseconds per beat / ticks per beat after something was sent; a tempo event (meta type 0x51)
// with exactly three data bytes giving a non-zero tempo sets beats per minute = 60 / (microseconds
// per beat / 1000000) and milliseconds per beat = 60000 / beats per minute (integers), any other
// tempo event changes nothing; a short message joins the pending list and sets the last channel.
// S_OK otherwise.
HRESULT MidiPartPlaybackStep(MidiPartPlaybackState& state, size_t index, const PR::MIDI::MIDIITEM& event);
