// Marker order and the tempo lookups over a scene's marker list.
//
// Fraction comparison: the rule brings both fractions, reduced and with positive denominators, to a
// common denominator and compares the numerators. Cross-multiplying the fractions as they are,
// with the signs of the denominators moved to the numerators, gives the same order without the
// reduction; the products are taken in 128 bits (each factor has at most 64 bits) and never wrap.
// FRACTION::Reduce is not used here: it would have to divide INT64_MIN by -1 for the fraction
// INT64_MIN/-1, which traps.
#include "model/MARKER.h"

#include <algorithm>

namespace {

using Wide = __int128;

// The fraction as a numerator over a positive denominator, both widened; a zero denominator counts
// as the value 0.
struct WideFraction {
  Wide numerator;
  Wide denominator;
};

WideFraction Normalised(const FRACTION& source) noexcept {
  if (source.denominator == 0) return {0, 1};
  Wide n = source.numerator;
  Wide d = source.denominator;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  return {n, d};
}

bool FractionBefore(const FRACTION& a, const FRACTION& b) noexcept {
  if (a.denominator == b.denominator && a.denominator > 0) return a.numerator < b.numerator;
  const WideFraction x = Normalised(a);
  const WideFraction y = Normalised(b);
  return x.numerator * y.denominator < y.numerator * x.denominator;
}

}  // namespace

std::shared_ptr<MARKER> MakeMarker() { return std::make_shared<MARKER>(); }

bool PositionBefore(const PR::POSITION& a, const PR::POSITION& b) noexcept {
  if (a.m != b.m) return a.m < b.m;
  return FractionBefore(a.Fraction(), b.Fraction());
}

bool MarkerBefore(const std::shared_ptr<MARKER>& a, const std::shared_ptr<MARKER>& b) noexcept {
  if (!a || !b) return a && !b;
  return PositionBefore(a->pos, b->pos);
}

void SortMarkers(MarkerList& markers) {
  // The comparison takes its own references, so a marker stays alive while it is compared even if
  // the list entry is the only other owner.
  std::sort(markers.begin(), markers.end(), [](std::shared_ptr<MARKER> a, std::shared_ptr<MARKER> b) {
    return MarkerBefore(a, b);
  });
}

bool InsertMarker(MarkerList& markers, const std::shared_ptr<MARKER>& marker) {
  if (!marker || std::find(markers.begin(), markers.end(), marker) != markers.end()) return false;
  markers.push_back(marker);
  SortMarkers(markers);
  return true;
}

bool EraseMarker(MarkerList& markers, const MARKER* marker) {
  const auto at = std::find_if(markers.begin(), markers.end(),
                               [marker](const std::shared_ptr<MARKER>& m) { return m.get() == marker; });
  if (marker == nullptr || at == markers.end()) return false;
  markers.erase(at);
  return true;
}

void MoveMarker(MarkerList& markers, MARKER& marker, const PR::POSITION& pos) {
  marker.pos = pos;
  SortMarkers(markers);
}

int32_t TempoAtMeasure(const MarkerList& markers, uint64_t measure, std::shared_ptr<MARKER>* setter) {
  int32_t tempo = 120;
  for (const auto& marker : markers) {
    if (marker && marker->pos.m <= measure && marker->Tempo > 0) {
      tempo = marker->Tempo;
      if (setter) *setter = marker;
    }
  }
  return tempo;
}

FRACTION TimeSignatureAtMeasure(const MarkerList& markers, uint64_t measure) {
  FRACTION signature{4, 4};
  for (const auto& marker : markers) {
    if (marker && marker->pos.m <= measure && marker->beat.numerator > 0 &&
        marker->beat.denominator > 0) {
      signature = marker->beat;
    }
  }
  return signature;
}
