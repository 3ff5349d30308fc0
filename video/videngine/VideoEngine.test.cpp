#include "videngine/VideoEngine.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoEngine, FrameWaitReturnsAtOnceWithoutAVideoThread) {
  const ULONGLONG start = GetTickCount64();
  WaitForVideoFrameDone(3000);
  EXPECT_LT(GetTickCount64() - start, 1000u);
}

TEST(VideoEngine, ViewUpdateFlagIsKept) {
  EXPECT_FALSE(AreViewUpdatesSuspended());
  SetViewUpdatesSuspended(true);
  EXPECT_TRUE(AreViewUpdatesSuspended());
  SetViewUpdatesSuspended(false);
  EXPECT_FALSE(AreViewUpdatesSuspended());
}

}  // namespace
