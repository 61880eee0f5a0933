#include "shell/agent_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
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

}  // namespace
