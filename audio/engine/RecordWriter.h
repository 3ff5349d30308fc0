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
// - CreateRecordingPart(rate, track, 0): the take of the track's recording state; empty when the
//   track records nothing.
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

// The largest number of bytes drained from one channel FIFO per call.
inline constexpr uint64_t kRecordDrainBytes = 40960;

// The take that receives a track's recording: per channel, the open file of the channel's raw
// samples (appended at its end) and the channel's peak list, {sample position, peak} pairs. The
// peak lists are guarded by W::recordingLock; the files belong to whoever drains the track.
struct RECORDINGTAKE {
  struct Channel {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::vector<std::pair<int64_t, float>> peaks;
  };
  std::vector<Channel> channels;

  RECORDINGTAKE() = default;
  RECORDINGTAKE(const RECORDINGTAKE&) = delete;
  RECORDINGTAKE& operator=(const RECORDINGTAKE&) = delete;
  // Closes the files.
  ~RECORDINGTAKE();
};

// Creates (replacing) one file per path, opened for appending raw samples; null when a file
// cannot be created (the ones already created are closed again). Main thread.
std::shared_ptr<RECORDINGTAKE> OpenRecordingTake(const std::vector<std::wstring>& paths);

// The recording state of one track (TRACK::recordingState), made by whoever starts the recording
// on the track, before the transport starts, and left alone while it runs.
struct TrackRecording {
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
  // While set, nothing is written for the track (another capture takes its input).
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

// The id of the record writer thread that runs, or 0 (set by the thread when it starts).
extern std::atomic<DWORD> RecordWriterThreadId;
