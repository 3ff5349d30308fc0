#pragma once
// The host side of the open ASIO driver: W::StartAsioDevice / W::StopAsioDevice (declared with W)
// and the four callbacks the driver calls, which hand each buffer half to W::OnAsioBuffer of the
// main window that owns the calling driver thread.
//
// Thread binding: each W records the id of the thread that delivers its buffers and of the thread
// that sends it driver messages (W::asioBufferThreadId, W::asioMessageThreadId; 0 = unbound; both
// cleared at every open and start of a driver). A buffer callback from a thread no W is bound to
// binds it to the first unbound W of W::Windows(): the thread enters a single-threaded COM
// apartment and is raised to time-critical priority. The message callback binds its own thread
// the same way, without the priority change. A callback on the main thread (a driver that calls
// back synchronously) uses the first unbound W without binding it or touching the thread. A
// callback that finds no W, and a buffer while the W's offlineRender is set, is dropped.
//
// Driver messages (AsioMessage, by selector): 1 "is the selector in `value` supported" (2, 3, 5,
// 6, 7, 8, 10 and 15 are), 2 the engine version 2, 3 reset request (sets W::asioResetRequested
// and posts kAsioResetMessage to the main window; 1), 4 buffer size change 0, 5 resync request
// (counts an overload; 1), 6 latencies changed 1, 7 time information supported 1, 15 overload
// report (counts an overload; 0), anything else 0.
//
// Threads: StartAsioDevice and StopAsioDevice on the main thread. The callbacks on the driver's
// threads: they read W::Windows() without a lock (the list changes only at start-up and
// shut-down, while no driver runs), never throw and never dereference a null pointer.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "asio/AsioInterface.h"

// Posted (wParam 0, lParam 0) to the main window when the driver asks to be reset; the window
// stops, reopens and restarts the driver when the transport is stopped.
inline constexpr UINT kAsioResetMessage = 0x465;

// Resync requests and overload reports of the driver, counted for the performance overlay ("OV").
// Incremented by the message callback, read by the user interface.
extern std::atomic<uint32_t> AsioOverloadCount;

// The driver callbacks, in the order of AsioCallbacks.
void AsioBufferSwitch(long index, AsioBool directProcess) noexcept;
void AsioSampleRateDidChange(AsioSampleRate rate) noexcept;
long AsioMessage(long selector, long value, void* message, double* option) noexcept;
AsioTime* AsioBufferSwitchTimeInfo(AsioTime* time, long index, AsioBool directProcess) noexcept;

class W;

// Asks the suite's own driver, when it is the window's open driver (it answers QueryInterface for
// its class id) and the transport is not playing, to drop the audio queued for its outputs. The
// transport calls it from Play, Record and Stop. Other drivers are left alone. Main thread.
void RequestDravisFlush(W& window) noexcept;
