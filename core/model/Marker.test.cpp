// Markers: the constructed record, the marker order (kept after every change of the list), and the
// tempo and time signature lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "model/MARKER.h"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr uint64_t kLastMeasure = std::numeric_limits<uint64_t>::max();

PR::POSITION At(uint64_t m, int64_t n = 0, int64_t d = 1) {
  PR::POSITION p;
  p.m = m;
  p.n = n;
  p.d = d;
  return p;
}

std::shared_ptr<MARKER> MarkerAt(uint64_t m, int64_t n = 0, int64_t d = 1) {
  auto marker = MakeMarker();
  marker->pos = At(m, n, d);
  return marker;
}

std::shared_ptr<MARKER> TempoMarker(uint64_t m, int32_t tempo, int64_t n = 0, int64_t d = 1) {
  auto marker = MarkerAt(m, n, d);
  marker->Tempo = tempo;
  return marker;
}

std::shared_ptr<MARKER> SignatureMarker(uint64_t m, int64_t beats, int64_t unit) {
  auto marker = MarkerAt(m);
  marker->beat = FRACTION{beats, unit};
  return marker;
}

bool InMarkerOrder(const MarkerList& markers) {
  return std::is_sorted(markers.begin(), markers.end(), MarkerBefore);
}

}  // namespace

TEST(Marker, ConstructedMarkerHoldsTheDefaults) {
  const auto m = MakeMarker();
  EXPECT_EQ(m->pos.m, 0u);
  EXPECT_EQ(m->pos.n, 0);
  EXPECT_EQ(m->pos.d, 1);
  EXPECT_EQ(m->pos.word, 0);
  EXPECT_EQ(m->beat, (FRACTION{0, 1}));
  EXPECT_EQ(m->Tempo, 0);
  EXPECT_TRUE(m->t.empty());
  EXPECT_TRUE(m->bld.empty());
  EXPECT_EQ(m->pim, (FRACTION{0, 1}));
  EXPECT_EQ(m->ToTempo, 0);
  EXPECT_EQ(m->ToTempo2, 0);
  EXPECT_EQ(m->ToTempo2s, 0u);
  EXPECT_FALSE(m->unsaved);
  EXPECT_FALSE(m->GoValid);
  EXPECT_EQ(m->gopos.m, 0u);
  EXPECT_EQ(m->gopos.d, 1);
  EXPECT_EQ(m->NumGoLoops, 1);
  EXPECT_EQ(m->actionCounter, 0);
  EXPECT_FALSE(m->ef2);
  EXPECT_TRUE(m->guids.empty() && m->vts.empty() && m->vtsbetw.empty());
  EXPECT_FALSE(m->callback);
  EXPECT_EQ(m->vtsv, 0);
  EXPECT_FALSE(m->vtstrs);
  EXPECT_FALSE(m->trsm);
  EXPECT_EQ(m->trmode, 0);
  EXPECT_TRUE(m->eff.empty());
  EXPECT_EQ(m->colv, 0);
  EXPECT_EQ(m->col.a, 0.0f);
  EXPECT_FALSE(m->vstv);
  EXPECT_EQ(m->vstva, 0);
  EXPECT_EQ(m->lstm, 0);
  EXPECT_TRUE(m->loms.empty());
  EXPECT_EQ(m->lom, 0);
  EXPECT_EQ(m->lock, 0);
}

TEST(Marker, OrderComparesMeasuresThenFractionValues) {
  struct Case {
    const char* label;
    PR::POSITION a;
    PR::POSITION b;
    bool aFirst;
    bool bFirst;
  };
  const Case cases[] = {
      {"smaller measure first", At(0, 9, 10), At(1), true, false},
      {"1/3 before 1/2", At(4, 1, 3), At(4, 1, 2), true, false},
      {"2/4 equals 1/2", At(4, 2, 4), At(4, 1, 2), false, false},
      {"0/5 equals 0/1", At(4, 0, 5), At(4, 0, 1), false, false},
      {"measures compare unsigned", At(kLastMeasure), At(0), false, true},
      {"negative denominator", At(2, 1, -2), At(2, 1, 3), true, false},
      {"equal negative denominators compare by value", At(2, 1, -4), At(2, 2, -4), false, true},
      {"fractions whose 64-bit cross products wrap", At(3, kMax - 1, kMax), At(3, kMax - 2, kMax - 1),
       false, true},
      {"INT64_MIN over -1 is 2^63, above 1", At(3, kMin, -1), At(3, 1, 1), false, true},
      {"a zero denominator counts as 0", At(3, 5, 0), At(3, 0, 1), false, false},
      {"zero denominator before a half", At(3, 5, 0), At(3, 1, 2), true, false},
      {"same position", At(7, 3, 8), At(7, 3, 8), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(PositionBefore(c.a, c.b), c.aFirst);
    EXPECT_EQ(PositionBefore(c.b, c.a), c.bFirst);
    auto a = MakeMarker();
    auto b = MakeMarker();
    a->pos = c.a;
    b->pos = c.b;
    EXPECT_EQ(MarkerBefore(a, b), c.aFirst);
    EXPECT_EQ(MarkerBefore(b, a), c.bFirst);
  }
}

TEST(Marker, SortedListFollowsTheOrderAndPutsNullEntriesLast) {
  auto half = MarkerAt(1, 1, 2);
  auto third = MarkerAt(1, 1, 3);
  auto last = MarkerAt(0);
  auto first = MarkerAt(0, -1, 4);
  MarkerList markers{half, nullptr, last, third, first};
  SortMarkers(markers);
  EXPECT_EQ(markers, (MarkerList{first, last, third, half, nullptr}));

  // Setting one marker's measure to the largest value puts it last.
  MoveMarker(markers, *first, At(kLastMeasure));
  EXPECT_EQ(markers, (MarkerList{last, third, half, first, nullptr}));
}

TEST(Marker, InsertEraseAndMoveKeepTheOrder) {
  MarkerList markers;
  auto a = MarkerAt(5);
  auto b = MarkerAt(2, 1, 2);
  auto c = MarkerAt(2, 1, 3);
  EXPECT_TRUE(InsertMarker(markers, a));
  EXPECT_TRUE(InsertMarker(markers, b));
  EXPECT_TRUE(InsertMarker(markers, c));
  EXPECT_EQ(markers, (MarkerList{c, b, a}));

  EXPECT_FALSE(InsertMarker(markers, b)) << "already listed";
  EXPECT_FALSE(InsertMarker(markers, nullptr));
  EXPECT_EQ(markers.size(), 3u);

  MoveMarker(markers, *a, At(0));
  EXPECT_EQ(markers, (MarkerList{a, c, b}));

  EXPECT_TRUE(EraseMarker(markers, c.get()));
  EXPECT_EQ(markers, (MarkerList{a, b}));
  EXPECT_FALSE(EraseMarker(markers, c.get())) << "no longer listed";
  EXPECT_FALSE(EraseMarker(markers, nullptr));
  EXPECT_EQ(markers, (MarkerList{a, b}));
}

TEST(Marker, OrderHoldsAfterEveryChangeOfARandomEditSequence) {
  std::mt19937_64 random(20240611);
  // Few measures and small fractions so that ties and equal values are frequent; now and then an
  // extreme value.
  auto randomPosition = [&random]() {
    const uint64_t pick = random() % 20;
    if (pick == 0) return At(kLastMeasure, 1, 2);
    if (pick == 1) return At(1, kMax - 1, kMax);
    if (pick == 2) return At(1, 3, 0);
    const int64_t d = static_cast<int64_t>(random() % 7) - 3;
    return At(random() % 4, static_cast<int64_t>(random() % 9) - 4, d);
  };
  MarkerList markers;
  for (int step = 0; step < 600; ++step) {
    const uint64_t action = markers.empty() ? 0 : random() % 3;
    if (action == 0) {
      auto marker = MakeMarker();
      marker->pos = randomPosition();
      ASSERT_TRUE(InsertMarker(markers, marker));
    } else if (action == 1) {
      ASSERT_TRUE(EraseMarker(markers, markers[random() % markers.size()].get()));
    } else {
      MoveMarker(markers, *markers[random() % markers.size()], randomPosition());
    }
    ASSERT_TRUE(InMarkerOrder(markers)) << "after step " << step;
  }
}

TEST(Marker, TempoLookup) {
  struct Case {
    const char* label;
    MarkerList markers;
    uint64_t measure;
    int32_t tempo;
  };
  const Case cases[] = {
      {"no markers", {}, 0, 120},
      {"before the first tempo marker", {TempoMarker(4, 90)}, 3, 120},
      {"at the tempo marker's measure", {TempoMarker(4, 90)}, 4, 90},
      {"the fraction of the marker does not matter", {TempoMarker(4, 90, 7, 8)}, 4, 90},
      {"stays in force to the end", {TempoMarker(4, 90)}, kLastMeasure, 90},
      {"a marker without tempo changes nothing", {TempoMarker(1, 100), TempoMarker(2, 0)}, 5, 100},
      {"later marker in the same measure wins",
       {TempoMarker(3, 100, 1, 4), TempoMarker(3, 140, 1, 2)}, 3, 140},
      {"a negative tempo counts as none", {TempoMarker(1, 100), TempoMarker(2, -60)}, 2, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(TempoAtMeasure(c.markers, c.measure), c.tempo);
  }
}

TEST(Marker, TempoLookupReportsTheMarkerThatSetTheTempo) {
  auto slow = TempoMarker(1, 60);
  auto fast = TempoMarker(3, 180);
  const MarkerList markers{slow, MarkerAt(2), fast};
  std::shared_ptr<MARKER> setter;
  EXPECT_EQ(TempoAtMeasure(markers, 2, &setter), 60);
  EXPECT_EQ(setter, slow);
  EXPECT_EQ(TempoAtMeasure(markers, 3, &setter), 180);
  EXPECT_EQ(setter, fast);
  auto untouched = MarkerAt(9);
  setter = untouched;
  EXPECT_EQ(TempoAtMeasure(markers, 0, &setter), 120);
  EXPECT_EQ(setter, untouched) << "left alone when no marker set the tempo";
}

TEST(Marker, TimeSignatureLookup) {
  struct Case {
    const char* label;
    MarkerList markers;
    uint64_t measure;
    FRACTION signature;
  };
  const Case cases[] = {
      {"no markers", {}, 0, {4, 4}},
      {"markers carrying 0/1 only", {SignatureMarker(0, 0, 1), SignatureMarker(3, 0, 1)}, 5, {4, 4}},
      {"3/4 from measure 8, not at 7", {SignatureMarker(8, 3, 4)}, 7, {4, 4}},
      {"3/4 from measure 8", {SignatureMarker(8, 3, 4)}, 8, {3, 4}},
      {"later marker in the same measure wins", {SignatureMarker(2, 6, 8), SignatureMarker(2, 5, 4)},
       2, {5, 4}},
      {"a tempo marker is no signature marker", {SignatureMarker(1, 7, 8), TempoMarker(2, 99)}, 3,
       {7, 8}},
      {"a zero beat unit counts as none", {SignatureMarker(1, 3, 4), SignatureMarker(2, 5, 0)}, 2,
       {3, 4}},
      {"a negative beat unit counts as none", {SignatureMarker(2, 5, -4)}, 2, {4, 4}},
      {"a negative numerator sets none", {SignatureMarker(2, -3, 4)}, 2, {4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(TimeSignatureAtMeasure(c.markers, c.measure), c.signature);
  }
}

TEST(Marker, LookupsSkipNullEntries) {
  const MarkerList markers{nullptr, TempoMarker(0, 77), nullptr};
  EXPECT_EQ(TempoAtMeasure(markers, 1), 77);
  EXPECT_EQ(TimeSignatureAtMeasure(markers, 1), (FRACTION{4, 4}));
}
