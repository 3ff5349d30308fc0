#pragma once
// ThreadPool: a fixed set of worker threads that run queued tasks first in, first out and hand
// back a std::future of each task's result.
//
// Each worker takes the task at the front of the queue under the queue mutex and runs it outside
// the mutex, so enqueue never waits for a running task. With one worker, tasks run strictly one
// after the other in enqueue order; with several they start in that order and run concurrently.
// An exception thrown by a task is stored in its future; the worker carries on.
//
// Lifecycle: running -> stopping (the destructor sets stop; from then on enqueue is refused with
// std::runtime_error "enqueue on stopped ThreadPool", while the workers still run every task
// queued before) -> ended (all workers joined). A pool of 0 threads never runs a task; its queued
// tasks are dropped at destruction and their futures report std::future_errc::broken_promise.
//
// Threads: enqueue from any thread, including the pool's own tasks. Construction from any thread.
// The destructor from any thread except the pool's own workers (a worker joining itself ends the
// process). enqueue allocates: not for the audio thread.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

class ThreadPool {
 public:
  // Starts `threads` workers. A thread that cannot be started throws std::system_error; the
  // workers already started are stopped and joined first.
  explicit ThreadPool(size_t threads);

  // Sets stop, wakes every worker and joins them in order: returns once every task queued before
  // has run. Never on one of the pool's workers.
  ~ThreadPool();

  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues f(args...) (callable and arguments are copied or moved into the task) and returns the
  // future of its result. Throws std::runtime_error("enqueue on stopped ThreadPool") once the
  // destructor has begun. Any thread.
  template <typename F, typename... Args>
  auto enqueue(F&& f, Args&&... args)
      -> std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>>;

 private:
  void WorkerLoop();

  std::vector<std::thread> workers;
  std::queue<std::function<void()>> tasks;
  std::mutex queueMutex;
  std::condition_variable condition;
  bool stop = false;
};

template <typename F, typename... Args>
auto ThreadPool::enqueue(F&& f, Args&&... args)
    -> std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>> {
  using Result = std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>;
  auto task = std::make_shared<std::packaged_task<Result()>>(
      [f = std::forward<F>(f), ... args = std::forward<Args>(args)]() mutable -> Result {
        return std::invoke(std::move(f), std::move(args)...);
      });
  std::future<Result> result = task->get_future();
  {
    std::unique_lock<std::mutex> lock(queueMutex);
    if (stop) {
      throw std::runtime_error("enqueue on stopped ThreadPool");
    }
    tasks.emplace([task] { (*task)(); });
  }
  condition.notify_one();
  return result;
}
