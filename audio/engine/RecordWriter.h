#pragma once
// The record writer: while the project records, the audio callback only appends each armed track's
// captured input to the track's channel FIFOs; this writer moves it to disk on a background thread
// of its own at idle priority (W::RecordWriterThread), woken once per device buffer. A take is
// written either as one raw sample file per channel or, when the track has a sink writer, as one
// interleaved stream per track through IMFSinkWriter. Every written block also appends a
// (position, peak) pair to the channel's peak list of the take, which the editing window draws
// while the recording grows.
//
// The W operations (declared in shell/W.h, defined in RecordWriter.cpp):
// - StartRecordWriter: stops a writer that still runs, makes the wake event (auto-reset) and the
//   stop event (manual-reset) when missing, resets both and starts the writer thread (detached).
//   Main thread, while the transport is stopped.
// - StopRecordWriter: sets the stop event and waits, in steps of 100 ms, until no writer runs. The
//   writer finishes the drain it is in and ends at its next wait. Main thread.
// - RecordWriterThread: the thread body; returns the wait result that ended it.
// - WriteRecordedChannel(track, channel): drains up to 40960 bytes of one channel FIFO of `track`
//   into its take. Called by the writer thread (under the track's record mutex) and by the track
//   render job (without it). It never waits for a lock: when another caller is draining the same
//   track it returns at once and the data stays in the FIFO for the next call.
// - The recording part that receives the track's audio is made, with the recording state below,
//   by W::GetRecordingPart (RecordingParts.h); the writer asks for it without force before every
//   block and writes nothing for a track that has none.
//
// Drain buffers: the writer drains into buffers of the track's recording state, never into the
// track channels' work buffers, which the render job of the same track uses at the same time.
// With a sink writer, channel 0's call drains every channel; a channel whose FIFO holds fewer
// bytes than channel 0's block is filled up with silence, so every frame of the interleaved block
// is defined. Sample times are computed from the number of frames written (not by adding up
// truncated block durations), so they never drift and the peak position is the exact frame count.
//
// Units: samples are 32-bit floats, or 64-bit when W::sampleFormat is 1 (B = 4 or 8 bytes); sink
// writer times are 100-ns units.
#include <windows.h>

#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class PART;
class TRACK;
class W;

// The largest number of bytes drained from one channel FIFO per call.
inline constexpr uint64_t kRecordDrainBytes = 40960;

// The take that receives a track's recording: per channel, the open file of the channel's raw
// samples (appended at its end) and the channel's peak list, {sample position, peak} pairs. The
// peak lists are guarded by W::peakListLock; the files belong to whoever drains the track.
struct RECORDINGTAKE {
  struct Channel {
    // INVALID_HANDLE_VALUE when the file could not be created (nothing is written for it) and on
    // the sink-writer road, where the channel holds only its peak list.
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring path;
    std::vector<std::pair<int64_t, float>> peaks;
  };
  std::vector<Channel> channels;

  RECORDINGTAKE() = default;
  RECORDINGTAKE(const RECORDINGTAKE&) = delete;
  RECORDINGTAKE& operator=(const RECORDINGTAKE&) = delete;
  // Closes the files.
  ~RECORDINGTAKE();
};

// Creates (replacing) one file per path, opened for appending raw samples and shared for reading
// and writing; a file that cannot be created keeps INVALID_HANDLE_VALUE. Main thread.
std::shared_ptr<RECORDINGTAKE> OpenRecordingTake(const std::vector<std::wstring>& paths);

// The recording state of one track (TRACK::recordingState), made by W::GetRecordingPart with the
// recording part and left alone while the recording runs; finishing the part clears `part`.
struct TrackRecording {
  // The track's recording part (in the track's parts while set); null once it was finished.
  std::shared_ptr<PART> part;
  // The file the sink writer writes (empty on the raw-file road).
  std::wstring file;
  // Bits per sample of the stream handed to the sink writer: the engine's width, 32 or 64.
  int32_t bits = 32;
  // Set when the track's format cannot be encoded here and a WAV file is recorded instead.
  bool formatReplaced = false;
  // Held by the writer thread while it drains the track.
  std::mutex recordMutex;
  // Guards the drain buffers; only ever taken with try_lock.
  std::mutex drainMutex;
  // The take; null = the track records nothing.
  std::shared_ptr<RECORDINGTAKE> take;
  // The sink writer that takes the track's audio, with its audio stream index; null = the take's
  // files are written.
  Microsoft::WRL::ComPtr<IMFSinkWriter> sinkWriter;
  DWORD streamIndex = 0;
  // The frames given to the sink writer so far, and the time stamp of the next one (100-ns units,
  // always the time of `writtenFrames`).
  uint64_t writtenFrames = 0;
  int64_t writtenDuration = 0;
  // The finishing exclusion: while set, nothing is written for the track (another capture takes
  // its input) and W::FinishRecordings leaves the track alone.
  std::shared_ptr<void> alternateCapture;
  // A video-armed track writes its audio into its video capture's sink writer (when set) instead.
  uint8_t videoArmed = 0;
  Microsoft::WRL::ComPtr<IMFSinkWriter> videoCaptureWriter;
  DWORD videoCaptureStreamIndex = 0;
  // One drain buffer per channel, kRecordDrainBytes each (made with the state).
  std::vector<std::vector<uint8_t>> drainBuffers;
};

// A recording state for a track of `channels` channels with its drain buffers, holding `take`.
// Main thread.
std::shared_ptr<TrackRecording> MakeTrackRecording(size_t channels, std::shared_ptr<RECORDINGTAKE> take);

// Writes everything still queued in `track`'s channel FIFOs to its take (W::WriteRecordedChannel
// until the FIFOs are empty or nothing moves). The caller makes sure that no writer thread drains
// the track meanwhile. Main thread, after the transport stopped.
void DrainRecordedTrack(W& app, const std::shared_ptr<TRACK>& track);

// The id of the record writer thread that runs, or 0 (set by the thread when it starts).
extern std::atomic<DWORD> RecordWriterThreadId;
