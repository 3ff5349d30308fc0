// Locks, guards and the thread pool, tested as their callers use them: real threads, waits that
// are bounded (a broken lock fails its test instead of hanging it), no sleeps standing in for
// ordering.
#include "locks/MutexRWLock.h"
#include "locks/ThreadPool.h"
#include "locks/Win32MutexGuard.h"
#include "locks/tlock2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Counts the allocations of the calling thread, for the audio-path test.
namespace {
thread_local long t_allocations = 0;
}

// Out of line: inlined into the library's allocation code, the pair would look mismatched to GCC.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++t_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Longest a test waits for something that a working lock delivers at once.
constexpr auto kBound = 10s;

// A one-shot event with a bounded wait.
class Signal {
 public:
  void Set() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      set_ = true;
    }
    cv_.notify_all();
  }
  bool WaitFor(std::chrono::milliseconds bound = kBound) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, bound, [this] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
};

// `expected` parties meet; each waits until all have arrived or the common deadline has passed.
// True when all arrived: proof that they were inside at the same time.
class Rendezvous {
 public:
  explicit Rendezvous(int expected) : expected_(expected), deadline_(Clock::now() + kBound) {}
  bool ArriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrived_;
    cv_.notify_all();
    return cv_.wait_until(lock, deadline_, [this] { return arrived_ >= expected_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int arrived_ = 0;
  const int expected_;
  const Clock::time_point deadline_;
};

// Runs work on a thread of its own; true when it ended within the bound. A work that hangs (on a
// lock left held) stays blocked on its detached thread until the process ends.
bool FinishesWithin(std::function<void()> work, std::chrono::milliseconds bound = kBound) {
  auto done = std::make_shared<Signal>();
  std::thread([work = std::move(work), done] {
    work();
    done->Set();
  }).detach();
  return done->WaitFor(bound);
}

// The invariants of a reader/writer lock under contention: a writer is alone, a reader never sees
// a writer inside nor a half-written pair. The pair is the guarded value.
struct Pair {
  int64_t a = 0;
  int64_t b = 0;
};
struct ContentionProbe {
  std::atomic<int> writers{0};
  std::atomic<int> readers{0};
  std::atomic<int> violations{0};

  void Write(Pair& pair) {
    if (writers.fetch_add(1) != 0 || readers.load() != 0) {
      ++violations;
    }
    ++pair.a;
    // Widen the window between the two halves of the write.
    for (int spin = 0; spin < 200; ++spin) {
      std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ++pair.b;
    writers.fetch_sub(1);
  }
  void Read(const Pair& pair) {
    readers.fetch_add(1);
    if (writers.load() != 0 || pair.a != pair.b) {
      ++violations;
    }
    readers.fetch_sub(1);
  }
};

// Starts `each` writer and `each` reader threads, each running its step `iterations` times.
void Hammer(int each, int iterations, const std::function<void(int)>& writeStep,
            const std::function<void()>& readStep) {
  std::vector<std::thread> threads;
  for (int t = 0; t < each; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < iterations; ++i) {
        writeStep(i);
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < iterations; ++i) {
        readStep();
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

// ---- tlock2 -------------------------------------------------------------------------------------

TEST(TLock2, CallsAndGuardsReachTheValue) {
  LockedVector<int> links;
  links.WriteCall([](std::vector<int>& v) { v.push_back(1); });
  {
    auto writing = links.Write();
    writing->push_back(2);
  }
  std::vector<int> seen;
  links.ReadLocked([&](const std::vector<int>& v) { seen = v; });
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  const auto reading = links.Read();
  EXPECT_EQ(reading->size(), 2u);
  EXPECT_EQ((*reading)[1], 2);

  tlock2<std::string> text(3, 'x');
  text.ReadLocked([](const std::string& s) { EXPECT_EQ(s, "xxx"); });
}

TEST(TLock2, EveryWayOutOfACallLeavesTheLockFree) {
  struct Case {
    const char* label;
    std::function<void(LockedVector<int>&)> call;
    bool badFunctionCall;
  };
  const Case cases[] = {
      {"WriteCall, empty function", [](LockedVector<int>& l) { l.WriteCall({}); }, true},
      {"ReadLocked, empty function", [](LockedVector<int>& l) { l.ReadLocked({}); }, true},
      {"WriteCall, function throws",
       [](LockedVector<int>& l) {
         l.WriteCall([](std::vector<int>&) { throw std::runtime_error("write failed"); });
       },
       false},
      {"ReadLocked, function throws",
       [](LockedVector<int>& l) {
         l.ReadLocked([](const std::vector<int>&) { throw std::runtime_error("read failed"); });
       },
       false},
      {"guard released early, then destroyed",
       [](LockedVector<int>& l) {
         auto writing = l.Write();
         writing.Unlock();
         writing.Unlock();
         throw std::runtime_error("after unlock");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LockedVector<int> lock;
    try {
      c.call(lock);
      ADD_FAILURE() << "no exception";
    } catch (const std::bad_function_call&) {
      EXPECT_TRUE(c.badFunctionCall);
    } catch (const std::runtime_error&) {
      EXPECT_FALSE(c.badFunctionCall);
    }
    EXPECT_TRUE(FinishesWithin([&] { auto writing = lock.Write(); }));
  }
}

TEST(TLock2, FunctionObjectIsDestroyedAfterTheLockIsReleased) {
  // The only owner of `resource` is the function object; its deleter takes the lock exclusively,
  // which would block forever while the calling thread still held it in either mode.
  for (const bool write : {true, false}) {
    SCOPED_TRACE(write ? "WriteCall" : "ReadLocked");
    LockedVector<int> lock;
    std::atomic<bool> deleted = false;
    EXPECT_TRUE(FinishesWithin([&] {
      std::shared_ptr<int> resource(new int(0), [&](int* p) {
        auto writing = lock.Write();
        delete p;
        deleted = true;
      });
      if (write) {
        lock.WriteCall([resource = std::move(resource)](std::vector<int>&) {});
      } else {
        lock.ReadLocked([resource = std::move(resource)](const std::vector<int>&) {});
      }
    }));
    EXPECT_TRUE(deleted.load());
  }
}

TEST(TLock2, LockPathsDoNotAllocate) {
  tlock2<Pair> lock;
  Pair* outside = nullptr;
  int64_t seen = 0;
  const long before = t_allocations;
  {
    auto writing = lock.Write();
    ++writing->a;
  }
  {
    const auto reading = lock.Read();
    seen = reading->a;
  }
  lock.WriteCall([&outside](Pair& p) {
    ++p.b;
    outside = &p;
  });
  lock.ReadLocked([&seen](const Pair& p) { seen += p.b; });
  const long allocations = t_allocations - before;
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(seen, 2);
  EXPECT_NE(outside, nullptr);
}

TEST(TLock2, ReadersRunInParallel) {
  constexpr int kReaders = 8;
  for (const bool guards : {false, true}) {
    SCOPED_TRACE(guards ? "Read guards" : "ReadLocked");
    tlock2<int> lock(7);
    Rendezvous inside(kReaders);
    std::atomic<int> met{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
      readers.emplace_back([&] {
        if (guards) {
          const auto reading = lock.Read();
          met += (*reading == 7 && inside.ArriveAndWait()) ? 1 : 0;
        } else {
          lock.ReadLocked([&](const int& v) { met += (v == 7 && inside.ArriveAndWait()) ? 1 : 0; });
        }
      });
    }
    for (std::thread& reader : readers) {
      reader.join();
    }
    EXPECT_EQ(met.load(), kReaders);
  }
}

TEST(TLock2, WriterExcludesReadersAndOtherWriters) {
  constexpr int kEach = 4;
  constexpr int kIterations = 4000;
  tlock2<Pair> lock;
  ContentionProbe probe;
  Hammer(
      kEach, kIterations,
      [&](int i) {
        if (i % 2 == 0) {
          lock.WriteCall([&](Pair& p) { probe.Write(p); });
        } else {
          auto writing = lock.Write();
          probe.Write(*writing);
        }
      },
      [&] { lock.ReadLocked([&](const Pair& p) { probe.Read(p); }); });
  EXPECT_EQ(probe.violations.load(), 0);
  const auto reading = lock.Read();
  EXPECT_EQ(reading->a, int64_t{kEach} * kIterations);
  EXPECT_EQ(reading->b, reading->a);
}

// ---- MutexRWLock --------------------------------------------------------------------------------

// Collects what this process writes to the debugger output (OutputDebugStringA) while no debugger
// is attached: the system's shared debug buffer "DBWIN_BUFFER" and its two events.
class DebugOutput {
 public:
  DebugOutput()
      : mapping_(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                    L"DBWIN_BUFFER")),
        bufferReady_(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY")),
        dataReady_(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY")),
        view_(mapping_ ? static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0))
                       : nullptr) {
    if (view_ != nullptr && bufferReady_ != nullptr && dataReady_ != nullptr) {
      listener_ = std::thread([this] { Listen(); });
    }
  }
  ~DebugOutput() {
    stop_ = true;
    if (listener_.joinable()) {
      listener_.join();
    }
    if (view_ != nullptr) {
      UnmapViewOfFile(view_);
    }
    for (HANDLE* h : {&mapping_, &bufferReady_, &dataReady_}) {
      if (*h != nullptr) {
        SafeCloseHandle(*h);
      }
    }
  }
  // Waits (bounded) until `text` has arrived.
  bool Received(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, kBound, [&] {
      return std::find(messages_.begin(), messages_.end(), text) != messages_.end();
    });
  }

 private:
  void Listen() {
    SetEvent(bufferReady_);
    while (!stop_) {
      if (WaitForSingleObject(dataReady_, 20) != WAIT_OBJECT_0) {
        continue;
      }
      if (*reinterpret_cast<const DWORD*>(view_) == GetCurrentProcessId()) {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.emplace_back(view_ + sizeof(DWORD));
        cv_.notify_all();
      }
      SetEvent(bufferReady_);
    }
  }

  HANDLE mapping_;
  HANDLE bufferReady_;
  HANDLE dataReady_;
  const char* view_;
  std::thread listener_;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> messages_;
};

TEST(MutexRWLock, ReadersRunInParallel) {
  constexpr int kReaders = 8;
  MutexRWLock lock;
  EXPECT_EQ(lock.DebugTimeout(), INFINITE);
  Rendezvous inside(kReaders);
  std::atomic<int> met{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      const bool ran = lock.LockRead([&] { met += inside.ArriveAndWait() ? 1 : 0; });
      EXPECT_TRUE(ran);
    });
  }
  for (std::thread& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(met.load(), kReaders);
}

TEST(MutexRWLock, WriterExcludesReadersAndOtherWriters) {
  constexpr int kEach = 3;
  constexpr int kIterations = 800;
  MutexRWLock lock;
  Pair pair;
  ContentionProbe probe;
  Hammer(
      kEach, kIterations,
      [&](int i) {
        if (i % 2 == 0) {
          if (auto writing = lock.Write()) {
            probe.Write(pair);
          } else {
            ++probe.violations;
          }
        } else if (lock.LockWrite()) {
          probe.Write(pair);
          lock.UnlockWrite();
        } else {
          ++probe.violations;
        }
      },
      [&] {
        if (!lock.LockRead([&] { probe.Read(pair); })) {
          ++probe.violations;
        }
      });
  EXPECT_EQ(probe.violations.load(), 0);
  EXPECT_EQ(pair.a, int64_t{kEach} * kIterations);
  EXPECT_EQ(pair.b, pair.a);
}

TEST(MutexRWLock, WaitingWriterGoesBeforeReadersThatCameAfterIt) {
  MutexRWLock lock;
  std::mutex orderMutex;
  std::vector<std::string> order;
  const auto record = [&](const char* what) {
    std::lock_guard<std::mutex> guard(orderMutex);
    order.emplace_back(what);
  };
  Signal firstReading, releaseFirst, writerAhead, secondStarting;

  std::thread first([&] {
    lock.LockRead([&] {
      record("first reader");
      firstReading.Set();
      releaseFirst.WaitFor();
    });
  });
  EXPECT_TRUE(firstReading.WaitFor());

  std::thread writer([&] {
    // Take the guard the way LockWrite does, so that the test knows the writer is ahead of the
    // second reader; LockWrite takes it again (a Win32 mutex counts its owner's holds), hence two
    // UnlockWrite.
    lock.GetThreadMutex(true);
    writerAhead.Set();
    if (lock.LockWrite()) {
      record("writer");
      lock.UnlockWrite();
    }
    lock.UnlockWrite();
  });
  EXPECT_TRUE(writerAhead.WaitFor());

  std::thread second([&] {
    secondStarting.Set();
    lock.LockRead([&] { record("second reader"); });
  });
  EXPECT_TRUE(secondStarting.WaitFor());
  releaseFirst.Set();

  first.join();
  writer.join();
  second.join();
  EXPECT_EQ(order, (std::vector<std::string>{"first reader", "writer", "second reader"}));
}

TEST(MutexRWLock, FiniteDebugTimeOutReportsAndFailsWithoutHoldingAnything) {
  DebugOutput debugOutput;
  MutexRWLock lock(100);
  Signal reading, releaseReader;
  DWORD readerId = 0;
  std::thread reader([&] {
    readerId = GetCurrentThreadId();
    lock.LockRead([&] {
      reading.Set();
      releaseReader.WaitFor();
    });
  });
  EXPECT_TRUE(reading.WaitFor());

  EXPECT_FALSE(lock.LockWrite());
  EXPECT_TRUE(debugOutput.Received("LockWrite debug timeout!"));
  {
    auto writing = lock.Write();
    EXPECT_FALSE(writing);
  }
  // Skipping the reading thread does not wait for it.
  EXPECT_TRUE(lock.LockWrite(readerId));
  lock.UnlockWrite();

  releaseReader.Set();
  reader.join();
  // Nothing was left held: another thread reads and writes.
  EXPECT_TRUE(FinishesWithin([&] {
    EXPECT_TRUE(lock.LockRead([] {}));
    EXPECT_TRUE(lock.LockWrite());
    lock.UnlockWrite();
  }));
}

TEST(MutexRWLock, SeventyParallelReadersAreAllWaitedFor) {
  // More reading threads than one WaitForMultipleObjects call can take (64).
  constexpr int kReaders = 70;
  MutexRWLock lock(200);
  Rendezvous allInside(kReaders);
  std::atomic<int> met{0};
  std::mutex idsMutex;
  std::vector<DWORD> ids;
  std::atomic<DWORD> holderId{0};
  Signal rolesDecided, holding, releaseHolder;

  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      lock.LockRead([&] { met += allInside.ArriveAndWait() ? 1 : 0; });
      {
        std::lock_guard<std::mutex> guard(idsMutex);
        ids.push_back(GetCurrentThreadId());
      }
      // Stay alive (thread ids stay distinct) until one reader has been picked to hold a read.
      if (!rolesDecided.WaitFor() || holderId != GetCurrentThreadId()) {
        return;
      }
      lock.LockRead([&] {
        holding.Set();
        releaseHolder.WaitFor();
      });
    });
  }
  const auto deadline = Clock::now() + kBound;
  for (bool all = false; !all && Clock::now() < deadline; std::this_thread::yield()) {
    std::lock_guard<std::mutex> guard(idsMutex);
    all = ids.size() == static_cast<size_t>(kReaders);
    if (all) {
      // The highest thread id: the last mutex in the lock's map, beyond the first 64.
      holderId = *std::max_element(ids.begin(), ids.end());
    }
  }
  rolesDecided.Set();
  EXPECT_EQ(met.load(), kReaders);
  EXPECT_TRUE(holding.WaitFor());

  EXPECT_FALSE(lock.LockWrite());

  releaseHolder.Set();
  for (std::thread& reader : readers) {
    reader.join();
  }
  EXPECT_TRUE(lock.LockWrite());
  lock.UnlockWrite();
}

TEST(MutexRWLock, AThreadReadsInsideItsOwnWrite) {
  MutexRWLock lock;
  bool readRan = false;
  EXPECT_TRUE(FinishesWithin([&] {
    ASSERT_TRUE(lock.LockWrite());
    readRan = lock.LockRead([] {});
    lock.UnlockWrite();
  }));
  EXPECT_TRUE(readRan);
  EXPECT_TRUE(FinishesWithin([&] {
    auto writing = lock.Write();
    EXPECT_TRUE(writing);
  }));
}

TEST(MutexRWLock, EmptyFunctionThrowsWithTheLockReleased) {
  MutexRWLock lock;
  EXPECT_THROW(lock.LockRead({}), std::bad_function_call);
  EXPECT_TRUE(FinishesWithin([&] {
    auto writing = lock.Write();
    EXPECT_TRUE(writing);
  }));
}

TEST(MutexRWLock, GetThreadMutexGivesEachThreadItsOwnMutex) {
  MutexRWLock lock;
  const HANDLE mine = lock.GetThreadMutex(false);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(lock.GetThreadMutex(false), mine);
  HANDLE theirs = nullptr;
  std::thread([&] { theirs = lock.GetThreadMutex(false); }).join();
  EXPECT_NE(theirs, nullptr);
  EXPECT_NE(theirs, mine);
}

// ---- Win32MutexGuard and SafeCloseHandle --------------------------------------------------------

// True when another thread can take the mutex now.
bool FreeForAnotherThread(HANDLE mutex) {
  bool free = false;
  std::thread([&] {
    const DWORD waited = WaitForSingleObject(mutex, 0);
    free = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    if (free) {
      ReleaseMutex(mutex);
    }
  }).join();
  return free;
}

TEST(Win32MutexGuard, ReleasesItsMutexOnce) {
  struct Case {
    const char* label;
    int holds;  // times this thread took the mutex before making the guard
    bool held;
    bool throughVariable;
    int releaseCalls;  // Release calls before the guard is destroyed
    bool freeAfter;
  };
  const Case cases[] = {
      {"held, released", 1, true, false, 1, true},
      {"held, left to the destructor", 1, true, false, 0, true},
      {"held, released twice releases once", 2, true, false, 2, false},
      {"not held, releases nothing", 1, false, false, 1, false},
      {"through a handle variable read at release", 1, true, true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    HANDLE decoy = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_NE(mutex, nullptr);
    for (int i = 0; i < c.holds; ++i) {
      ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    }
    HANDLE variable = decoy;
    {
      auto guard = c.throughVariable ? std::make_unique<Win32MutexGuard>(&variable, c.held)
                                     : std::make_unique<Win32MutexGuard>(mutex, c.held);
      variable = mutex;
      for (int i = 0; i < c.releaseCalls; ++i) {
        guard->Release();
      }
      EXPECT_EQ(guard->Held(), c.held && c.releaseCalls == 0);
    }
    EXPECT_EQ(FreeForAnotherThread(mutex), c.freeAfter);
    while (ReleaseMutex(mutex)) {
    }
    CloseHandle(decoy);
    CloseHandle(mutex);
  }
}

TEST(SafeCloseHandle, ClosesOnceAndLeavesTheHandleInvalid) {
  DWORD flags = 0;
  HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(handle, nullptr);
  const HANDLE copy = handle;
  SafeCloseHandle(handle);
  EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(GetHandleInformation(copy, &flags));

  // The next handle may well reuse the closed value; a second call must not close it.
  HANDLE next = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SafeCloseHandle(handle);
  EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(GetHandleInformation(next, &flags));
  SafeCloseHandle(next);
}

// ---- ThreadPool ---------------------------------------------------------------------------------

TEST(ThreadPool, OneWorkerRunsTasksOneAfterTheOtherInEnqueueOrder) {
  constexpr int kTasks = 100;
  std::vector<int> events;  // +n: task n started, -n: task n ended (worker thread only)
  std::vector<std::future<void>> futures;
  Signal allQueued;
  {
    ThreadPool pool(1);
    futures.push_back(pool.enqueue([&] { allQueued.WaitFor(); }));
    for (int n = 1; n <= kTasks; ++n) {
      futures.push_back(pool.enqueue(
          [&events](int task) {
            events.push_back(task);
            events.push_back(-task);
          },
          n));
    }
    allQueued.Set();
    for (auto& future : futures) {
      EXPECT_EQ(future.wait_for(kBound), std::future_status::ready);
    }
  }
  std::vector<int> expected;
  for (int n = 1; n <= kTasks; ++n) {
    expected.push_back(n);
    expected.push_back(-n);
  }
  EXPECT_EQ(events, expected);
}

TEST(ThreadPool, StoppingPoolRunsEveryQueuedTaskAndRefusesNewOnes) {
  auto pool = std::make_unique<ThreadPool>(1);
  ThreadPool& stopping = *pool;
  std::atomic<int> ran{0};
  int accepted = 0;
  std::string refusal;
  Signal producing;
  // The pool's only worker runs this task while the pool is destroyed: it queues tasks until the
  // destructor has set stop. Every accepted task is then still queued behind it.
  auto producer = stopping.enqueue([&] {
    const auto deadline = Clock::now() + kBound;
    while (Clock::now() < deadline) {
      try {
        stopping.enqueue([&ran] { ++ran; });
      } catch (const std::runtime_error& e) {
        refusal = e.what();
        return;
      }
      if (++accepted == 10) {
        producing.Set();
      }
      std::this_thread::yield();
    }
  });
  ASSERT_TRUE(producing.WaitFor());
  pool.reset();

  EXPECT_EQ(producer.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(refusal, "enqueue on stopped ThreadPool");
  EXPECT_GE(accepted, 10);
  EXPECT_EQ(ran.load(), accepted);
}

TEST(ThreadPool, ThrowingTaskReportsThroughItsFutureAndTheWorkerGoesOn) {
  ThreadPool pool(1);
  auto failing = pool.enqueue([]() -> int { throw std::logic_error("task failed"); });
  auto next = pool.enqueue([](std::unique_ptr<int> a, int b) { return *a * b; },
                           std::make_unique<int>(6), 7);
  ASSERT_EQ(next.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(next.get(), 42);
  try {
    failing.get();
    ADD_FAILURE() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "task failed");
  }
}

TEST(ThreadPool, WorkersRunTasksConcurrently) {
  constexpr int kWorkers = 4;
  ThreadPool pool(kWorkers);
  Rendezvous together(kWorkers);
  std::vector<std::future<bool>> futures;
  for (int i = 0; i < kWorkers; ++i) {
    futures.push_back(pool.enqueue([&] { return together.ArriveAndWait(); }));
  }
  for (auto& future : futures) {
    ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(future.get());
  }
}

TEST(ThreadPool, PoolWithoutThreadsNeverRunsATask) {
  std::atomic<bool> ran = false;
  std::future<void> future;
  {
    ThreadPool pool(0);
    future = pool.enqueue([&] { ran = true; });
  }
  EXPECT_FALSE(ran.load());
  try {
    future.get();
    ADD_FAILURE() << "the dropped task reported a result";
  } catch (const std::future_error& e) {
    EXPECT_EQ(e.code(), std::future_errc::broken_promise);
  }
}

}  // namespace
