// The undo and redo steps over a scene's history, with groups recorded through AE::PushUndo.
#include "model/UndoHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/AE.h"
#include "model/SceneTestSupport.h"
#include "model/UndoActions.h"

namespace {

class LoggingAction : public UNDOACTION {
 public:
  LoggingAction(std::vector<std::string>& log, std::string name, int32_t id)
      : log_(log), name_(std::move(name)) {
    group = id;
  }
  void Undo() override { log_.push_back("undo " + name_); }
  void Redo() override { log_.push_back("redo " + name_); }
  std::wstring& Name(std::wstring& text) override { return text = L"logging"; }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// Pushes one group per id, oldest first; each group holds two actions, the second with id 99 (only
// the first action's id counts).
void PushGroups(AE& scene, std::vector<std::string>& log, const std::vector<int32_t>& ids) {
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::string name = "g" + std::to_string(i + 1);
    scene.PushUndo({std::make_shared<LoggingAction>(log, name + "a", ids[i]),
                    std::make_shared<LoggingAction>(log, name + "b", 99)},
                   false);
  }
}

std::vector<size_t> StepAll(AE& scene, size_t (*step)(AE&)) {
  std::vector<size_t> moved;
  while (const size_t n = step(scene)) {
    moved.push_back(n);
  }
  return moved;
}

}  // namespace

TEST(UndoHistory, StepRunsTheNewestGroupFirstToLastAndMovesIt) {
  ModelStateGuard guard;
  const auto held = std::make_shared<AE>();
  AE& scene = *held;
  std::vector<std::string> log;
  PushGroups(scene, log, {0, 0});
  EXPECT_EQ(UndoStep(scene), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"undo g2a", "undo g2b"}));
  EXPECT_EQ(scene.undo.size(), 1u);
  ASSERT_EQ(scene.redo.size(), 1u);
  EXPECT_EQ(scene.redo.front().actions.size(), 2u);
  log.clear();
  EXPECT_EQ(RedoStep(scene), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"redo g2a", "redo g2b"}));
  EXPECT_EQ(scene.undo.size(), 2u);
  EXPECT_TRUE(scene.redo.empty());
}

TEST(UndoHistory, GroupsWithTheSameNonZeroIdAreOneStep) {
  struct Case {
    const char* label;
    std::vector<int32_t> ids;  // oldest first
    std::vector<size_t> undoSteps;
    std::vector<size_t> redoSteps;
  };
  const std::vector<Case> cases = {
      {"id 0 is never joined", {0, 0, 0}, {1, 1, 1}, {1, 1, 1}},
      {"one id throughout", {5, 5, 5}, {3}, {3}},
      {"a group with id 0 splits a run", {5, 5, 0, 5}, {1, 1, 2}, {2, 1, 1}},
      {"different ids", {7, 5, 5}, {2, 1}, {1, 2}},
      {"a single group", {4}, {1}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ModelStateGuard guard;
    const auto held = std::make_shared<AE>();
  AE& scene = *held;
    std::vector<std::string> log;
    PushGroups(scene, log, c.ids);
    EXPECT_EQ(StepAll(scene, UndoStep), c.undoSteps);
    EXPECT_TRUE(scene.undo.empty());
    EXPECT_EQ(StepAll(scene, RedoStep), c.redoSteps);
    EXPECT_EQ(scene.undo.size(), c.ids.size());
    EXPECT_TRUE(scene.redo.empty());
  }
}

TEST(UndoHistory, HistoryKeepsAtMostTheUndoLimit) {
  ModelStateGuard guard;
  const auto held = std::make_shared<AE>();
  AE& scene = *held;
  std::vector<std::string> log;
  PushGroups(scene, log, std::vector<int32_t>(101, 0));
  EXPECT_EQ(scene.undo.size(), 100u);
  EXPECT_EQ(StepAll(scene, UndoStep).size(), 100u);
  // g1, the oldest, was dropped: the last group undone is g2.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "undo g2a");

  SetUndoLimit(3);
  const auto heldSmall = std::make_shared<AE>();
  AE& small = *heldSmall;
  PushGroups(small, log, {0, 0, 0, 0, 0});
  EXPECT_EQ(small.undo.size(), 3u);
}

TEST(UndoHistory, EmptyHistoriesDoNothing) {
  const auto held = std::make_shared<AE>();
  AE& scene = *held;
  EXPECT_EQ(UndoStep(scene), 0u);
  EXPECT_EQ(RedoStep(scene), 0u);
}

TEST(UndoHistory, UndoThenRedoOfRecordedActionsGivesBackEachState) {
  ModelStateGuard guard;
  auto scene = std::make_shared<AE>();
  auto part = std::make_shared<PART>();
  part->name = L"first";
  const auto rename = [&](const wchar_t* to, int32_t id) {
    auto action = std::make_shared<RENAMEPARTACTION>(nullptr);
    action->part = part.get();
    action->oldName = part->name;
    action->newName = to;
    action->group = id;
    part->name = to;
    scene->PushUndo({action}, false);
  };
  rename(L"second", 0);
  rename(L"third", 3);
  rename(L"fourth", 3);
  EXPECT_EQ(UndoStep(*scene), 2u);
  EXPECT_EQ(part->name, L"second");
  EXPECT_EQ(UndoStep(*scene), 1u);
  EXPECT_EQ(part->name, L"first");
  EXPECT_EQ(RedoStep(*scene), 1u);
  EXPECT_EQ(part->name, L"second");
  EXPECT_EQ(RedoStep(*scene), 2u);
  EXPECT_EQ(part->name, L"fourth");
}
