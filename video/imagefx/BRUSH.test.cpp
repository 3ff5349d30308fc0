#include "imagefx/BRUSH.h"

#include <gtest/gtest.h>

namespace {

TEST(BRUSH, DefaultIsAnInvisibleSolidBrush) {
  const BRUSH brush;
  EXPECT_EQ(brush.type, static_cast<int32_t>(BrushType::Solid));
  EXPECT_FALSE(brush.IsVisible());
  EXPECT_EQ(brush.extendX, 1);
  EXPECT_EQ(brush.extendY, 1);
  EXPECT_TRUE(brush.translate);
  EXPECT_EQ(brush.crop.right, 1.0f);
  EXPECT_EQ(brush.cachedBrush, nullptr);
}

TEST(BRUSH, VisibilityFollowsTypeAndAlpha) {
  struct Case {
    const char* label;
    BrushType type;
    float alpha;
    bool visible;
  };
  const Case cases[] = {
      {"solid, alpha 0", BrushType::Solid, 0.0f, false},
      {"solid, alpha 0.001", BrushType::Solid, 0.001f, true},
      {"linear without stops", BrushType::Linear, 0.0f, true},
      {"radial without stops", BrushType::Radial, 0.0f, true},
      {"bitmap without image", BrushType::Bitmap, 0.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    BRUSH brush;
    brush.type = static_cast<int32_t>(c.type);
    brush.color.a = c.alpha;
    EXPECT_EQ(brush.IsVisible(), c.visible);
  }
}

TEST(BRUSH, CopyTakesEveryMemberAndResetRestoresTheDefault) {
  BRUSH brush;
  brush.name = L"fill";
  brush.type = static_cast<int32_t>(BrushType::Linear);
  brush.stops.push_back(D2D1_GRADIENT_STOP{0.5f, {1, 0, 0, 1}});
  brush.imageFile = L"a.png";
  brush.radiusX = 3;

  BRUSH copy(brush);
  EXPECT_EQ(copy.name, L"fill");
  EXPECT_EQ(copy.type, static_cast<int32_t>(BrushType::Linear));
  ASSERT_EQ(copy.stops.size(), 1u);
  EXPECT_EQ(copy.stops[0].position, 0.5f);
  EXPECT_EQ(copy.imageFile, L"a.png");
  EXPECT_EQ(copy.radiusX, 3.0f);

  copy = copy;
  EXPECT_EQ(copy.name, L"fill");

  copy.Reset();
  EXPECT_TRUE(copy.name.empty());
  EXPECT_TRUE(copy.stops.empty());
  EXPECT_FALSE(copy.IsVisible());
  EXPECT_EQ(brush.stops.size(), 1u);
}

}  // namespace
