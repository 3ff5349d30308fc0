#pragma once
// The engine's one rule for combining signals, and the contribution counting that goes with it.
//
// The engine never adds two blocks linearly. Wherever a block meets another block of the same
// device buffer (parts and instruments on a track channel, sources on a bus channel, buses and
// tracks on a device output) the existing sample a and the incoming sample b become
//   a + b - a*b   when a or b is 0 or positive,
//   a + b + a*b   when both are negative,
// which is the two-step form ((a+1), (b+1), product or 2(a'+b') - a'b' - 2, minus 1) multiplied
// out. The expanded form is used because it is exact where it matters: 0 is the identity (summing
// into silence gives the incoming sample bit for bit, also for tiny samples that a + 1 would round
// away). Examples: 0.5 with 0.5 gives 0.75, -0.5 with -0.5 gives -0.75, 0.5 with -0.5 gives 0.25.
//
// Every destination counts its contributions per device buffer: the first contribution at unity
// gain (0.99 to 1.01, inclusive) is copied unchanged, every other one is summed with the rule
// above. `SampleAccumulator` carries a float buffer with its count; AccumulateSamples is the same
// rule for either sample width (the 64-bit engine sums doubles with the same formula).
//
// Threads: none of their own. These run on the audio threads on every sample of a mix: they never
// allocate, lock or throw. The caller owns the target buffer for the call; a target shared across
// threads is protected by its owner's mutex.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The dead band of unity gain used by accumulators and FIFO appends: gains within 0.99 to 1.01
// (inclusive) count as 1 and are not applied.
constexpr bool IsUnityGain(double gain) noexcept { return gain >= 0.99 && gain <= 1.01; }

// The non-linear sum of an existing sample `a` and an incoming sample `b` (nominally -1 to 1).
template <typename T>
constexpr T NonLinearSum(T a, T b) noexcept {
  const T product = a * b;
  return (a < T(0) && b < T(0)) ? a + b + product : a + b - product;
}

// Sums `n` samples of `source` into `target` with NonLinearSum, sample by sample. T and S may
// differ (a float source into a double target is widened). Null pointers or n = 0: nothing.
template <typename T, typename S>
inline void SumSamplesInto(T* target, const S* source, size_t n) noexcept {
  if (!target || !source) {
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    target[i] = NonLinearSum(target[i], static_cast<T>(source[i]));
  }
}

// The largest magnitude among `n` samples; 0 for none. NaN samples are passed over.
template <typename T>
inline T PeakMagnitude(const T* samples, size_t n) noexcept {
  T peak = 0;
  if (!samples) {
    return peak;
  }
  for (size_t i = 0; i < n; ++i) {
    const T magnitude = std::fabs(samples[i]);
    if (magnitude > peak) {
      peak = magnitude;
    }
  }
  return peak;
}

// The accumulator rule on `buffer` (the target) with its contribution `count`:
// - nothing when `buffer` is null or n is 0;
// - with samples: count 0 and unity gain copy the n samples into [at, at + n); otherwise each
//   sample b = gain x incoming is summed into the target (with nanGuard: a NaN in the target is
//   replaced by b, an incoming NaN leaves the target sample as it is);
// - without samples (silence): count 0 zeroes the target range, a later contribution leaves it;
// - unless noCount, count goes up by 1.
template <typename T>
inline void AccumulateSamples(T* buffer, int32_t& count, const T* samples, uint64_t n, float gain,
                              uint64_t at, bool noCount, bool nanGuard) noexcept {
  if (!buffer || n == 0) {
    return;
  }
  T* target = buffer + at;
  if (samples) {
    if (count == 0 && IsUnityGain(gain)) {
      std::memcpy(target, samples, static_cast<size_t>(n) * sizeof(T));
    } else {
      const T g = static_cast<T>(gain);
      for (uint64_t i = 0; i < n; ++i) {
        const T b = g * samples[i];
        if (nanGuard) {
          if (std::isnan(target[i])) {
            target[i] = b;
          } else if (!std::isnan(b)) {
            target[i] = NonLinearSum(target[i], b);
          }
        } else {
          target[i] = NonLinearSum(target[i], b);
        }
      }
    }
  } else if (count == 0) {
    std::memset(target, 0, static_cast<size_t>(n) * sizeof(T));
  }
  if (!noCount) {
    ++count;
  }
}

// A float buffer with the number of contributions it received since its owner last reset the
// count (normally once per device buffer). The owner of the buffer owns the record.
struct SampleAccumulator {
  // The target samples; null = no target (Add does nothing).
  float* buffer = nullptr;
  // Contributions received since the owner's last reset.
  int32_t count = 0;

  // Adds `n` samples (null = silence) at sample offset `at` of the buffer with the accumulator
  // rule above. The caller guarantees that [at, at + n) lies inside the buffer. Audio threads.
  void Add(const float* samples, uint64_t n, float gain, uint64_t at, bool noCount,
           bool nanGuard) noexcept {
    AccumulateSamples(buffer, count, samples, n, gain, at, noCount, nanGuard);
  }
};

// Scales `n` samples in place so that their peak magnitude becomes `target`, and returns n.
// With attenuateOnly the block is left as it is unless the factor (target / peak) is below 0.99,
// so a block is only ever made quieter. A silent block (peak 0) is always left unchanged. Used on
// plug-in outputs. Audio threads; no allocation.
uint64_t NormalizeToPeak(float target, float* samples, uint64_t n, bool attenuateOnly) noexcept;

// The same record for a 64-bit (double) target: the offline render's 64-bit caller buffer.
struct SampleAccumulator64 {
  double* buffer = nullptr;
  int32_t count = 0;

  void Add(const double* samples, uint64_t n, float gain, uint64_t at, bool noCount,
           bool nanGuard) noexcept {
    AccumulateSamples(buffer, count, samples, n, gain, at, noCount, nanGuard);
  }
};
