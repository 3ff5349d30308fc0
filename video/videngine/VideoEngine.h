#pragma once
// The video engine's process-wide state that the project model reads: the wait for the video
// thread's frame-done event, and the flag that suspends the scenes' view notifications while the
// video thread renders preview frames.
//
// The video thread itself is not part of this build yet; until it is, no frame is ever in
// progress, so the wait returns at once and the flag stays clear unless a caller sets it.
//
// Threads: every function may be called from any thread.
#include <windows.h>

// Waits up to `milliseconds` for the video thread to finish the frame it is rendering; returns at
// once when no video thread runs. The model calls it on the main thread before it takes a part off
// a track, so that the renderer is not inside that part.
void WaitForVideoFrameDone(DWORD milliseconds) noexcept;

// Set by the video thread while it renders preview frames and cleared afterwards; while it is set
// AE::NotifyViews tells no view.
void SetViewUpdatesSuspended(bool suspended) noexcept;
bool AreViewUpdatesSuspended() noexcept;
