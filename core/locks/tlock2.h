#pragma once
// tlock2: a value guarded by a slim reader/writer lock (SRWLOCK).
//
// The value is private: it is reached only under the lock, either by handing a function to
// WriteCall (exclusive) or ReadLocked (shared), or through a scope guard from Write() or Read(),
// which holds the lock for the guard's lifetime and releases it on every path, exceptions included.
//
// Hot paths: an SRW lock is no kernel object; taking and releasing it, and the guards, never
// allocate, so the audio and video threads use tlock2. The caller's work runs inside the lock, so
// keep it short. WriteCall/ReadLocked take a std::function: building one from a lambda that
// captures more than two pointers (or anything not trivially copyable) allocates in the caller,
// before the lock is taken. On the audio thread use the guards, or capture at most two pointers or
// references.
//
// The function object is taken by value and destroyed only after the lock has been released, so
// whatever it captured (shared pointers, COM pointers, buffers) is freed outside the lock.
//
// Threads: every operation may be called from any thread. Many readers or one writer at a time.
// Not recursive: a thread that holds the lock in either mode must not take it again in either mode
// (an SRW lock deadlocks, also shared-after-shared while a writer waits). Readers must not change
// the value. A tlock2 is neither copied nor moved (the lock's state lives in its storage);
// it is usually made with std::make_shared.
#include <windows.h>

#include <concepts>
#include <functional>
#include <utility>
#include <vector>

template <typename T>
class tlock2 {
 public:
  // Lock guard record: the owner, its lock (null once released) and the mode. It is built right
  // after the lock was taken and released by Unlock.
  struct LockGuard {
    static constexpr int kShared = 1;
    static constexpr int kExclusive = 2;

    const tlock2* owner = nullptr;
    SRWLOCK* lock = nullptr;
    int mode = 0;
  };

  // Scope guard of a shared hold; the value is read-only through it. Any thread; the guard must be
  // released (Unlock or destruction) on the thread that made it.
  class ReadGuard {
   public:
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    ~ReadGuard() { tlock2::Unlock(record_); }

    // Valid until the guard is released.
    const T& operator*() const noexcept { return record_.owner->value_; }
    const T* operator->() const noexcept { return &record_.owner->value_; }

    // Releases early; later calls and the destructor then do nothing.
    void Unlock() noexcept { tlock2::Unlock(record_); }

   private:
    friend class tlock2;
    explicit ReadGuard(const tlock2& owner) noexcept {
      AcquireSRWLockShared(&owner.lock_);
      record_ = {&owner, &owner.lock_, LockGuard::kShared};
    }
    LockGuard record_;
  };

  // Scope guard of an exclusive hold. Same rules as ReadGuard.
  class WriteGuard {
   public:
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
    ~WriteGuard() { tlock2::Unlock(record_); }

    // Valid until the guard is released.
    T& operator*() const noexcept { return *value_; }
    T* operator->() const noexcept { return value_; }

    // Releases early; later calls and the destructor then do nothing.
    void Unlock() noexcept { tlock2::Unlock(record_); }

   private:
    friend class tlock2;
    explicit WriteGuard(tlock2& owner) noexcept : value_(&owner.value_) {
      AcquireSRWLockExclusive(&owner.lock_);
      record_ = {&owner, &owner.lock_, LockGuard::kExclusive};
    }
    T* value_;
    LockGuard record_;
  };

  // The value is value-initialised, or built from the arguments. Any thread, before sharing.
  tlock2() = default;
  template <typename A0, typename... A>
    requires std::constructible_from<T, A0, A...>
  explicit tlock2(A0&& a0, A&&... rest) : value_(std::forward<A0>(a0), std::forward<A>(rest)...) {}

  tlock2(const tlock2&) = delete;
  tlock2& operator=(const tlock2&) = delete;

  // Takes the lock exclusively, calls function(value), releases the lock, then destroys the
  // function object. An empty function throws std::bad_function_call; that and any exception of
  // the function leave with the lock released. Any thread.
  void WriteCall(std::function<void(T&)> function) {
    const std::function<void(T&)> call = std::move(function);
    WriteGuard guard(*this);
    call(value_);
  }

  // The same with the lock taken shared; the function must not change the value (it gets a const
  // reference). Any thread.
  void ReadLocked(std::function<void(const T&)> function) const {
    const std::function<void(const T&)> call = std::move(function);
    ReadGuard guard(*this);
    call(value_);
  }

  // Guards: hold the lock until released or destroyed. Any thread.
  [[nodiscard]] ReadGuard Read() const noexcept { return ReadGuard(*this); }
  [[nodiscard]] WriteGuard Write() noexcept { return WriteGuard(*this); }

  // Releases a guard record: mode 2 (exclusive) releases the exclusive hold, any other mode the
  // shared hold. The record is cleared, so a second Unlock does nothing. Called on the thread that
  // took the lock.
  static void Unlock(LockGuard& guard) noexcept {
    if (guard.lock == nullptr) {
      return;
    }
    if (guard.mode == LockGuard::kExclusive) {
      ReleaseSRWLockExclusive(guard.lock);
    } else {
      ReleaseSRWLockShared(guard.lock);
    }
    guard.lock = nullptr;
    guard.mode = 0;
  }

 private:
  T value_{};
  mutable SRWLOCK lock_ = SRWLOCK_INIT;
};

// A tlock2 guarding a vector (the project's links, sample queues, session lists).
template <typename T>
using LockedVector = tlock2<std::vector<T>>;
