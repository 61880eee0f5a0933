#include "worker_pool.h"

#include <system_error>

namespace tavrin_app {

WorkerPool::WorkerPool(unsigned max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    // Every idle thread already has a queued task waiting for it.
    if (queue_.size() >= idle_ && threads_.size() < max_threads_) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        // No new thread now: a running one takes the work later.
      }
    }
    if (!threads_.empty()) {
      queue_.push_back(std::move(task));
      task = nullptr;
    }
  }
  if (task) {
    // Not a single thread could be started: the caller does the work, so
    // that the call still gets its reply.
    task();
    return;
  }
  wake_.notify_one();
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, nothing left
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // the task's captures go away outside the lock too
    lock.lock();
  }
}

}  // namespace tavrin_app
