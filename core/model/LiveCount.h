#pragma once
// Live-instance counting of the big model classes (AE, TRACK, PART, CHANNEL, EFFX).
//
// Each counted class holds one LiveCounter<Self> member and forwards its static LiveCount() to it:
//
//   class PART {
//    public:
//     static int LiveCount() noexcept { return LiveCounter<PART>::Count(); }
//     ...
//     [[no_unique_address]] LiveCounter<PART> liveCounter_;
//   };
//
// The member (not a base class) keeps the model classes free of base classes, takes no storage
// with [[no_unique_address]], and counts every way an object comes to life: default, copy and move
// construction all add one, destruction takes one away, assignment leaves the count alone. Tests
// compare the counts before and after a scenario to prove that nothing was leaked or kept alive by
// a reference cycle.
//
// Threads: any thread; the count is atomic. A count read while other threads create or destroy
// objects is a snapshot.
#include <atomic>

template <typename Counted>
class LiveCounter {
 public:
  LiveCounter() noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
  LiveCounter(const LiveCounter&) noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
  LiveCounter(LiveCounter&&) noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
  LiveCounter& operator=(const LiveCounter&) noexcept { return *this; }
  LiveCounter& operator=(LiveCounter&&) noexcept { return *this; }
  ~LiveCounter() { count_.fetch_sub(1, std::memory_order_relaxed); }

  // Objects of Counted alive now.
  static int Count() noexcept { return count_.load(std::memory_order_relaxed); }

 private:
  static inline std::atomic<int> count_{0};
};
