#pragma once
// File audio pull: how a part whose payload is an audio or video file (FILEVIDEODATA) sounds.
//
// The payload's Media Foundation source reader decodes the file; each decoded media sample is split
// into one queue per channel, and PART::PullFileAudio hands out blocks from the front of the
// queues, so the reader's sample sizes need not match the engine's block. The pull takes no
// position: the payload's owner keeps the reader in step, repositions it and records the pending
// seek target (FILEVIDEODATA::seekTarget); the pull drops decoded audio up to that target. With a
// playback `speed` other than 1 the decoded audio passes through a real-time time stretcher that
// changes the duration by 1/speed and keeps the pitch; its input waits in a speed buffer (REBUFFER)
// and is taken in portions of at most 10 x n bytes per pass.
//
// Real time: everything the pull needs (queues, split buffers, scratch, speed buffer, stretcher)
// is made by PrepareFileAudio, outside the audio callback (at transport start, before an offline
// render, and again when the block size or the speed changes). The pull itself makes nothing: an
// unprepared payload answers kFileAudioNotPrepared, and a speed change that was not prepared plays at
// speed 1 until the next preparation. In steady state the only allocations are the reader's own
// media samples; the queues and scratch keep their capacity.
//
// PART::PullFileAudio (part, position, channel, n, device, out, reverse), declared in PART.h:
// writes up to n samples of `channel` to `out` in the engine's width (double when the device's
// sampleFormat is 1); `position` is not used. Results: 0 = n written; k + 1 = only k were
// available and written, the rest of `out` left as the caller prepared it (also 1 for a channel the
// file does not have); E_POINTER (no part, device or out); E_NOTIMPL (no file payload, or no
// reader); kFileAudioNotPrepared. The track's gain (its mixer strip, dB, used beyond 0.01 dB)
// scales the samples unless the factor lies within 0.001 of 1; a muted part writes zeros while its
// reader advances. With `reverse` and speed 1 the frames of each media sample come in reverse
// order (the order of the media samples is kept); the stretch path does not reverse.
//
// PART::IsContinuedBy (previous, next): true when both parts have file payloads with the same
// source path (resolvedPath, else fil_name; compared exactly; an empty path never matches) and the
// next part's `br` start lies within 10 samples (at the previous payload's rate, to the nearest
// sample) of the previous part's `br` end. `br` is in 100-ns units; a length of -1 runs to the end
// of the source.
//
// Sample layout: the readers opened by the suite deliver 32-bit float (interleaved, or planar when
// the media sample carries the planar attribute below). Queue entries are 32-bit floats.
//
// Threads: PrepareFileAudio on the main thread or the transport's thread while the pull does not
// run for the part; PullFileAudio on the track job's thread under the track's render mutex (two
// tracks never share a part). Channel 0's call reads and splits; the calls for the other channels
// of the same block hand out what it split (the part render calls channel 0 first).
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fxfilters/REBUFFER.h"

class PART;
class W;
namespace RubberBand {
class RubberBandStretcher;
}

// The attribute (UINT64, non-zero) that marks a media sample whose channels lie in consecutive
// equal planes instead of being interleaved.
// {1E435656-61F4-44D7-884F-779F20F3B7B6}
inline constexpr GUID kPlanarSampleAttribute = {
    0x1e435656, 0x61f4, 0x44d7, {0x88, 0x4f, 0x77, 0x9f, 0x20, 0xf3, 0xb7, 0xb6}};

// The answer of the pull for a payload that PrepareFileAudio has not prepared:
// HRESULT_FROM_WIN32(ERROR_INVALID_STATE).
inline constexpr HRESULT kFileAudioNotPrepared = static_cast<HRESULT>(0x8007139FL);

// The stretcher serves at most this many channels; more pass unstretched.
inline constexpr uint32_t kMaxStretchChannels = 100;

// The pull state of one file payload (FILEVIDEODATA::pull). Made by PrepareFileAudio; touched
// only by the pull afterwards.
struct FileAudioPullState {
  // Decoded samples not yet handed out, one queue per channel of the decoded audio.
  std::vector<std::vector<float>> queues;
  // One decoded media sample split per channel; reused as the stretcher's output.
  std::vector<std::vector<float>> split;
  // 32-bit queue data on its way to a 64-bit engine's output.
  std::vector<float> widen;
  // Decoded interleaved bytes waiting for the stretcher (speed other than 1 only).
  std::shared_ptr<REBUFFER> speedBuffer;
  // Bytes taken from the speed buffer in one pass; its size is the largest take.
  std::vector<uint8_t> byteScratch;
  // The real-time stretcher (time ratio 1/speed, pitch 1), made for `stretchChannels` channels.
  std::shared_ptr<RubberBand::RubberBandStretcher> stretcher;
  uint32_t stretchChannels = 0;
  // The speed the stretcher was made with.
  float stretchSpeed = 1.0f;
  // The block size (samples) the state was prepared for.
  uint64_t preparedBlock = 0;
  // Channel pointer arrays handed to the stretcher.
  const float* stretchIn[kMaxStretchChannels] = {};
  float* stretchOut[kMaxStretchChannels] = {};
};

// Makes or refreshes the pull state of `part`'s file payload for blocks of up to `maxBlock`
// samples on `device`: learns the decoded channel count from the reader when the payload does not
// know it, sizes the queues and scratch, and, when the payload's speed differs from 1 by 0.001 or
// more, makes the speed buffer and a stretcher for that speed (a stretcher of another speed or
// channel count is replaced). Nothing in the queues is lost. S_OK; E_POINTER for a null part or
// device; E_NOTIMPL when the part has no file payload or the payload no reader; E_OUTOFMEMORY.
// Not the audio callback (allocates): main or transport thread while the pull does not run.
HRESULT PrepareFileAudio(PART* part, const W* device, uint64_t maxBlock) noexcept;

// Moves the reader of `part`'s file payload to `partOffset` samples into the part (at `rate`),
// from the start of the payload's played range `br`, records the pending seek target and drops
// what was decoded before (queues, speed buffer, stretcher). S_OK; E_NOTIMPL when the part has no
// file payload with a reader; the reader's error otherwise. Main thread or the transport's thread
// while the pull does not run for the part (transport start, or under the track's render mutex).
HRESULT SeekFileAudio(PART& part, uint64_t partOffset, uint32_t rate) noexcept;

// Copies the first `m` entries of `queue` to `destination` and removes them (the rest moves to the
// front). False, with nothing done, when the queue is empty or m is 0; m is clamped to the queue.
// Any thread; no allocation.
bool PopFrontSamples(std::vector<float>& queue, void* destination, size_t m) noexcept;

// Multiplies `count` 64-bit samples by `gain` (widened to double). Any thread.
void ScaleSamples64(double* samples, size_t count, float gain) noexcept;
