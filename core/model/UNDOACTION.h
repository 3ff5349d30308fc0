#pragma once
// UNDOACTION: the base of every undo action, and UndoGroup, one entry of a scene's undo or redo
// history (AE::undo, AE::redo).
//
// The code that makes a change creates the actions with std::make_shared, fills them, and hands
// them as one group to AE::PushUndo. The undo and redo commands call Undo or Redo on the actions of
// a group from first to last and move the group to the front of the other history.
//
// Virtual operations in slot order: Undo, Redo, Name, then the destructor. Subclasses add their
// own slots after these.
//
// Threads: actions are made, undone and redone on the main (window) thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class UNDOACTION {
 public:
  UNDOACTION() = default;
  // `description`: text given by the creating code; null gives an empty description.
  explicit UNDOACTION(const wchar_t* text) : description(text ? text : L"") {}
  UNDOACTION(const UNDOACTION&) = default;
  UNDOACTION& operator=(const UNDOACTION&) = default;

  // Takes the change back. Must tolerate a missing target (no change, no message).
  virtual void Undo() = 0;
  // Makes the change again. Same tolerance as Undo.
  virtual void Redo() = 0;
  // Writes the localized name of the action's class into `text` and returns it.
  virtual std::wstring& Name(std::wstring& text) = 0;

  virtual ~UNDOACTION() = default;

  // Text given by the code that created the action; may be empty.
  std::wstring description;
  // 0 unless the creating code gives one; consecutive groups whose first actions carry the same
  // non-zero id are undone and redone as one step.
  int32_t group = 0;
};

// One entry of a scene's undo or redo history.
struct UndoGroup {
  // At least one action, none null (AE::PushUndo guarantees it).
  std::vector<std::shared_ptr<UNDOACTION>> actions;
  // Two words for the history's users; 0 when pushed.
  uint64_t word1 = 0;
  uint64_t word2 = 0;
  // Non-zero marks the group for "Undo/Redo up to that"; 0 when pushed.
  uint8_t mark = 0;
};
