#pragma once
// The transport around the engine: W::PrepareTransport before every start of playback, recording
// or an offline render; W::CloseAudioDevice when the device is released; and the application
// object's transport operations that the per-buffer road calls (W::Stop, W::OnPlayRangeEnd,
// W::SetPlayPosition, W::FindNextActionMarker, W::FinishRecordings (RecordingParts.h),
// W::RequestMidiRecollect,
// W::SetPlayingSpeed, W::ResetMidiAndTrackBuffers), all declared with W; the two playback support
// operations among them are described in engine/PlaybackSupport.h.
//
// W::PrepareTransport, in order: stops a record writer that still runs; silences and clears every
// plug-in instance and MIDI output; clears every track's render buffers; sizes every track's
// buffers for the block length; prepares, outside the audio callback, everything the callback
// would otherwise have to make (the engine's channel buffers, file-audio pulls, run-time
// stretchers, part and MIDI render buffers, plug-in blocks); starts a fresh record writer thread;
// prepares the metronome. A writer thread that cannot be started throws std::system_error.
//
// W::Stop(a, b): clears playing (then asks the suite's driver to flush, RequestDravisFlush) and
// recording, sets the after-stop tail to four seconds of frames
// (no plug-in instance reaches the outputs meanwhile) and the stop-notification countdown to 3,
// sets the record writer's stop event and, when the master output was recorded, finishes that
// recording; when the tracks recorded, it waits for the record writer and finishes their recording
// parts (W::FinishRecordings without keeping takes). A stop that the audio thread makes (reverse
// play reaching 0, the end of the play range) leaves the conversion, which shows dialogs, and the
// finishing of the recording parts to the main thread: they run at the next W::Stop there (the
// main window hears of every stop through message 1475). Last, the next action marker is looked
// for from position 0 with every marker's jump counter reset.
//
// W::OnPlayRangeEnd(target, restart): with a target, the play position moves there; without one,
// a looping transport returns to the loop start (AE::range3) and any other stops.
//
// W::SetPlayPosition(position, restart): moves the play position; with restart while playing, the
// jump reset follows (ResetAfterJump: MIDI outputs and plug-in instances silenced, every track's
// buffers emptied and reset to the position); then the next action marker from
// the position (FindNextActionMarker without reset). While recording, the caller has written what
// the tracks' queues held before (the reset drops it).
//
// Threads: main thread (PrepareTransport, CloseAudioDevice, SetPlayingSpeed,
// ResetMidiAndTrackBuffers); Stop, OnPlayRangeEnd, SetPlayPosition and FindNextActionMarker are
// also called by the per-buffer handler on the audio thread with the engine mutex held; none of
// them waits for the audio thread there.
#include <cstdint>

class W;

// Sizes the engine's buffers (channel-buffer map, scratch, flags, device channel records) for the
// device as W describes it, so that the first device buffer allocates nothing. Main thread, while
// no buffer runs or under the engine mutex.
void PrepareEngineBuffers(W& app);

// Releases the recording states kept for a record writer thread (W::retiredRecordings). Only once
// no writer thread runs. Main thread.
void ClearRetiredRecordings(W& app);
