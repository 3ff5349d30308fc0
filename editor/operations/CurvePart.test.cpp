// Curve parts as their callers get them: placed, holding an empty curve, sized by the project.
#include "operations/CurvePart.h"

#include <gtest/gtest.h>

#include "automation/CURVE.h"
#include "model/AE.h"
#include "model/PART.h"
#include "model/SceneTestSupport.h"
#include "shell/W.h"

namespace {

TEST(CurvePart, MakeCurvePart) {
  struct Case {
    const char* label;
    uint32_t deviceRate;  // 0: no project
    uint64_t position;
    uint64_t length;
  };
  const Case cases[] = {
      {"at 44.1 kHz: one second at the project's rate", 44100, 1000, 44100},
      {"at 96 kHz", 96000, 0, 96000},
      {"without a project", 0, 77, 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ModelStateGuard guard;
    std::shared_ptr<AE> project;
    if (c.deviceRate) {
      project = std::make_shared<AE>();
      RegisterWindowWith(project)->audioDevice.sampleRate = c.deviceRate;
    }
    const std::shared_ptr<PART> part = MakeCurvePart(project, c.deviceRate, c.position);
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->channels.size(), 1u);
    const auto curve = part->GetCurveData();
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(curve->points.empty());
    EXPECT_TRUE(curve->targets.empty());
    EXPECT_EQ(part->pos, c.position);
    EXPECT_EQ(part->GetTrack(false), nullptr);
    EXPECT_EQ(part->ownerScene.lock(), project);
    EXPECT_EQ(part->GetLength(false, false, false, false), c.length);
  }
}

}  // namespace
