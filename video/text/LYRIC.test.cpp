#include "text/LYRIC.h"

#include <gtest/gtest.h>

#include "text/ANIMATIONDATA.h"

class EFFX {};  // the test's own stand-in: LYRIC only holds the effect by shared pointer

namespace {

TEST(Lyric, CopyAssignmentCopiesTextAndValuesAndSharesTheEffect) {
  LYRIC source;
  source.text = L"line";
  source.effect = std::make_shared<EFFX>();
  source.values = {std::any(7), std::any(std::wstring(L"x"))};
  LYRIC target;
  target.text = L"old";
  target = source;
  EXPECT_EQ(target.text, L"line");
  EXPECT_EQ(target.effect, source.effect);
  ASSERT_EQ(target.values.size(), 2u);
  EXPECT_EQ(std::any_cast<int>(target.values[0]), 7);
  target.text += L"!";
  EXPECT_EQ(source.text, L"line");  // deep copy
}

TEST(Lyric, MoveLeavesTheSourceEmpty) {
  LYRIC source;
  source.text = L"a text long enough to live on the heap, not in the small buffer";
  source.effect = std::make_shared<EFFX>();
  source.values = {std::any(1)};
  LYRIC moved(std::move(source));
  EXPECT_EQ(moved.values.size(), 1u);
  EXPECT_NE(moved.effect, nullptr);
  EXPECT_TRUE(source.text.empty());
  EXPECT_TRUE(source.values.empty());
  EXPECT_EQ(source.effect, nullptr);
}

TEST(AnimationData, NewPayloadDefaults) {
  ANIMATIONDATA a;
  EXPECT_EQ(a.sz, 48000u);
  EXPECT_EQ(a.prj_mode, 0);
  EXPECT_FLOAT_EQ(a.fov, 4.0f);
  EXPECT_FLOAT_EQ(a.nearz, 0.001f);
  EXPECT_FLOAT_EQ(a.farz, 1000.0f);
  EXPECT_EQ(a.light.enabled, 1);
  EXPECT_FLOAT_EQ(a.light.lights[2].direction[1], -0.7660444f);
  EXPECT_FLOAT_EQ(a.light.lights[1].specular[0], 0.0f);
  EXPECT_EQ(a.fog.enabled, 0);
  EXPECT_FLOAT_EQ(a.fog.end, 8.0f);
}

}  // namespace
