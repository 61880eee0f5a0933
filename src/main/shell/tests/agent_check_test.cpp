#include "shell/agent_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "agent_core/file_lock.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrin_app;
using test_support::TempDir;

// A lock held by another process for as long as the object lives.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& lock)
      : child_({"/usr/bin/flock", "--exclusive", "--close", lock.string(), "sh", "-c", "echo held; read line"},
               test_support::environment_with({})) {
    EXPECT_EQ(child_.line(), "held");
  }

 private:
  test_support::Child child_;
};

TEST(AgentLock, HeldOnlyWhileSomeProcessHoldsIt) {
  TempDir dir;
  const fs::path lock = dir / "agent.lock";
  EXPECT_FALSE(agent_lock_held(lock)) << "no lock file";
  test_support::write_file(lock, "");
  EXPECT_FALSE(agent_lock_held(lock)) << "a file nobody locks";
  {
    LockHolder holder(lock);
    EXPECT_TRUE(agent_lock_held(lock));
  }
  EXPECT_FALSE(agent_lock_held(lock));
  {
    auto own = agent_core::FileLock::try_acquire(lock);
    ASSERT_TRUE(own.ok() && own->has_value());
    EXPECT_TRUE(agent_lock_held(lock)) << "held in this very process";
  }
}

// An agent that starts while editors probe must always get its lock.
TEST(AgentLock, ProbingNeverTakesTheLock) {
  TempDir dir;
  const fs::path lock = dir / "agent.lock";
  test_support::write_file(lock, "");
  std::atomic<bool> stop{false};
  std::thread prober([&] {
    while (!stop) (void)agent_lock_held(lock);
  });
  int refused = 0;
  for (int i = 0; i < 300; ++i) {
    auto attempt = agent_core::FileLock::try_acquire(lock);
    if (!attempt.ok() || !attempt->has_value()) ++refused;
  }
  stop = true;
  prober.join();
  EXPECT_EQ(refused, 0);
}

TEST(AgentCheck, StartsTheAgentBesideTheEditorUnlessItRuns) {
  TempDir dir;
  const fs::path lock = dir / "agent.lock";
  const fs::path agent = dir / "tavrin-agent";
  const fs::path marker = dir / "started";

  EXPECT_EQ(check_agent(dir.path, lock), "tavrin-agent bulunamadı (" + agent.string() + ")");

  test_support::write_file(agent, "#!/bin/sh\npwd > '" + marker.string() + ".tmp'\nmv '" + marker.string() + ".tmp' '" +
                                      marker.string() + "'\n");
  EXPECT_EQ(check_agent(dir.path, lock).rfind("başlatılamadı: ", 0), 0u) << "not executable";

  ::chmod(agent.c_str(), 0755);
  test_support::write_file(lock, "");
  {
    LockHolder holder(lock);
    EXPECT_EQ(check_agent(dir.path, lock), "ajan çalışıyor");
  }
  EXPECT_FALSE(fs::exists(marker));

  EXPECT_EQ(check_agent(dir.path, lock), "ajan yeniden başlatıldı");
  for (int i = 0; i < 200 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(test_support::read_file(marker), dir.path.string() + "\n") << "started in the editor's folder";
}

// The editor's check and the agent name one lock file: a running agent
// program is seen, and starting another is not attempted.
TEST(AgentCheck, SeesTheRunningAgentProgram) {
  TempDir dir;
  const fs::path run = dir / "run";
  fs::create_directory(run);
  fs::permissions(run, fs::perms::owner_all);
  // The check reads the runtime folder from this process's environment.
  struct RuntimeFolder {
    std::optional<std::string> before;
    explicit RuntimeFolder(const fs::path& folder) {
      if (const char* value = std::getenv("XDG_RUNTIME_DIR")) before = value;
      ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~RuntimeFolder() {
      if (before) ::setenv("XDG_RUNTIME_DIR", before->c_str(), 1);
      else ::unsetenv("XDG_RUNTIME_DIR");
    }
  } runtime(run);
  const fs::path lock = agent_lock_path();
  ASSERT_FALSE(lock.empty());
  EXPECT_FALSE(agent_lock_held(lock));

  // The agent with a long cycle and no address to report to or ask for
  // updates: it takes its lock and waits.
  test_support::Child agent({TAVRIN_AGENT_PROBE},
                            test_support::environment_with({{"XDG_RUNTIME_DIR", run.string()},
                                                            {"XDG_DATA_HOME", (dir / "data").string()},
                                                            {"XDG_CONFIG_HOME", (dir / "config").string()},
                                                            {"TAVRIN_UPDATE_BASE_URL", ""},
                                                            {"TAVRIN_FIRESTORE_BASE_URL", ""},
                                                            {"TAVRIN_PROBE_PERIOD_MS", "600000"},
                                                            {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}}));
  bool held = false;
  for (int i = 0; i < 1000 && !(held = agent_lock_held(lock)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(held) << "the agent's lock is not the one the editor probes";
  // Not seen, the check would look for a tavrin-agent to start here.
  EXPECT_EQ(check_agent(dir.path, lock), "ajan çalışıyor");

  agent.kill_now();
  EXPECT_FALSE(agent_lock_held(lock));
}

}  // namespace
