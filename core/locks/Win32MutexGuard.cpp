#include "locks/Win32MutexGuard.h"

void Win32MutexGuard::Release() noexcept {
  if (!held_) {
    return;
  }
  ReleaseMutex(storageMode_ != 0 ? *mutexSlot_ : mutex_);
  held_ = false;
}

void SafeCloseHandle(HANDLE& handle) noexcept {
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
  }
  handle = INVALID_HANDLE_VALUE;
}
