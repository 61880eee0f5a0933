/*
 * Checks events that processes share by name, each kept as a file in the events folder under the
 * runtime directory. The test process creates, sets, removes and prunes events directly, while
 * probe processes wait on them, signal them or create their own, so that effects are seen across
 * process borders. That folder outlives a single test, which is why tests use names of their own
 * and remove most of them at the end.
 */
#include "platform/named_events.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <thread>

#include "agent_core/folders.h"
#include "test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace test_support;

fs::path events_folder() { return agent_core::runtime_dir().value() / "events"; }

// Returns the wait as the probe measured it, so the time to start the process is not counted:
// "waited 305" gives 305. Without a line it gives -1, which would pass an upper bound, but the
// expectation above has then already failed.
long long waited_ms(Child& waiter) {
  const auto line = waiter.line(15000);
  EXPECT_TRUE(line && line->starts_with("waited ")) << line.value_or("(none)");
  return line ? std::stoll(line->substr(7)) : -1;
}

// A probe that creates `name` (with "%PID%" standing for its own pid) once
// told, reports the state it found, and keeps the event until it ends.
struct Creator {
  Child child;
  explicit Creator(const std::string& name) : child({TAVRIN_PROBE, "event-create", name}, environment_with({})) {}
  // Sends the line the probe waits for before it creates the event, then skips the pid line. It
  // therefore works whether or not the test has already read the pid. The result is "set", "unset"
  // or "failed", or "(none)" if the output ends.
  std::string create() {
    child.send("\n");
    for (;;) {
      const auto line = child.line();
      if (!line) return "(none)";
      if (!line->starts_with("pid ")) return *line;
    }
  }
};

TEST(NamedEvents, NameFormats) {
  // The first number is the creator's pid, which pruning relies on. A ready event's name extends
  // its reveal event's name, so it carries the same pid.
  EXPECT_EQ(tavrin_app::reveal_event_name(17, 0), "Local\\com.tavrin.editor-reveal-17-0");
  EXPECT_EQ(tavrin_app::ready_event_name(tavrin_app::reveal_event_name(17, 0), 2),
            "Local\\com.tavrin.editor-reveal-17-0-ready-2");
}

TEST(NamedEvents, WaitingOnANameNobodyCreatedReturnsAtOnce) {
  Child waiter({TAVRIN_PROBE, "event-wait", "Local\\hiç-yaratılmadı", "10000"}, environment_with({}));
  EXPECT_LT(waited_ms(waiter), 9000) << "well before its own 10 s";
}

TEST(NamedEvents, SetBeforeTheWaitTimeOutAndWakeUp) {
  auto event = tavrin_app::create_named_event("Local\\olay-a");
  ASSERT_TRUE(event.has_value());
  EXPECT_FALSE(event->is_set());

  {
    Child waiter({TAVRIN_PROBE, "event-wait", "Local\\olay-a", "300"}, environment_with({}));
    const long long waited = waited_ms(waiter);
    // The probe's clock counts whole milliseconds, so the bound lies slightly below the 300 asked
    // for.
    EXPECT_GE(waited, 290) << "times out";
    EXPECT_LT(waited, 15000);
  }
  {
    Child waiter({TAVRIN_PROBE, "event-wait", "Local\\olay-a", "20000"}, environment_with({}));
    // Gives the waiter time to be really waiting. If it is slower than this, it finds the event
    // already set and the test still passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Child setter({TAVRIN_PROBE, "event-signal", "Local\\olay-a"}, environment_with({}));
    EXPECT_EQ(setter.wait(), 0);
    EXPECT_LT(waited_ms(waiter), 15000) << "wakes when another process sets it";
  }
  // Waking a waiter does not reset the event, so the next waiter returns without any new signal.
  EXPECT_TRUE(event->is_set());
  {
    Child waiter({TAVRIN_PROBE, "event-wait", "Local\\olay-a", "20000"}, environment_with({}));
    EXPECT_LT(waited_ms(waiter), 15000) << "already set";
  }
  // Setting again leaves it set; a second creation finds it set.
  tavrin_app::signal_named_event("Local\\olay-a");
  EXPECT_TRUE(event->is_set());
  Creator again("Local\\olay-a");
  EXPECT_EQ(again.create(), "set");
  tavrin_app::remove_named_event("Local\\olay-a");
}

TEST(NamedEvents, RemovalEndsAWait) {
  auto event = tavrin_app::create_named_event("Local\\olay-b");
  ASSERT_TRUE(event.has_value());
  Child waiter({TAVRIN_PROBE, "event-wait", "Local\\olay-b", "20000"}, environment_with({}));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tavrin_app::remove_named_event("Local\\olay-b");
  EXPECT_LT(waited_ms(waiter), 15000);
  // Removal takes away the name, not the open file: set and is_set still work through the handle
  // held here.
  event->set();  // the holder's file still works
  EXPECT_TRUE(event->is_set());
}

TEST(NamedEvents, SettingANameNobodyCreatedCreatesNothing) {
  tavrin_app::signal_named_event("Local\\olay-c");
  EXPECT_FALSE(fs::exists(events_folder() / "olay-c"));
  auto event = tavrin_app::create_named_event("Local\\olay-c");
  ASSERT_TRUE(event.has_value());
  // The earlier signal was not remembered for a later creation.
  EXPECT_FALSE(event->is_set());
  tavrin_app::remove_named_event("Local\\olay-c");
}

TEST(NamedEvents, NamesStayInsideTheEventsFolder) {
  auto event = tavrin_app::create_named_event("../../x");
  ASSERT_TRUE(event.has_value());
  // Slashes are percent-encoded and so is a leading dot, while later dots stay. The whole name
  // thus becomes one file name and cannot climb out of the folder.
  EXPECT_TRUE(fs::exists(events_folder() / "%2E.%2F..%2Fx"));
  EXPECT_FALSE(fs::exists(events_folder().parent_path().parent_path() / "x"));
  EXPECT_FALSE(tavrin_app::create_named_event("").has_value());
  // Nothing is left of this name once the "Local\" prefix is dropped, so it is refused like the
  // empty one.
  EXPECT_FALSE(tavrin_app::create_named_event("Local\\").has_value());
  tavrin_app::remove_named_event("../../x");
}

TEST(NamedEvents, EventsOfEndedCreatorsArePruned) {
  // A live creator's event.
  Creator live("Local\\com.tavrin.editor-reveal-%PID%-0");
  EXPECT_EQ(live.create(), "unset");
  const std::string live_file = "com.tavrin.editor-reveal-" + std::to_string(live.child.pid()) + "-0";
  ASSERT_TRUE(fs::exists(events_folder() / live_file));

  // An ended process's pid, and events that name it.
  const pid_t ended = ::fork();
  // _exit skips static destructors; a plain exit in the child would run the one that deletes the
  // session folder all tests share. The parent then reaps the child, because an unreaped process
  // still holds its pid.
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string dead_reveal = tavrin_app::reveal_event_name(static_cast<std::uint32_t>(ended), 0);
  // The handle is dropped at once, but the file stays, as the check below confirms before pruning.
  ASSERT_TRUE(tavrin_app::create_named_event(dead_reveal).has_value());
  ASSERT_TRUE(tavrin_app::create_named_event(tavrin_app::ready_event_name(dead_reveal, 1)).has_value());
  const std::string dead_file = "com.tavrin.editor-reveal-" + std::to_string(ended) + "-0";
  ASSERT_TRUE(fs::exists(events_folder() / dead_file));
  // Names that carry no creator are left to whoever made them.
  ASSERT_TRUE(tavrin_app::create_named_event("Local\\kendi-adı").has_value());

  tavrin_app::prune_named_events();
  EXPECT_FALSE(fs::exists(events_folder() / dead_file));
  EXPECT_FALSE(fs::exists(events_folder() / (dead_file + "-ready-1")));
  EXPECT_TRUE(fs::exists(events_folder() / live_file));
  // The letter ı is the bytes C4 B1 in UTF-8, and each is percent-encoded.
  EXPECT_TRUE(fs::exists(events_folder() / "kendi-ad%C4%B1"));
  tavrin_app::remove_named_event("Local\\kendi-adı");
}

// An event left set by an earlier process that had the same pid must not
// pass for the new process's own, unset event.
TEST(NamedEvents, FirstCreationRemovesLeftoversOfAnEarlierHolderOfThePid) {
  Creator creator("Local\\com.tavrin.editor-reveal-%PID%-0");
  // The pid has to be known before the leftovers can be planted, and they must be in place before
  // create() lets the probe go on.
  const auto pid_line = creator.child.line();
  ASSERT_TRUE(pid_line && pid_line->starts_with("pid ")) << pid_line.value_or("(none)");
  const std::string pid = pid_line->substr(4);
  write_file(events_folder() / ("com.tavrin.editor-reveal-" + pid + "-0"), "1");
  write_file(events_folder() / ("com.tavrin.editor-reveal-" + pid + "-0-ready-1"), "1");
  EXPECT_EQ(creator.create(), "unset");
  // Just the ready event can be checked for absence, as the reveal event's file has been created
  // anew.
  EXPECT_FALSE(fs::exists(events_folder() / ("com.tavrin.editor-reveal-" + pid + "-0-ready-1")));
}

}  // namespace
