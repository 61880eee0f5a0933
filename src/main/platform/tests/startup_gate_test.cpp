#include "platform/startup_gate.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "agent_core/folders.h"
#include "test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace test_support;
using std::chrono::milliseconds;

// A probe that takes the gate of `slot` (waiting at most `wait_ms`) and
// holds it until its standard input closes.
struct GateProbe {
  Child child;
  GateProbe(std::optional<std::string> slot, int wait_ms, bool spawn = false)
      : child(spawn ? std::vector<std::string>{TAVRIN_PROBE, "gate", std::to_string(wait_ms), "spawn"}
                    : std::vector<std::string>{TAVRIN_PROBE, "gate", std::to_string(wait_ms)},
              environment_with({{"TAVRIN_SLOT", slot}})) {}

  // "taken" or "not-taken" and the monotonic time, or none before `timeout_ms`.
  std::optional<std::pair<std::string, long long>> outcome(int timeout_ms = 10000) {
    const auto line = child.line(timeout_ms);
    if (!line) return std::nullopt;
    const auto blank = line->find(' ');
    return std::make_pair(line->substr(0, blank), std::stoll(line->substr(blank + 1)));
  }
};

TEST(StartupGate, SecondProcessOfASlotWaitsForTheFirstsRelease) {
  GateProbe first("1", 60000);
  ASSERT_EQ(first.outcome()->first, "taken");
  GateProbe second("1", 60000);
  EXPECT_EQ(second.outcome(400), std::nullopt) << "waits while the first holds it";
  first.child.close_input();
  const auto released = first.child.line();
  ASSERT_TRUE(released && released->starts_with("released ")) << released.value_or("(none)");
  const long long released_at = std::stoll(released->substr(9));
  const auto taken = second.outcome();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->first, "taken");
  EXPECT_GE(taken->second, released_at);
  EXPECT_LT(taken->second - released_at, 1000);
}

TEST(StartupGate, HolderKilledMeansTheGateIsFreeAtOnce) {
  GateProbe first("kill", 60000);
  ASSERT_EQ(first.outcome()->first, "taken");
  GateProbe second("kill", 60000);
  EXPECT_EQ(second.outcome(200), std::nullopt);
  const long long killed_at = now_ms();
  first.child.kill_now();
  const auto taken = second.outcome();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->first, "taken");
  // Polled every 10 ms: well within the 60 s wait even on a loaded machine.
  EXPECT_LT(taken->second - killed_at, 1000);
}

TEST(StartupGate, SlotsAreTakenByTheirExactText) {
  GateProbe two("2", 60000);
  ASSERT_EQ(two.outcome()->first, "taken");
  GateProbe blank_two(" 2", 60000);
  EXPECT_EQ(blank_two.outcome(5000)->first, "taken") << "\" 2\" is another slot";
  GateProbe unset(std::nullopt, 60000);
  EXPECT_EQ(unset.outcome(5000)->first, "taken") << "slot 0";
  GateProbe dotted("../../2", 60000);
  EXPECT_EQ(dotted.outcome(5000)->first, "taken");
  GateProbe again("2", 300);
  EXPECT_EQ(again.outcome(5000)->first, "not-taken") << "the wait runs out";
  // The lock files stay inside the runtime folder, one per slot.
  const fs::path runtime = agent_core::runtime_dir().value();
  for (const char* name : {"startup-2.lock", "startup-%202.lock", "startup-0.lock", "startup-%2E.%2F..%2F2.lock"}) {
    EXPECT_TRUE(fs::exists(runtime / name)) << name;
  }
}

TEST(StartupGate, ProgramsTheHolderStartedDoNotKeepIt) {
  GateProbe first("spawn", 60000, true);
  ASSERT_EQ(first.outcome()->first, "taken");
  const auto child_line = first.child.line();
  ASSERT_TRUE(child_line && child_line->starts_with("child ")) << child_line.value_or("(none)");
  const pid_t grandchild = std::stoi(child_line->substr(6));
  first.child.kill_now();
  GateProbe second("spawn", 3000);
  EXPECT_EQ(second.outcome()->first, "taken");
  EXPECT_EQ(::kill(grandchild, 0), 0) << "the started program still runs";
  ::kill(grandchild, SIGKILL);
}

std::size_t ceiling_lines() {
  const fs::path log = fs::path(std::getenv("XDG_DATA_HOME")) / "com.tavrin.editor/tavrin.log";
  std::size_t count = 0;
  for (const std::string& line : split_lines(read_file(log))) {
    count += line.find("kapı: emniyet tavanı doldu (") != std::string::npos;
  }
  return count;
}

// In this process: one release wins, the safety release fires once, and
// only for the acquisition that armed it.
TEST(StartupGate, ReleasesAndTheCeiling) {
  EXPECT_FALSE(tavrin_app::release_startup_gate()) << "never taken";

  tavrin_app::testing::GateTimings timings;
  timings.wait = milliseconds(2000);
  timings.ceiling = milliseconds(200);
  ASSERT_TRUE(tavrin_app::testing::acquire_startup_gate(timings));
  EXPECT_TRUE(tavrin_app::release_startup_gate());
  EXPECT_FALSE(tavrin_app::release_startup_gate());

  // The first acquisition's safety thread wakes while a second one holds
  // the gate with a longer ceiling: it must leave that one alone.
  timings.ceiling = milliseconds(5000);
  ASSERT_TRUE(tavrin_app::testing::acquire_startup_gate(timings));
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_EQ(ceiling_lines(), 0u);
  EXPECT_TRUE(tavrin_app::release_startup_gate());

  timings.ceiling = milliseconds(200);
  ASSERT_TRUE(tavrin_app::testing::acquire_startup_gate(timings));
  std::this_thread::sleep_for(milliseconds(600));
  EXPECT_EQ(ceiling_lines(), 1u);
  EXPECT_FALSE(tavrin_app::release_startup_gate()) << "the safety thread released it";
  GateProbe other(std::nullopt, 1000);
  EXPECT_EQ(other.outcome()->first, "taken") << "free for the next process";
}

}  // namespace
