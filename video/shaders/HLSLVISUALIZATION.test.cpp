#include "shaders/HLSLVISUALIZATION.h"

#include <gtest/gtest.h>

namespace {

TEST(HlslVisualization, NewPayloadDefaults) {
  HLSLVISUALIZATION v;
  EXPECT_EQ(v.s, 0u);
  EXPECT_EQ(v.relax, 2048);
  EXPECT_EQ(v.ctex, 0);
  EXPECT_TRUE(v.hlsl.empty());
  EXPECT_TRUE(v.cso.empty());
}

TEST(HlslVisualization, LengthIsTakenOnlyWhileZero) {
  HLSLVISUALIZATION v;
  v.SetLengthIfZero(44100);
  EXPECT_EQ(v.s, 44100u);
  v.SetLengthIfZero(48000);
  EXPECT_EQ(v.s, 44100u);
}

}  // namespace
