#pragma once
// The process-wide switch under which the timeline drawing keeps the bitmaps it rendered for
// parts instead of rendering them again for every frame. Off at start; turned on by the track
// menu's "Keep bitmaps" and by reading a track that keeps bitmaps; nothing turns it off for the
// rest of the run.
//
// Threads: any thread (an atomic flag).

// True once the switch was turned on.
bool KeepBitmapsEnabled() noexcept;
// Turns the switch on.
void EnableKeepBitmaps() noexcept;
