#pragma once
// ResampleBuffer: converts one block of mono float samples from one rate to another through a
// RESAMPLER that the caller keeps (one per stream, so that the converter's history carries on from
// block to block and nothing is made per call). The engine uses it to bring a speed-changed track
// block (block-length frames of project time) back to the device buffer size: the "rates" are then
// the two frame counts.
//
// Real time: the first call on a fresh RESAMPLER, and a call after a change of converter kind,
// makes the converter (allocates); every later call only converts. Prepare the state at transport
// start (PrepareResampleBuffer) to keep the first buffer free of allocation too.
//
// Threads: one caller per state at a time; no lock.
#include <cstdint>

#include "fxown/RESAMPLER.h"

// The converter kind used for block resampling (libsamplerate's linear converter).
inline constexpr int kResampleBufferKind = 4;

// Makes `state` ready for mono conversion at ratio toRate / fromRate. False when it cannot be made
// or a rate is not above 0. Allocates on the first call.
inline bool PrepareResampleBuffer(double fromRate, double toRate, RESAMPLER& state) {
  if (!(fromRate > 0) || !(toRate > 0)) return false;
  return state.SetRatio(toRate / fromRate, kResampleBufferKind, 1);
}

// Converts `count` samples of `samples` at `fromRate` into `out` at `toRate`, writing at most
// `capacity` samples. Returns the number of samples written (0 to capacity), or -1 when the rates
// are not above 0, the pointers are null or the converter fails. A converter keeps a few samples
// of history, so a block may yield one sample fewer or more than count x toRate / fromRate; the
// caller pads or trims to the length it needs.
inline int ResampleBuffer(double fromRate, double toRate, const float* samples, int count, float* out,
                          int capacity, RESAMPLER& state) {
  if (!samples || !out || count < 0 || capacity < 0) return -1;
  if (!PrepareResampleBuffer(fromRate, toRate, state)) return -1;
  const long produced = state.Process(samples, count, out, capacity, false);
  if (produced < 0) return -1;
  return static_cast<int>(produced);
}
