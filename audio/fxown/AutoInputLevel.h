#pragma once
// AutoInputLevel: the gain factor that brings a block of live input to a working level, used by
// the engine to set an armed track's live gain while the transport is stopped. The factor aims the
// block's RMS at 0.2 without letting its peak pass 0.9:
//   factor = min(0.2 / RMS, 0.9 / peak), clamped to 0.1 to 8;
//   1 when the peak is below 1e-5 (nothing to measure), 8 when only the RMS is below 1e-5.
//
// Threads: none of its own; no allocation, no lock (audio thread).
#include <algorithm>
#include <cmath>
#include <cstddef>

inline float AutoInputLevel(const float* samples, size_t count) noexcept {
  if (!samples || count == 0) return 1.0f;
  double peak = 0;
  double sumSquares = 0;
  for (size_t i = 0; i < count; ++i) {
    const double value = samples[i];
    peak = std::max(peak, std::fabs(value));
    sumSquares += value * value;
  }
  if (peak < 1e-5) return 1.0f;
  const double rms = std::sqrt(sumSquares / static_cast<double>(count));
  if (rms < 1e-5) return 8.0f;
  const double factor = std::min(0.2 / rms, 0.9 / peak);
  return static_cast<float>(std::clamp(factor, 0.1, 8.0));
}
