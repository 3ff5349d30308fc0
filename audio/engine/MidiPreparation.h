#pragma once
// MIDI event preparation for playback: W::CollectPlaybackMidi (shell/W.h) gives every part of the
// current scene that produces MIDI a complete, time-ordered list of its events (sample times from
// the part start) and the cursors of the first event at or after the play position p.
//
// Modes:
// - 0 (immediate; playback or offline render start, on the calling thread): writes each part's
//   active list (PART::midiEvents) and sets its dispatch, instrument and port cursors; first empties
//   every plug-in instance's pending queue with room for 10000 events and positions the media
//   parts at p. The merged per-track lists are rebuilt afterwards (MergeTrackMidi).
// - 1 (staged; a detached background thread while playing): writes each part's staged list and
//   staged cursors, then sets the engine's MIDI re-collect state to 2. The MIDI payload carries no
//   changed mark, so every MIDI part is collected again; the swap of mode 2 then never replaces a
//   part's list with a staged list that no collection wrote.
// - 2 (swap; the thread of the device buffer): exchanges every MIDI part's staged and active lists
//   and takes the staged cursors (dispatch cursor, and the second one for the instrument and port
//   cursors), then rebuilds the merged lists.
//
// A collection that starts while another runs returns at once (an atomic test-and-set busy mark,
// cleared when a collection ends, before mode 1 reports its staged lists ready).
//
// Sources of a part's list, the first that applies: scale and chord payloads (their own
// collection), the plain piano roll at 960 ticks per quarter, Guido and Byzantine score parts
// (the score bridge). Parts whose source does not exist in this program yet (raw score text,
// score-editor parts, drum loops, style parts) get an empty list. Then, in this order: the chase
// of held notes at p (PART::ChaseNotesAt) and the track's channel override
// (PART::ApplyChannelOverride). Pitch-bend curves, tempo ramps, the tempo-track curve, the beat
// map, MIDI-filter effects and the plug-in prefeed have no service here yet and change nothing;
// the legato order (PART::ApplyLegatoOrder) waits for a legato mode in the MIDI payload.
//
// Threads: see the modes. Mode 1 writes only staged lists and cursors; the merged lists, read by
// the track render on the audio thread, are rebuilt only by modes 0 and 2.
#include <cstdint>

class AE;

// The busy mark of the collection: TryMarkMidiCollectionBusy sets it and answers true when it was
// clear (one atomic test-and-set); ClearMidiCollectionBusy clears it. W::CollectPlaybackMidi takes
// and clears it around its work; whoever else holds it keeps every collection from running. Any
// thread.
bool TryMarkMidiCollectionBusy() noexcept;
void ClearMidiCollectionBusy() noexcept;

// For every track of `scene` that has engine state: its merged list becomes a copy of every event
// of every part's active list, in part order, with the part start added to its sample time,
// ordered by time (equal times keep their order); room for at least 1000 events; the cursor
// becomes all ones. Tracks without engine state are passed over. Modes 0 and 2 of the collection.
void MergeTrackMidi(AE& scene);
