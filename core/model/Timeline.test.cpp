// Timeline views: the constructed view, the view mode taken from the scene, the preview slots (also
// under two threads), the grid repair, the `timeline` element, the sample range element and the
// current-timeline rule.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/AE.h"
#include "model/TIMELINE.h"

namespace {

std::shared_ptr<XML3::XMLElement> Element(const char* text) {
  return std::make_shared<XML3::XMLElement>(text);
}

std::string Attribute(XML3::XMLElement& element, const char* name) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValue() : std::string("(missing)");
}

}  // namespace

TEST(Timeline, NewViewHoldsTheDefaults) {
  TIMELINE view;
  EXPECT_EQ(view.start, 0);
  EXPECT_EQ(view.length, 480000);
  EXPECT_EQ(view.End(), 480000);
  EXPECT_EQ(view.range2.length, 480000);
  EXPECT_EQ(view.range3.length, 480000);
  EXPECT_EQ(view.previews.size(), 1u);
  EXPECT_TRUE(view.previews[0]);
  EXPECT_EQ(view.border, 0.0f);
  EXPECT_EQ(view.timemode, 1);
  EXPECT_EQ(view.atmm, 0u);
  EXPECT_EQ(view.wmbne, 0u);
  EXPECT_EQ(view.pos, 0u);
  EXPECT_EQ(view.fhb, 0);
  EXPECT_EQ(view.resn, 0);
  EXPECT_EQ(view.resd, 1);
  EXPECT_EQ(view.vpm, 1) << "no scene";
  EXPECT_EQ(view.state, 0);
  EXPECT_FALSE(view.vpml);
  EXPECT_EQ(view.snap, 1);
}

TEST(Timeline, ViewModeFollowsTheScenesMode) {
  const auto scene = std::make_shared<AE>();
  for (int32_t mode : {0, 1, 2, 4, 5}) {
    SCOPED_TRACE(mode);
    scene->mode = mode;
    EXPECT_EQ(TIMELINE(scene.get()).vpm, mode == 1 ? 1 : 0);
  }
  EXPECT_EQ(TIMELINE(nullptr).vpm, 1);
}

TEST(Timeline, PreviewSlots) {
  struct Case {
    const char* label;
    size_t initial;  // exact count set first
    size_t count;
    bool exact;
    size_t expected;
  };
  const Case cases[] = {
      {"grow, not exact", 1, 4, false, 4},
      {"shrink request, not exact, keeps all", 6, 2, false, 6},
      {"shrink, exact", 6, 2, true, 2},
      {"zero, exact, gives one", 6, 0, true, 1},
      {"zero, not exact, keeps all", 3, 0, false, 3},
      {"same count, exact", 3, 3, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TIMELINE view;
    view.SetPreviewCount(c.initial, true);
    const std::vector<std::shared_ptr<PREVIEWBITMAP>> before = view.previews;
    view.SetPreviewCount(c.count, c.exact);
    ASSERT_EQ(view.previews.size(), c.expected);
    for (size_t i = 0; i < c.expected; ++i) {
      ASSERT_TRUE(view.previews[i]) << "slot " << i;
      if (i < before.size()) {
        EXPECT_EQ(view.previews[i], before[i]) << "slot " << i << " kept";
      }
    }
    EXPECT_EQ(view.PreviewCount(), c.expected);
  }
}

TEST(Timeline, PreviewGrowsTheListAndFillsEmptyEntries) {
  TIMELINE view;
  PREVIEWBITMAP* sixth = view.Preview(5);
  ASSERT_EQ(view.previews.size(), 6u);
  EXPECT_EQ(sixth, view.previews[5].get());
  for (const auto& slot : view.previews) EXPECT_TRUE(slot);
  EXPECT_EQ(view.Preview(2), view.previews[2].get());
  EXPECT_EQ(view.previews.size(), 6u);

  view.previews.clear();
  EXPECT_EQ(view.PreviewCount(), 1u) << "never 0";
  view.previews[0].reset();
  EXPECT_EQ(view.PreviewCount(), 1u);
  EXPECT_TRUE(view.previews[0]) << "empty entries are filled";
}

TEST(Timeline, UsableGridRepairsAndReducesTheStep) {
  struct Case {
    const char* label;
    int64_t n, d;
    FRACTION grid;
  };
  const Case cases[] = {
      {"new view 0/1", 0, 1, {1, 4}},
      {"zero denominator", 3, 0, {1, 4}},
      {"negative numerator", -1, 4, {1, 4}},
      {"negative denominator", 1, -8, {1, 4}},
      {"kept", 3, 8, {3, 8}},
      {"reduced", 2, 8, {1, 4}},
      {"whole beats", 6, 3, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TIMELINE view;
    view.resn = c.n;
    view.resd = c.d;
    EXPECT_EQ(view.UsableGrid(), c.grid);
    EXPECT_EQ(view.resn, c.grid.numerator) << "stored";
    EXPECT_EQ(view.resd, c.grid.denominator) << "stored";
  }
}

TEST(Timeline, GridRoundTripsThroughTheElement) {
  struct Case {
    const char* label;
    int64_t n, d;
    int64_t readN, readD;
  };
  const Case cases[] = {
      {"new view's 0/1 reads as 1/4", 0, 1, 1, 4},
      {"3/8 kept", 3, 8, 3, 8},
      {"zero denominator", 5, 0, 1, 4},
      {"large values", 1LL << 40, 3, 1LL << 40, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TIMELINE saved;
    saved.resn = c.n;
    saved.resd = c.d;
    auto element = Element("timeline");
    saved.SaveXml(*element);
    TIMELINE read;
    read.LoadXml(nullptr, *element);
    EXPECT_EQ(read.resn, c.readN);
    EXPECT_EQ(read.resd, c.readD);
  }
}

TEST(Timeline, ElementRoundTripOfEveryMember) {
  const auto scene = std::make_shared<AE>();
  TIMELINE saved;
  saved.start = 96000;
  saved.length = 1234567;
  saved.pos = 5000000000ull;
  saved.timemode = 2;
  saved.border = 1.5f;
  saved.vpm = 2;
  saved.vpml = true;
  saved.wmbne = 4000000000u;
  saved.snap = 0;
  saved.atmm = 77;
  saved.fhb = -3;
  saved.resn = 1;
  saved.resd = 16;
  auto element = Element("timeline");
  saved.SaveXml(*element);

  TIMELINE read(scene.get());
  read.LoadXml(scene.get(), *element);
  EXPECT_EQ(read.start, 96000);
  EXPECT_EQ(read.length, 1234567);
  EXPECT_EQ(read.pos, 5000000000ull);
  EXPECT_EQ(read.timemode, 2);
  EXPECT_EQ(read.border, 1.5f);
  EXPECT_EQ(read.vpm, 2);
  EXPECT_TRUE(read.vpml);
  EXPECT_EQ(read.wmbne, 4000000000u);
  EXPECT_EQ(read.snap, 0);
  EXPECT_EQ(read.atmm, 77u);
  EXPECT_EQ(read.fhb, -3);
  EXPECT_EQ(read.resn, 1);
  EXPECT_EQ(read.resd, 16);
}

TEST(Timeline, ZeroValuesAreNotWritten) {
  TIMELINE view;
  auto element = Element("timeline");
  view.SaveXml(*element);
  for (const char* name : {"pos", "wmbne", "atmm", "fhb", "border", "vpml"}) {
    EXPECT_EQ(Attribute(*element, name), "(missing)") << name;
  }
  EXPECT_EQ(Attribute(*element, "timemode"), "1");
  EXPECT_EQ(Attribute(*element, "snap"), "1");
  EXPECT_EQ(Attribute(*element, "resn"), "0");
  EXPECT_EQ(Attribute(*element, "resd"), "1");
  const auto viewpos = element->FindElement("viewpos");
  ASSERT_TRUE(viewpos);
  EXPECT_EQ(Attribute(*viewpos, "f"), "0");
  EXPECT_EQ(Attribute(*viewpos, "l"), "480000");
}

TEST(Timeline, ReadingDefaultsAndRepairs) {
  const auto scene = std::make_shared<AE>();
  struct Case {
    const char* label;
    const char* text;
    bool withScene;
    int64_t start, length;
    uint64_t pos;
    int32_t timemode, snap, vpm;
    bool vpml;
    int64_t resn, resd;
  };
  const Case cases[] = {
      {"empty element", "<timeline/>", true, 0, -1, 0, 1, 1, 0, false, 1, 4},
      {"viewpos without l reaches to the end", "<timeline><viewpos f=\"10\"/></timeline>", false, 10,
       -1, 0, 1, 1, 1, false, 1, 4},
      {"vpm 3 reads as 1", "<timeline vpm=\"3\" vpml=\"1\"/>", true, 0, -1, 0, 1, 1, 1, true, 1, 4},
      {"vpm and vpml ignored without a scene", "<timeline vpm=\"0\" vpml=\"1\"/>", false, 0, -1, 0,
       1, 1, 1, false, 1, 4},
      {"resd 0", "<timeline resn=\"3\" resd=\"0\"/>", false, 0, -1, 0, 1, 1, 1, false, 1, 4},
      {"unreadable resn keeps the default", "<timeline resn=\"x\" resd=\"8\"/>", false, 0, -1, 0, 1,
       1, 1, false, 1, 8},
      {"hex grid", "<timeline resn=\"0x3\" resd=\"010\"/>", false, 0, -1, 0, 1, 1, 1, false, 3, 8},
      {"negative grid read as written", "<timeline resn=\"-1\" resd=\"4\"/>", false, 0, -1, 0, 1, 1,
       1, false, -1, 4},
      {"values", "<timeline timemode=\"4\" pos=\"9\" snap=\"2\"><viewpos f=\"1\" l=\"2\"/></timeline>",
       false, 1, 2, 9, 4, 2, 1, false, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TIMELINE view;
    auto element = Element(c.text);
    view.LoadXml(c.withScene ? scene.get() : nullptr, *element);
    EXPECT_EQ(view.start, c.start);
    EXPECT_EQ(view.length, c.length);
    EXPECT_EQ(view.pos, c.pos);
    EXPECT_EQ(view.timemode, c.timemode);
    EXPECT_EQ(view.snap, c.snap);
    EXPECT_EQ(view.vpm, c.vpm);
    EXPECT_EQ(view.vpml, c.vpml);
    EXPECT_EQ(view.resn, c.resn);
    EXPECT_EQ(view.resd, c.resd);
    EXPECT_EQ(view.PreviewCount(), 1u);
  }
}

TEST(Timeline, CurrentTimelineIsMadeOnFirstUse) {
  const auto scene = std::make_shared<AE>();
  scene->mode = 1;
  TimelineList timelines;
  uint64_t current = 0;
  const auto first = CurrentTimelineOf(timelines, current, scene.get());
  ASSERT_TRUE(first);
  EXPECT_EQ(timelines.size(), 1u);
  EXPECT_EQ(first->vpm, 1) << "made for the scene";
  EXPECT_EQ(CurrentTimelineOf(timelines, current, scene.get()), first) << "not made again";
  EXPECT_EQ(timelines.size(), 1u);

  const auto second = std::make_shared<TIMELINE>();
  timelines.push_back(second);
  current = 1;
  EXPECT_EQ(CurrentTimelineOf(timelines, current, scene.get()), second);

  current = 7;
  EXPECT_EQ(CurrentTimelineOf(timelines, current, scene.get()), first) << "index past the end";
  EXPECT_EQ(current, 0u);
  EXPECT_EQ(timelines.size(), 2u);
}

TEST(Timeline, SceneMakesItsFirstTimelineOnDemand) {
  const auto scene = std::make_shared<AE>();
  ASSERT_TRUE(scene->timelines.empty());
  const auto timeline = scene->CurrentTimeline();
  ASSERT_TRUE(timeline);
  EXPECT_EQ(scene->timelines.size(), 1u);
  EXPECT_EQ(scene->GetTimeline(), timeline);
  EXPECT_EQ(timeline->length, 480000);
}

TEST(Timeline, SampleRangeElement) {
  constexpr int64_t kNoEnd = -1;
  struct Case {
    const char* label;
    const char* text;
    int64_t start, length;
  };
  const Case cases[] = {
      {"values", "<r f=\"96000\" l=\"48000\"/>", 96000, 48000},
      {"empty element: start 0, no end", "<r/>", 0, kNoEnd},
      {"only a start", "<r f=\"5\"/>", 5, kNoEnd},
      {"unreadable values keep the defaults", "<r f=\"x\" l=\"-\"/>", 0, kNoEnd},
      {"largest length", "<r f=\"0\" l=\"18446744073709551615\"/>", 0, kNoEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SAMPLERANGE range{7, 7};
    auto element = Element(c.text);
    const std::string before = element->ToString();
    SampleRangeLoadXml(range, *element);
    EXPECT_EQ(range.start, c.start);
    EXPECT_EQ(range.length, c.length);
    EXPECT_EQ(element->ToString(), before) << "the element is not changed";
  }

  struct Written {
    const char* label;
    SAMPLERANGE range;
    const char* f;
    const char* l;
  };
  const Written written[] = {
      {"plain", {10, 20}, "10", "20"},
      {"no end", {0, kNoEnd}, "0", "18446744073709551615"},
      {"large start", {1LL << 40, 1}, "1099511627776", "1"},
  };
  for (const Written& w : written) {
    SCOPED_TRACE(w.label);
    auto element = Element("selection");
    SampleRangeSaveXml(w.range, *element);
    EXPECT_EQ(Attribute(*element, "f"), w.f);
    EXPECT_EQ(Attribute(*element, "l"), w.l);
    SAMPLERANGE read;
    SampleRangeLoadXml(read, *element);
    EXPECT_EQ(read.start, w.range.start);
    EXPECT_EQ(read.length, w.range.length);
  }
}

TEST(Timeline, PreviewSlotsUnderTwoThreads) {
  TIMELINE view;
  std::atomic<bool> stop{false};
  // The video thread's side: keeps a slot pointer only while it holds the view's lock.
  std::thread reader([&] {
    size_t i = 0;
    while (!stop.load()) {
      std::lock_guard<std::recursive_mutex> hold(view.previewLock);
      PREVIEWBITMAP* slot = view.Preview(i++ % 6);
      ASSERT_NE(slot, nullptr);
      EXPECT_EQ(slot->bitmap, nullptr);
      EXPECT_GE(view.previews.size(), 1u);
    }
  });
  for (size_t round = 0; round < 20000; ++round) {
    view.SetPreviewCount(round % 4, (round & 1) != 0);
    EXPECT_GE(view.PreviewCount(), 1u);
  }
  stop.store(true);
  reader.join();
  EXPECT_GE(view.PreviewCount(), 1u);
}
