// Worker commands run beside the inline ones. Run this file once under
// ThreadSanitizer when the dispatcher or the pool changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "bridge/core_commands.h"
#include "bridge_test_support.h"
#include "platform/file_identity.h"

namespace {
using namespace tavrin_app;
using namespace bridge_test;

// Each test run gets its own directory, so files from parallel or earlier runs cannot be mistaken
// for its own.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable string
    // and not a literal.
    std::string pattern = "/tmp/tavrin-bridge-XXXXXX";
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // The error_code overload reports a failed removal through its argument, so a cleanup problem
    // does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

TEST(Concurrency, InlineRepliesKeepTheirOrderWhileWorkerCallsRun) {
  TempFolder folder;
  const std::string present = (folder.path / "dilekce.udf").string();
  std::ofstream(present) << "PK";
  const std::string missing = (folder.path / "yok.udf").string();
  // Taken once, before any worker starts, as the answer the calls for the present file must match.
  const std::optional<std::string> identity = file_identity_of(present);

  Environment env({});
  std::vector<std::string> args = {"tavrin-app"};
  StartState state;
  DocumentStash stash;
  MainLoop loop;
  const auto main_thread = std::this_thread::get_id();

  constexpr int kCalls = 1000;
  std::vector<std::shared_ptr<Received>> identities;
  std::vector<int> inline_order;
  bool worker_reply_off_main_thread = false;
  {
    DispatcherOptions options = with_loop(loop);
    // With several threads in both pools the file_identity calls can overlap and finish out of
    // order, which is why their replies are checked by index and not by arrival.
    options.task_threads = 2;
    options.blocking_threads = 4;
    // The dispatcher lives in this inner block, while the environment, stash and loop it works
    // with are declared outside and outlive it.
    Dispatcher d(std::move(options));
    register_core_commands(d, CoreSources{StartupSources{&env, &args, "/", &state, {}}, &stash});
    int next = 0;
    ASSERT_TRUE(d.set_body("app_info", [&](const Call&) { return Reply::of_int(next++); }).ok());

    for (int i = 0; i < kCalls; ++i) {
      auto received = std::make_shared<Received>();
      identities.push_back(received);
      // Indexes 0, 3, 6 up to 999 ask for the missing file, 334 calls in all; the other 666 ask
      // for the present one.
      const std::string& path = i % 3 == 0 ? missing : present;
      ASSERT_TRUE(d.call("file_identity", Body::json(R"({"path":")" + path + R"("})"), app_context(),
                         [received, main_thread, &worker_reply_off_main_thread](Reply reply) {
                           if (std::this_thread::get_id() != main_thread) worker_reply_off_main_thread = true;
                           ++received->count;
                           received->last = std::move(reply);
                         }));

      // An inline command answers before call() returns, in arrival order.
      auto sync = std::make_shared<Received>();
      ASSERT_TRUE(d.call("app_info", Body::json("{}"), app_context(), recorder(sync)));
      ASSERT_EQ(sync->count, 1);
      inline_order.push_back(std::stoi(sync->last->text()));

      // Stash replacements and copies from this thread while workers read
      // and write their own state.
      if (i % 50 == 0) {
        // The stash grows with i: 1 byte at i = 0, 51 at i = 50, 951 at i = 950, so the size
        // differs at each replacement.
        ASSERT_TRUE(d.call("stash_doc", Body::bytes(std::vector<std::uint8_t>(static_cast<std::size_t>(i) + 1, 1)),
                           app_context(), [](Reply) {}));
        // Draining here lets worker completions run between inline calls and not only after the
        // last one.
        loop.drain();
      }
    }
    // This stops as soon as each call has one reply. A second reply would come later, so it is
    // left to the drain after the block and the exact count below.
    ASSERT_TRUE(loop.run_until([&] {
      for (const auto& r : identities) {
        if (r->count == 0) return false;
      }
      return true;
    }));
  }
  loop.drain();

  EXPECT_FALSE(worker_reply_off_main_thread);
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(inline_order[static_cast<std::size_t>(i)], i);
    const auto& r = identities[static_cast<std::size_t>(i)];
    ASSERT_EQ(r->count, 1) << i;
    // The reply text is JSON: a missing file gives null, a present one its identity in quotes.
    const std::optional<std::string> want = i % 3 == 0 ? std::nullopt : identity;
    EXPECT_EQ(r->last->text(), want ? "\"" + *want + "\"" : "null") << i;
  }
}

// The document's size and content both follow from one number n, n * 100 bytes of value n, so the
// reader can tell a mixed copy without knowing which round wrote it. For n = 3 a whole copy is 300
// bytes of 3.
TEST(Concurrency, StashReadersAlwaysSeeAWholeDocument) {
  DocumentStash stash;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop.load()) {
      auto copy = stash.copy();
      // A copy that is not ok carries no document to check, so the reader simply tries again.
      if (!copy.ok()) continue;
      // The smallest document written has 100 bytes, so a good copy has a first byte.
      const std::uint8_t first = copy->front();
      for (const std::uint8_t b : *copy) {
        if (b != first) ++torn;
      }
      if (copy->size() != static_cast<std::size_t>(first) * 100) ++torn;
    }
  });
  for (int round = 0; round < 2000; ++round) {
    // n runs from 1 to 200 and starts over, which keeps it within a byte and never 0.
    const auto n = static_cast<std::uint8_t>(1 + round % 200);
    stash.replace(std::vector<std::uint8_t>(static_cast<std::size_t>(n) * 100, n));
  }
  // The flag must be set before the join, or the reader would loop forever and the join never
  // return.
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
