#include <gtest/gtest.h>

#include "mixer/MIXER3.h"
#include "mixer/PAN.h"

namespace {

TEST(PanXml, SettingsRoundTripAndTheRectangleStays) {
  struct Case {
    const char* label;
    float law;
    std::vector<D2D1_POINT_2F> points;
    std::vector<D2D1_POINT_2F> listeners;
  };
  const Case cases[] = {
      {"empty panner", 2.0f, {}, {}},
      {"stereo source, four listeners", 3.0f, {{0.25f, 0.5f}, {0.75f, 0.5f}},
       {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PAN pan;
    pan.law = c.law;
    pan.points = c.points;
    pan.listeners = c.listeners;
    XML3::XMLElement element("outpan");
    pan.SaveXml(element);

    PAN other;
    other.points = {{0.1f, 0.1f}};
    other.rect = {1, 2, 3, 4};
    other.LoadXml(element);
    EXPECT_FLOAT_EQ(other.law, c.law);
    ASSERT_EQ(other.points.size(), c.points.size());
    for (size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_FLOAT_EQ(other.points[i].x, c.points[i].x);
      EXPECT_FLOAT_EQ(other.points[i].y, c.points[i].y);
    }
    ASSERT_EQ(other.listeners.size(), c.listeners.size());
    for (size_t i = 0; i < c.listeners.size(); ++i) {
      EXPECT_FLOAT_EQ(other.listeners[i].x, c.listeners[i].x);
      EXPECT_FLOAT_EQ(other.listeners[i].y, c.listeners[i].y);
    }
    EXPECT_FLOAT_EQ(other.rect.right, 3.0f);
  }
}

TEST(PanXml, AnElementWithoutLawReadsTheDefaultLaw) {
  PAN pan;
  pan.law = 5.0f;
  XML3::XMLElement element("<outpan><pt x=\"0.5\"/></outpan>");
  pan.LoadXml(element);
  EXPECT_FLOAT_EQ(pan.law, 2.0f);
  ASSERT_EQ(pan.points.size(), 1u);
  EXPECT_FLOAT_EQ(pan.points[0].x, 0.5f);
  EXPECT_FLOAT_EQ(pan.points[0].y, 0.0f);
}

TEST(Mixer3, RefreshMarksTheStripsWithOrWithoutAWindow) {
  const auto console = MakeMixer3();
  EXPECT_FALSE(console->stripsStale);
  console->Refresh();
  EXPECT_TRUE(console->stripsStale);

  HWND window = CreateWindowExW(0, L"STATIC", L"mixer", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  MIXER3 shown;
  shown.hWnd = window;
  shown.Refresh();
  EXPECT_TRUE(shown.stripsStale);
  DestroyWindow(window);
}

}  // namespace
