#pragma once
// Program settings about saving projects: set by the options (user interface settings) and read
// by the project save.
//
// Threads: any thread (atomic); the options set it on the main thread.
#include <atomic>

// On: every normal save first adds the document it replaces to the backup zip beside the project
// document. On at start.
extern std::atomic<bool> BackupOnSave;
