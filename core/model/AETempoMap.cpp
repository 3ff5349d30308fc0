// The scene's tempo map in beats (see AE.h): the measures form runs between the measures that
// carry markers; inside a run every measure has the same tempo and time signature
// (TempoAtMeasure, TimeSignatureAtMeasure), so a run converts between beats and samples linearly.
// This is the walk of AE::MeasureAt, counted in beats instead of samples.
#include <cmath>

#include "midi/POSITION.h"
#include "model/AE.h"
#include "model/MARKER.h"

namespace {

// The first marker measure after `measure`, or all ones when none follows.
uint64_t NextMarkerMeasure(const MarkerList& markers, uint64_t measure) {
  uint64_t next = ~0ull;
  for (const auto& marker : markers) {
    if (marker && marker->pos.m > measure && marker->pos.m < next) next = marker->pos.m;
  }
  return next;
}

// Beats in one measure of the signature in force at `measure`.
double BeatsPerMeasure(const MarkerList& markers, uint64_t measure) {
  const FRACTION signature = TimeSignatureAtMeasure(markers, measure);
  return static_cast<double>(signature.numerator) * 4.0 / static_cast<double>(signature.denominator);
}

}  // namespace

double AE::PositionToBeat(const PR::POSITION& position) {
  double beat = 0;
  uint64_t measure = 0;
  while (measure < position.m) {
    const uint64_t next = NextMarkerMeasure(markers, measure);
    const uint64_t end = next < position.m ? next : position.m;
    beat += static_cast<double>(end - measure) * BeatsPerMeasure(markers, measure);
    measure = end;
  }
  if (position.d > 0) beat += static_cast<double>(position.n) * 4.0 / static_cast<double>(position.d);
  return beat;
}

uint64_t AE::BeatToSample(double beat) {
  if (!(beat > 0)) return 0;
  const double rate = GetSampleRate();
  double startBeat = 0;
  double startSample = 0;
  uint64_t measure = 0;
  for (;;) {
    const double samplesPerBeat = 60.0 / static_cast<double>(TempoAtMeasure(markers, measure)) * rate;
    const uint64_t next = NextMarkerMeasure(markers, measure);
    const double endBeat =
        next == ~0ull ? beat + 1
                      : startBeat + static_cast<double>(next - measure) * BeatsPerMeasure(markers, measure);
    if (beat < endBeat) {
      return static_cast<uint64_t>(std::llround(startSample + (beat - startBeat) * samplesPerBeat));
    }
    startSample += (endBeat - startBeat) * samplesPerBeat;
    startBeat = endBeat;
    measure = next;
  }
}
