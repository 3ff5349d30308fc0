#pragma once
// Process-wide facts about the running program that start-up finds once: whether it runs in
// portable mode (its user data beside the program instead of under the user's Documents folder)
// and the folder of the program's executable.
//
// Threads: PortableMode is set by the settings loader on the main thread at start-up, before other
// threads look at it, and may be read from any thread afterwards (atomic). ProgramFolder() may be
// called from any thread.
#include <atomic>
#include <string>

// True when "portable.htm" stands in the program folder (set by the settings loader at start).
extern std::atomic<bool> PortableMode;

// The folder of the running executable, without a trailing backslash (found on the first call and
// kept). Start-up makes it the current folder, so relative program paths resolve against it.
const std::wstring& ProgramFolder();
