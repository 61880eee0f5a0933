// Helpers of the bridge tests: a main loop that plays the shell's executor,
// and calls whose replies are counted.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/dispatcher.h"

namespace bridge_test {

using namespace tavrin_app;

// The shell's main loop: completions queue up until the test thread runs
// them.
class MainLoop {
 public:
  Executor executor() {
    return [this](std::function<void()> work) {
      {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
      }
      ready_.notify_all();
    };
  }

  // Runs queued completions until `done` holds or `timeout` has passed.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (done()) return true;
      std::unique_lock lock(mutex_);
      if (!ready_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return done();
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
    }
  }

  // Runs whatever is queued now.
  void drain() {
    for (;;) {
      std::unique_lock lock(mutex_);
      if (queue_.empty()) return;
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

// Every reply a call received.
struct Received {
  int count = 0;
  std::optional<Reply> last;
};

inline ReplySink recorder(const std::shared_ptr<Received>& received) {
  return [received](Reply reply) {
    ++received->count;
    received->last = std::move(reply);
  };
}

inline DispatcherOptions with_loop(MainLoop& loop) {
  DispatcherOptions options;
  options.executor = loop.executor();
  return options;
}

inline Context app_context() { return Context(std::string(kAppOrigin)); }

// Calls `name` and waits for its reply (running the loop for worker
// commands). Fails the test when the call was not taken or got no reply.
inline Reply call(Dispatcher& dispatcher, MainLoop& loop, std::string_view name, Body body,
                  Context context = app_context()) {
  auto received = std::make_shared<Received>();
  const bool taken = dispatcher.call(name, std::move(body), std::move(context), recorder(received));
  EXPECT_TRUE(taken) << name;
  EXPECT_TRUE(loop.run_until([&] { return received->count > 0; })) << name;
  EXPECT_EQ(received->count, 1) << name;
  if (!received->last) return Reply::error("<no reply>");
  return *received->last;
}

inline Reply call_json(Dispatcher& dispatcher, MainLoop& loop, std::string_view name, std::string json = "{}") {
  return call(dispatcher, loop, name, Body::json(std::move(json)));
}

// "json:<text>", "error:<text>" or "bytes:<count>", for one-line checks.
inline std::string show(const Reply& reply) {
  switch (reply.kind()) {
    case Reply::Kind::Json: return "json:" + reply.text();
    case Reply::Kind::Error: return "error:" + reply.text();
    case Reply::Kind::Bytes: return "bytes:" + std::to_string(reply.byte_data().size());
  }
  return "?";
}

}  // namespace bridge_test
