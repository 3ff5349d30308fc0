#pragma once
// Recording parts: while the application records, every armed track owns one part that is being
// recorded, made by W::GetRecordingPart together with the track's recording state (RecordWriter.h)
// that says where the per-buffer writer puts the track's audio:
// - one file written through a sink writer of our own: WAV (the PCM subtype; 32-bit float
//   samples, 64-bit when the engine runs 64-bit) or FLAC (16 bits). MP3, WMA 9, AAC and Opus have
//   no encoder where the program runs: such a track records a WAV file instead, and W::Record tells
//   the user once per start;
// - otherwise (the program's raw-format id, all zero, anything else) one raw file of samples per
//   recorded channel, named by MakeTempFilePath("au", "raw").
// The part's channels are the device inputs routed to the track (links from the audio device,
// kind 1); a track without such a link, or with a matte link, records nothing. A mono track that
// records more channels gets its links spread over them (OnRecordingChannels).
//
// W operations (declared in shell/W.h):
// - MakeRecordingFileName(track, folder): "<folder>\<track name>-<i>.<ext>" for the first i in
//   1..100 whose file can be created anew ("<folder>\audio\..." while UseMediaSubfolders is on; the
//   folder is made with its parents); the extension is that of what the track records ("wav" for
//   the formats recorded as WAV, "flac", "obr" for the raw roads). When no candidate can be
//   created, or the folder is empty, MakeTempFilePath("au", ext). Empty for no track.
// - GetRecordingPart(rate, track, force): the track's recording part when it has one; else, only on
//   the main thread or with force, a new one at W::playPosition named "Record" with the track's
//   colour, appended to the track, with its destination set up. A destination that cannot be set
//   up leaves the part without one: nothing is written and finishing removes it.
// - FinishRecordedPart(part, track, undo, kept, keepTakes): nothing (false) unless `part` is the
//   track's recording part. Whatever is still queued for the track is written first. Sink-writer
//   road: the file is completed and the recording part is replaced by the parts that importing the
//   file makes (W::AskMediaFilesToInsert: its reader open, so it plays), each named "Part" at the
//   same position (the solid colour kept in workspace mode 0), with a delete-part undo action each;
//   a file the import cannot open still gets a part naming it, without a reader; true. Raw road:
//   the channel files are closed and attached to the part's channels (AUDIODATA::path), the part
//   stays (a delete-part undo action, listed in `kept`) unless the last channel recorded nothing,
//   then it is removed; without keepTakes a part with takes switches to its first take and is
//   selected. False.
// - FinishRecordings(keepTakes): FinishRecordedPart for the parts of every armed track of the
//   current scene that is not excluded (TrackRecording::alternateCapture), each track's undo
//   actions pushed as one group; the parts kept in raw form are returned. Main thread.
// - Record(): recording on, a recording part (forced) for every armed track at the play position,
//   the transport prepared and playing. Main thread.
//
// Locks: W::recordingLock (making and dropping recording parts) is taken first; inside it the
// scene's link lock and W::peakListLock are taken one at a time, never together. The part lists
// change on the main thread under the engine mutex, so that a buffer never walks a list being
// changed. Threads: GetRecordingPart on any thread (creation as said above); the others on the
// main thread, where a stop finishes the recordings once the record writer thread has ended, and
// FinishRecordedPart / FinishRecordings also on the driver's buffer thread at a loop wrap
// (WrapLoopRecording), with the record writer held off the tracks.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "shell/AppState.h"

class AE;
class TRACK;
class W;
struct LINK;

// kRawRecordingFormat (shell/AppState.h), the program's raw audio format id, is recorded as one raw
// file per channel here.

// The Media Foundation audio subtype of WAVE format tag `tag` (MP3 0x55, WMA 9 0x162, AAC 0x1610,
// FLAC 0xF1AC, Opus 0x704F, PCM 1).
constexpr GUID AudioSubtypeOfTag(uint32_t tag) noexcept {
  return {tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// How a track's recording format is recorded here.
enum class RecordingRoad {
  Wav,       // the PCM subtype: our WAV writer
  Flac,      // our FLAC writer
  WavInstead,  // MP3, WMA 9, AAC, Opus: no encoder here, recorded as WAV
  RawFiles,  // anything else: one raw file per channel
};
RecordingRoad RecordingRoadOf(const GUID& format) noexcept;

// Spreads `track`'s device links over `channels` track channels (a function object for
// AE::ModifyLinks; runs under the exclusive link lock). Every link from a device channel to the
// track and every link from the track to a device channel is taken out (the others keep their
// place); the input links are appended again in their order with track channels 0, 1, ...; then,
// for each track channel i, every output link is appended again with source channel i. The copies
// beyond the first of an output link get a new GUID (two links never share an identity).
struct SpreadTrackLinks {
  std::shared_ptr<TRACK> track;
  uint64_t channels = 0;
  void operator()(std::vector<LINK>& links) const;
};

// When a track of `oldCount` == 1 channel starts recording `newCount` > 1 channels: spreads its
// links (under the scene's link lock), recounts its channels with notification and resizes its
// render buffers. Otherwise nothing. Main thread (or a forced recording start).
void OnRecordingChannels(W& window, const std::shared_ptr<TRACK>& track, uint64_t oldCount, uint64_t newCount);

// A jump of the play position while the transport runs. Recording: a null `position` means the
// scene's selection start (unless `noSelection`: then the play position stays); every track's
// recording part is finished (kept as it is, or replaced by its file's part) and recording goes
// on in a new recording part at the new position (W::SetPlayPosition with restart). Playing: with a
// position, W::SetPlayPosition there with restart; without one, W::restartOnJump clear: the
// transport stops, the scene's current timeline cursor takes the play position and the views are
// told; set: playback restarts from the selection start, or from the play position when
// `noSelection` is set or the scene has no selection. Main thread; the recording part holds the
// engine mutex, so no buffer runs meanwhile.
void JumpDuringTransport(W& window, const uint64_t* position, bool noSelection);

// The loop wrap while recording in loop mode, run by the engine step (the driver's buffer thread,
// under the engine mutex) when the play position passed the loop end: the play position becomes
// `loopStart`; the recordings are finished keeping takes (W::FinishRecordings(true)); each part
// kept in raw form leaves its track and becomes, followed by its own takes, the take list of the
// track's new recording part (forced), whose take index becomes the number of takes (a track that
// gets no new recording part keeps the old part). A track that recorded through a sink writer has
// its pass imported as a part and goes on recording into a new file. Then W::SetPlayPosition with
// restart. The record writer thread is held off each recorded track meanwhile (its record mutex);
// waits only for a drain that thread is in, never for the main thread; shows nothing.
void WrapLoopRecording(W& window, uint64_t loopStart);

// The recording side of AE::OnTrackArmChanged (installed as W::trackArmHook): while `window`
// records, an armed `track` gets its recording part (W::GetRecordingPart without force, at the
// scene's sample rate); a disarmed one has its first recording part finished
// (W::FinishRecordedPart, no lists, no takes kept). Main thread.
void RecordingTrackArmChanged(W& window, AE& scene, const std::shared_ptr<TRACK>& track);
