#pragma once
// The undo and redo steps of a scene's history (AE::undo, AE::redo; newest group at the front of
// each).
//
// One step takes the front group of one history, calls Undo (or Redo) on each of its actions from
// first to last, and moves the group to the front of the other history; it then goes on with the
// next group as long as that group's first action carries the same non-zero group id as the first
// group's first action. Groups recorded with group id 0 are therefore always one step each.
//
// Threads: main (window) thread, like the actions themselves.
#include <cstddef>

class AE;

// Undoes one step; returns the number of groups moved to the redo history (0 when the undo
// history is empty).
size_t UndoStep(AE& scene);
// Redoes one step; returns the number of groups moved back to the undo history (0 when the redo
// history is empty).
size_t RedoStep(AE& scene);
