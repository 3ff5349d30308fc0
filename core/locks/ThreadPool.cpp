// ThreadPool: the workers' loop and the start and stop of the workers (see ThreadPool.h). The
// queue and the stop flag change only under queueMutex; tasks run without it.
#include "locks/ThreadPool.h"

ThreadPool::ThreadPool(size_t threads) {
  workers.reserve(threads);
  try {
    for (size_t i = 0; i < threads; ++i) {
      workers.emplace_back([this] { WorkerLoop(); });
    }
  } catch (...) {
    // A joinable std::thread must not be destroyed: end the workers already running.
    {
      std::unique_lock<std::mutex> lock(queueMutex);
      stop = true;
    }
    condition.notify_all();
    for (std::thread& worker : workers) {
      worker.join();
    }
    throw;
  }
}

ThreadPool::~ThreadPool() {
  {
    std::unique_lock<std::mutex> lock(queueMutex);
    stop = true;
  }
  condition.notify_all();
  for (std::thread& worker : workers) {
    worker.join();
  }
}

void ThreadPool::WorkerLoop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(queueMutex);
      condition.wait(lock, [this] { return stop || !tasks.empty(); });
      if (stop && tasks.empty()) {
        return;
      }
      task = std::move(tasks.front());
      tasks.pop();
    }
    task();
  }
}
