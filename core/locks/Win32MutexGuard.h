#pragma once
// Win32MutexGuard: a scope guard that releases a Win32 mutex the caller already owns, and
// SafeCloseHandle for kernel handles.
//
// The guard does not wait for the mutex; it is built after the caller took it (or with held =
// false when the wait failed) and releases it once: by Release or, at the latest, when it is
// destroyed. It either stores the mutex handle itself or refers to a handle variable that it reads
// when it releases (storage mode nonzero), for owners that may swap the handle while it is held.
//
// Threads: a Win32 mutex can only be released by the thread that owns it, so a guard is made,
// released and destroyed on that thread. SafeCloseHandle: any thread, for a handle no other
// thread is using.
#include <windows.h>

#include <cstdint>

class Win32MutexGuard {
 public:
  // Guards the mutex `mutex`; `held` says whether the calling thread owns it now.
  explicit Win32MutexGuard(HANDLE mutex, bool held = true) noexcept
      : held_(held), mutexSlot_(nullptr), storageMode_(0), mutex_(mutex) {}

  // Guards the mutex whose handle is in *mutexSlot at the time of release. The slot must outlive
  // the guard.
  explicit Win32MutexGuard(HANDLE* mutexSlot, bool held = true) noexcept
      : held_(held), mutexSlot_(mutexSlot), storageMode_(1), mutex_(nullptr) {}

  Win32MutexGuard(const Win32MutexGuard&) = delete;
  Win32MutexGuard& operator=(const Win32MutexGuard&) = delete;

  ~Win32MutexGuard() { Release(); }

  // When held: ReleaseMutex (a failure is ignored) and no longer held. When not held: nothing, so
  // a guard may be released more than once.
  void Release() noexcept;

  bool Held() const noexcept { return held_; }

 private:
  bool held_;
  HANDLE* mutexSlot_;
  int32_t storageMode_;
  HANDLE mutex_;
};

// Closes `handle` unless it is INVALID_HANDLE_VALUE, and in every case leaves it set to
// INVALID_HANDLE_VALUE, so a second call closes nothing. A null handle is handed to CloseHandle
// like any other value (which fails harmlessly); a failure of CloseHandle is ignored.
void SafeCloseHandle(HANDLE& handle) noexcept;
