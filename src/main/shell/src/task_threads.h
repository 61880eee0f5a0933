// A few worker threads for the shell's own off-main work (reading font
// files and request bodies), started on first use and kept for the process.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin_app {

class TaskThreads {
 public:
  explicit TaskThreads(unsigned count) : count_(count) {}
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;
  // The program ends with _exit: the threads are never joined.
  ~TaskThreads() {
    for (std::thread& thread : threads_) thread.detach();
  }

  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    if (threads_.size() < count_ && idle_ == 0) threads_.emplace_back([this] { run(); });
    wake_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        wake_.wait(lock, [this] { return !queue_.empty(); });
        --idle_;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  unsigned count_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  unsigned idle_ = 0;
};

}  // namespace tavrin_app
