#pragma once
// MutexRWLock: a reader/writer lock built from Win32 mutexes, one mutex per thread that reads
// through it, plus a guard mutex that writers keep for the whole write. It sits right behind the
// value it guards; the value is reached in the function given to LockRead, or between LockWrite
// and UnlockWrite.
//
// Protocol. A reader takes the guard, gets (first time: makes) its thread's mutex, takes that
// mutex, releases the guard, runs its function and releases its mutex. A writer takes the guard
// and keeps it, so no new reader gets past it; it then takes the mutexes of all threads in the map
// at once (which waits until every running read has ended), releases them again, writes and
// finally releases the guard. Because a reader takes its own mutex before it lets go of the
// guard, a writer that holds the guard sees every reader either finished, still reading (it then
// waits for it) or not yet started (it then waits at the guard until the write ends). A waiting
// writer has precedence over readers that arrive after it.
//
// Win32 mutexes may be taken again by their owning thread: a thread may read inside its own write,
// and the writer's own thread mutex does not block it. A thread must not start a read (or a write)
// inside its own read: a writer waiting between the two holds the guard and waits for this thread,
// which waits for the guard (deadlock).
//
// Debug time-out: the limit of a reader's wait for its mutex and of the writer's wait for the
// readers, in ms; INFINITE (-1, the default) in every instance of the suite. When a finite limit
// runs out, "LockRead debug timeout!" / "LockWrite debug timeout!" goes to the debugger output
// (OutputDebugStringA) and the call fails: it returns false holding nothing, the reader's function
// is not run and the writer must not write. Going ahead without the lock would race.
//
// Failures of CreateMutexW and ReleaseMutex are otherwise ignored; a lock whose guard mutex could
// not be made fails every LockRead and LockWrite.
//
// Threads: LockRead, LockWrite and GetThreadMutex from any thread; UnlockWrite and the release of a
// WriteGuard only on the thread that took the write lock (Win32 mutexes belong to a thread).
// Construction and destruction while no thread uses the lock. Reads and writes may allocate (the
// map of thread mutexes, the work list): not for the audio thread, which uses tlock2.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class MutexRWLock {
 public:
  // Scope guard of a write: mode 2 while the write lock is held, 0 when taking it failed or after
  // Release. Made by Write(); released on the thread that made it.
  class WriteGuard {
   public:
    static constexpr int kWrite = 2;

    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
    ~WriteGuard() { Release(); }

    // True while the write lock is held.
    explicit operator bool() const noexcept { return mode_ == kWrite; }

    // Ends the write (releases the guard mutex); later calls do nothing.
    void Release() noexcept;

   private:
    friend class MutexRWLock;
    WriteGuard(MutexRWLock& owner, DWORD threadIdToSkip);

    HANDLE mutex_;
    int mode_;
  };

  // Makes the guard mutex (unnamed, not owned). debugTimeoutMs: see the design note.
  explicit MutexRWLock(DWORD debugTimeoutMs = INFINITE) noexcept;
  // Closes the guard mutex and every thread mutex.
  ~MutexRWLock();

  MutexRWLock(const MutexRWLock&) = delete;
  MutexRWLock& operator=(const MutexRWLock&) = delete;

  // Waits without limit for the guard mutex, returns the calling thread's mutex (made on first use:
  // CreateMutexW with `name`, not owned; when that fails and a name is given, the existing mutex of
  // that name is opened) and releases the guard unless keepGuard is set. A caller that keeps the
  // guard releases it with UnlockWrite. Returns null when the guard or the thread's mutex could not
  // be made. The thread's mutex stays in the lock until the lock is destroyed. Any thread.
  HANDLE GetThreadMutex(bool keepGuard, const wchar_t* name = nullptr);

  // Runs function under the read lock, then releases the lock and only then destroys the function
  // object. Returns false without running it when the lock could not be taken (see the debug
  // time-out). An empty function throws std::bad_function_call with the lock released; an
  // exception of the function leaves with the lock released. Any thread.
  bool LockRead(std::function<void()> function);

  // Takes the write lock, waiting for the reads of every thread except threadIdToSkip (0 skips
  // none; callers pass 0). On true the caller writes and then calls UnlockWrite on this thread. On
  // false nothing is held and the caller must not write. Any thread.
  bool LockWrite(DWORD threadIdToSkip = 0);

  // Ends a write begun by LockWrite (releases the guard mutex). The writer's thread only.
  void UnlockWrite() noexcept;

  // LockWrite in a scope guard: test the guard before writing. Any thread.
  [[nodiscard]] WriteGuard Write(DWORD threadIdToSkip = 0) {
    return WriteGuard(*this, threadIdToSkip);
  }

  DWORD DebugTimeout() const noexcept { return debugTimeout_; }

 private:
  // Waits for the guard mutex; false when it could not be taken.
  bool TakeGuard() noexcept;
  // The calling thread's mutex, made on first use; the guard must be held.
  HANDLE ThreadMutexUnderGuard(const wchar_t* name);

  HANDLE guardMutex_;
  std::map<uint32_t, HANDLE> threadMutexes_;
  DWORD debugTimeout_;
  std::vector<HANDLE> work_;
};
