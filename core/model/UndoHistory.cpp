// The undo and redo steps. A group is taken out of its history before its actions run, so that an
// action which records something of its own cannot disturb the walk.
#include "model/UndoHistory.h"

#include <cstdint>
#include <deque>
#include <utility>

#include "model/AE.h"
#include "model/UNDOACTION.h"

namespace {

int32_t GroupIdOf(const UndoGroup& group) {
  return !group.actions.empty() && group.actions.front() ? group.actions.front()->group : 0;
}

size_t MoveStep(std::deque<UndoGroup>& from, std::deque<UndoGroup>& to, bool redo) {
  size_t moved = 0;
  int32_t stepId = 0;
  while (!from.empty()) {
    const int32_t id = GroupIdOf(from.front());
    if (moved > 0 && (stepId == 0 || id != stepId)) {
      break;
    }
    UndoGroup group = std::move(from.front());
    from.pop_front();
    for (const auto& action : group.actions) {
      if (!action) {
        continue;
      }
      if (redo) {
        action->Redo();
      } else {
        action->Undo();
      }
    }
    to.push_front(std::move(group));
    if (moved == 0) {
      stepId = id;
    }
    ++moved;
  }
  return moved;
}

}  // namespace

size_t UndoStep(AE& scene) { return MoveStep(scene.undo, scene.redo, false); }

size_t RedoStep(AE& scene) { return MoveStep(scene.redo, scene.undo, true); }
