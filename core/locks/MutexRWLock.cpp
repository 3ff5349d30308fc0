// MutexRWLock: see the protocol in MutexRWLock.h.
//
// WaitForMultipleObjects takes at most MAXIMUM_WAIT_OBJECTS (64) handles; a lock read by more
// threads than that is taken in batches of 64, keeping the earlier batches while waiting for the
// next one (readers only ever hold their own mutex, so holding part of the set cannot deadlock).
// One debug time-out covers all batches together.
#include "locks/MutexRWLock.h"

#include "locks/Win32MutexGuard.h"

#include <algorithm>
#include <utility>

namespace {

// Milliseconds left until deadline, for a finite debug time-out.
DWORD Remaining(ULONGLONG deadline) {
  const ULONGLONG now = GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

bool Acquired(DWORD waitResult, DWORD count) {
  // An abandoned mutex is owned by the waiter all the same.
  return waitResult < WAIT_OBJECT_0 + count ||
         (waitResult >= WAIT_ABANDONED_0 && waitResult < WAIT_ABANDONED_0 + count);
}

}  // namespace

MutexRWLock::MutexRWLock(DWORD debugTimeoutMs) noexcept
    : guardMutex_(CreateMutexW(nullptr, FALSE, nullptr)), debugTimeout_(debugTimeoutMs) {}

MutexRWLock::~MutexRWLock() {
  for (auto& entry : threadMutexes_) {
    SafeCloseHandle(entry.second);
  }
  if (guardMutex_ != nullptr) {
    SafeCloseHandle(guardMutex_);
  }
}

bool MutexRWLock::TakeGuard() noexcept {
  if (guardMutex_ == nullptr) {
    return false;
  }
  return Acquired(WaitForSingleObject(guardMutex_, INFINITE), 1);
}

HANDLE MutexRWLock::ThreadMutexUnderGuard(const wchar_t* name) {
  const uint32_t id = GetCurrentThreadId();
  const auto found = threadMutexes_.find(id);
  if (found != threadMutexes_.end()) {
    return found->second;
  }
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr && name != nullptr) {
    // MUTEX_MODIFY_STATE as well: the mutex is released after every wait.
    mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
  }
  if (mutex == nullptr) {
    return nullptr;
  }
  try {
    threadMutexes_.emplace(id, mutex);
  } catch (...) {
    CloseHandle(mutex);
    throw;
  }
  return mutex;
}

HANDLE MutexRWLock::GetThreadMutex(bool keepGuard, const wchar_t* name) {
  if (!TakeGuard()) {
    return nullptr;
  }
  HANDLE mutex = nullptr;
  try {
    mutex = ThreadMutexUnderGuard(name);
  } catch (...) {
    ReleaseMutex(guardMutex_);
    throw;
  }
  if (!keepGuard) {
    ReleaseMutex(guardMutex_);
  }
  return mutex;
}

bool MutexRWLock::LockRead(std::function<void()> function) {
  const std::function<void()> call = std::move(function);
  if (!TakeGuard()) {
    return false;
  }
  Win32MutexGuard guard(guardMutex_);
  HANDLE mine = ThreadMutexUnderGuard(nullptr);
  if (mine == nullptr) {
    return false;
  }
  const DWORD waited = WaitForSingleObject(mine, debugTimeout_);
  guard.Release();
  if (!Acquired(waited, 1)) {
    if (waited == WAIT_TIMEOUT && debugTimeout_ != INFINITE) {
      OutputDebugStringA("LockRead debug timeout!");
    }
    return false;
  }
  Win32MutexGuard reading(mine);
  call();
  return true;
}

bool MutexRWLock::LockWrite(DWORD threadIdToSkip) {
  if (!TakeGuard()) {
    return false;
  }
  try {
    ThreadMutexUnderGuard(nullptr);
    work_.clear();
    for (const auto& [id, mutex] : threadMutexes_) {
      if (id != threadIdToSkip) {
        work_.push_back(mutex);
      }
    }
  } catch (...) {
    ReleaseMutex(guardMutex_);
    throw;
  }

  const bool limited = debugTimeout_ != INFINITE;
  const ULONGLONG deadline = limited ? GetTickCount64() + debugTimeout_ : 0;
  size_t acquired = 0;
  bool ok = true;
  while (acquired < work_.size()) {
    const DWORD count =
        static_cast<DWORD>(std::min<size_t>(work_.size() - acquired, MAXIMUM_WAIT_OBJECTS));
    const DWORD waited = WaitForMultipleObjects(count, work_.data() + acquired, TRUE,
                                                limited ? Remaining(deadline) : INFINITE);
    if (!Acquired(waited, count)) {
      if (waited == WAIT_TIMEOUT && limited) {
        OutputDebugStringA("LockWrite debug timeout!");
      }
      ok = false;
      break;
    }
    acquired += count;
  }
  for (size_t i = 0; i < acquired; ++i) {
    ReleaseMutex(work_[i]);
  }
  if (!ok) {
    ReleaseMutex(guardMutex_);
  }
  return ok;
}

void MutexRWLock::UnlockWrite() noexcept {
  ReleaseMutex(guardMutex_);
}

MutexRWLock::WriteGuard::WriteGuard(MutexRWLock& owner, DWORD threadIdToSkip)
    : mutex_(owner.guardMutex_), mode_(owner.LockWrite(threadIdToSkip) ? kWrite : 0) {}

void MutexRWLock::WriteGuard::Release() noexcept {
  if (mode_ == kWrite) {
    ReleaseMutex(mutex_);
    mode_ = 0;
  }
}
