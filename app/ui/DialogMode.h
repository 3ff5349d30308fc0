#pragma once
// The process-wide mode in which the user interface shows its windows and dialogs. Only the
// classic Windows dialogs (mode 0) exist so far; code that must act differently in another mode
// (hide a start window instead of leaving it up, and so on) tests this value.
//
// Threads: any thread (atomic); the options set it on the main thread.
#include <atomic>

inline constexpr int kClassicDialogMode = 0;

inline std::atomic<int> DialogMode{kClassicDialogMode};
