// Peak normalisation of plug-in outputs. The scan and the scaling are plain loops over the block so
// that the compiler can vectorise them; nothing allocates.
#include "engine/NonLinearSum.h"

uint64_t NormalizeToPeak(float target, float* samples, uint64_t n, bool attenuateOnly) noexcept {
  if (!samples || n == 0) {
    return n;
  }
  const float peak = PeakMagnitude(samples, static_cast<size_t>(n));
  // A silent block has no level to bring to the target; scaling it by an infinite factor would
  // only turn its zeroes into NaN.
  if (!(peak > 0.0f)) {
    return n;
  }
  const float factor = target / peak;
  if (attenuateOnly && factor >= 0.99f) {
    return n;
  }
  for (uint64_t i = 0; i < n; ++i) {
    samples[i] *= factor;
  }
  return n;
}
