#pragma once
// RESAMPLER: the engine's sample-rate converter over the cross-built libsamplerate, for blocks of
// 32-bit float frames. The run-time speed change of a track uses its linear converter (kind 4) one
// channel at a time.
//
// Real time: SetRatio makes the converter (allocates) only when the kind or the channel count
// changes; a ratio change alone, and Process, never allocate. Call SetRatio once outside the audio
// callback (at transport start) with the kind and channels that the callback will use.
//
// Threads: one owner at a time; no lock of its own.
#include <samplerate.h>

#include <cmath>
#include <memory>

class RESAMPLER {
 public:
  RESAMPLER() = default;
  RESAMPLER(const RESAMPLER&) = delete;
  RESAMPLER& operator=(const RESAMPLER&) = delete;
  ~RESAMPLER() {
    if (state_) src_delete(state_);
  }

  // Output frames per input frame = `ratio` (above 0), with converter `kind` (libsamplerate's
  // numbering; 4 = linear) on `channels` interleaved channels. Nothing happens when the ratio is
  // within 0.001 of the current one and kind and channels are unchanged. A new kind or channel
  // count makes a new converter. False when the converter cannot be made or the ratio is invalid.
  bool SetRatio(double ratio, int kind, int channels) {
    if (!(ratio > 0)) return false;
    if (state_ && kind == kind_ && channels == channels_) {
      if (std::fabs(ratio - ratio_) > 0.001) ratio_ = ratio;
      return true;
    }
    if (state_) src_delete(state_);
    int error = 0;
    state_ = src_new(kind, channels, &error);
    if (!state_) return false;
    kind_ = kind;
    channels_ = channels;
    ratio_ = ratio;
    return true;
  }

  double Ratio() const noexcept { return ratio_; }

  // Converts `inputFrames` frames of `input` into `output` (room for `outputCapacity` frames);
  // `end` marks the last input. Returns the frames produced, or a negative number on error (no
  // converter, or the converter's error).
  long Process(const float* input, long inputFrames, float* output, long outputCapacity, bool end) {
    if (!state_) return -1;
    SRC_DATA data{};
    data.data_in = input;
    data.data_out = output;
    data.input_frames = inputFrames;
    data.output_frames = outputCapacity;
    data.end_of_input = end ? 1 : 0;
    data.src_ratio = ratio_;
    if (src_process(state_, &data) != 0) return -1;
    return data.output_frames_gen;
  }

 private:
  SRC_STATE* state_ = nullptr;
  int kind_ = -1;
  int channels_ = 0;
  double ratio_ = 1.0;
};

// A new converter without a ratio (SetRatio makes it usable). Allocates.
inline std::shared_ptr<RESAMPLER> CreateResampler() { return std::make_shared<RESAMPLER>(); }
