// The program's command set as the page reaches it: every family the
// program registers answers with its own body, not the bridge's stub.
#include "shell/program_commands.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "bridge/document_stash.h"
#include "shell/window_commands.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrin_app;
using test_support::TempDir;

// Calls the commands with files that are missing or broken and compares the exact error text or
// JSON. Such inputs give a fixed answer without a card or a signing module, and the text tells a
// real body from a stub.
TEST(ProgramCommands, TheFileAndSignatureCommandsHaveTheirBodies) {
  TempDir dir;
  // These two letters begin a ZIP file but are no archive: the file can be read, and the failure
  // comes at opening it as a ZIP.
  test_support::write_file(dir / "bozuk.udf", "PK");
  const std::string missing = (dir / "yok.udf").string();
  const std::string broken = (dir / "bozuk.udf").string();
  const std::string no_module = (dir / "yok.so").string();
  const std::string not_loaded = "Middleware yüklenemedi (" + no_module + "): No such file or directory";

  struct Case {
    std::string name;
    std::string args;
    // Both kinds can share one field because the test compares reply.text(), which gives either.
    std::string answer;  // the error text, or the JSON
  };
  const std::vector<Case> cases = {
      {"read_file_bytes", R"({"path":")" + missing + R"("})", "No such file or directory (os error 2)"},
      {"verify_signature", R"({"path":")" + missing + R"("})", "No such file or directory (os error 2)"},
      {"verify_signature", R"({"path":")" + broken + R"("})",
       R"({"signed":false,"valid":false,"signer":"","serial":"","signed_at":"","signers":[],)"
       R"("error":"UDF ZIP açılamadı"})"},
      {"remove_signature", R"({"path":")" + missing + R"("})", "No such file or directory (os error 2)"},
      {"sign_list_cards", R"({"dll":")" + no_module + R"("})", not_loaded},
      {"sign_udf_file", R"({"path":")" + broken + R"(","dll":")" + no_module + R"(","pin":"1234","slot":0})",
       not_loaded},
  };

  // Replies come on the dispatcher's worker threads and may overlap, so the map is locked for each
  // write.
  std::mutex mutex;
  // Keyed by the case's index, as replies may arrive in another order than the calls.
  std::map<std::size_t, std::string> answers;
  {
    // The inner scope makes the dispatcher end before the answers are read. `environment` is
    // declared first and so outlives the dispatcher whose commands were registered with it.
    Environment environment({});
    Dispatcher dispatcher;
    register_program_commands(dispatcher, environment);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const bool known = dispatcher.call(cases[i].name, Body::json(cases[i].args), Context(std::string(kAppOrigin)),
                                         [&mutex, &answers, i](Reply reply) {
                                           std::lock_guard lock(mutex);
                                           answers[i] = reply.text();
                                         });
      // True says that the name is registered; the reply itself may still be on its way.
      EXPECT_TRUE(known) << cases[i].name;
    }
  }  // The dispatcher waits for its workers.

  // No lock is needed once the workers are done. A case without a reply reads as an empty string,
  // which no case expects, so it fails as well.
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(answers[i], cases[i].answer) << cases[i].args;
}

#if TAVRIN_PRINTING
// Keeps the events handed to the page, with the thread they came on.
class EventWindow final : public WindowControl {
 public:
  std::vector<std::string> events;
  std::vector<std::thread::id> threads;
  void lay_out_hidden() override {}
  void fit_when_degenerate() override {}
  void reveal(bool) override {}
  void reveal_when_set(std::string) override {}
  void set_background(Rgb) override {}
  bool set_fullscreen(bool) override { return false; }
  void emit(std::string_view event, std::string_view payload) override {
    // Event and payload are joined by a space so that one string comparison covers both. `threads`
    // grows in step with `events`.
    events.push_back(std::string(event) + " " + std::string(payload));
    threads.push_back(std::this_thread::get_id());
  }
};

// The job runs on a worker; its progress reaches the calling window through
// the main loop, before the reply.
TEST(ProgramCommands, PrintProgressReachesTheWindowOnTheMainLoop) {
  TempDir dir;
  std::ifstream in(TAVRIN_TEST_DATA_DIR "/udf/header_footer_page_break.udf", std::ios::binary);
  // The arguments below name no document to print, so it is put into the process-wide stash
  // beforehand.
  process_document_stash().replace(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));

  std::mutex mutex;
  std::deque<std::function<void()>> main_loop;
  DispatcherOptions options;
  // Stands for the main loop: work is queued here and run by the loop further down, on the test's
  // own thread. Worker threads may call this, hence the lock. The queue and mutex are declared
  // before the dispatcher, so they are still there while it shuts down.
  options.executor = [&](std::function<void()> work) {
    std::lock_guard lock(mutex);
    main_loop.push_back(std::move(work));
  };
  Environment environment({});
  Dispatcher dispatcher(std::move(options));
  register_program_commands(dispatcher, environment);
  EventWindow window;
  std::optional<std::string> answer;
  const std::string out = (dir / "çıktı.pdf").string();
  // One listed page in two copies makes two steps, which gives the progress payloads [1,2] and
  // [2,2] expected below.
  ASSERT_TRUE(dispatcher.call("print_with_settings",
                              Body::json(R"({"printer":"PDF olarak kaydet","orientation":1,"paper":9,"duplex":0,)"
                                         R"("grayscale":false,"copies":2,"collate":true,"scale_pct":0,"pages":[1],)"
                                         R"("out_path":")" + out + R"("})"),
                              Context(std::string(kAppOrigin), &window), [&](Reply reply) { answer = reply.text(); }));
  // Plays the main loop until the reply is in. An idle turn sleeps 5 ms, so if no work came at all
  // the 60,000 turns would end after about five minutes instead of hanging.
  for (int spins = 0; !answer && spins < 60'000; ++spins) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex);
      if (!main_loop.empty()) {
        // The item is moved out and run after the lock is released. Work that posts more work
        // would otherwise lock the same mutex again on this thread and deadlock.
        work = std::move(main_loop.front());
        main_loop.pop_front();
      }
    }
    if (work) {
      work();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Cleared before the assertions, as a failing ASSERT leaves the test at once and the document
  // would stay in the stash for later tests.
  process_document_stash().clear();
  ASSERT_EQ(answer, "null");
  EXPECT_EQ(window.events, (std::vector<std::string>{"tn-print-progress [1,2]", "tn-print-progress [2,2]"}));
  for (const std::thread::id thread : window.threads) EXPECT_EQ(thread, std::this_thread::get_id());
  EXPECT_TRUE(fs::exists(out));
}
#endif

}  // namespace
