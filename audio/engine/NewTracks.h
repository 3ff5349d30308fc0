#pragma once
// New tracks inserted into the current project: W::InsertNewTracks (declared in shell/W.h, defined
// here because the engine's mutex guards the track list while the engine renders it).
//
// W::InsertNewTracks(count, commandId, after): makes `count` tracks (TRACK's defaults: a new GUID,
// the palette colour, the default recording format), each owned by the current project and named
// "Track %zu" ("Layer %zu" when the project is in the video workspace, mode 1) with the number of
// tracks the project holds once it is in; inserts them, in order, directly after `after` (at the
// end when `after` is empty or not in the project) under the engine mutex, and returns them. No
// routing links are made. Empty when `count` is 0 or the window holds no project. `commandId` is
// the command the insertion answers (11511 for the pitch-bend curve track); no command changes
// the tracks made here.
//
// Threads: main thread (the engine's buffer thread waits for the mutex meanwhile).
