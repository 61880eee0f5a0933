/*
 * Checks that a lock file admits one holder at a time and is released by the destructor, by the
 * holder's death or by an explicit unlock of a handed-over descriptor. Failing to get the lock is
 * an ok result with an empty optional; an error means the file could not be opened.
 */
#include "agent_core/file_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_dir.h"

namespace {
namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A lock obtained here is released again on return, so asking does not change the state. An error
// also counts as not free.
bool free_now(const fs::path& path) {
  auto attempt = agent_core::FileLock::try_acquire(path);
  return attempt.ok() && attempt->has_value();
}

TEST(FileLock, OneHolderAtATime) {
  TempDir tmp;
  const fs::path path = tmp / "startup-0.lock";
  {
    auto held = agent_core::FileLock::try_acquire(path);
    ASSERT_TRUE(held.ok()) << held.error();
    ASSERT_TRUE(held->has_value());
    // The second attempt comes from the same process, so the lock must also exclude its own
    // holder.
    EXPECT_FALSE(free_now(path));

    const auto start = std::chrono::steady_clock::now();
    auto waited = agent_core::FileLock::acquire(path, milliseconds(60), milliseconds(10));
    ASSERT_TRUE(waited.ok());
    EXPECT_FALSE(waited->has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(60));
  }
  EXPECT_TRUE(free_now(path)) << "the destructor releases";
}

TEST(FileLock, AHolderThatDiesReleasesIt) {
  TempDir tmp;
  const fs::path path = tmp / "startup-0.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    auto held = agent_core::FileLock::try_acquire(path);
    const char ok = held.ok() && held->has_value() ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  // Blocks until the child has reported, so the lock is known to be held before it is tested.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  EXPECT_FALSE(free_now(path));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(free_now(path));
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(FileLock, SymbolicLinkAndMissingFolderAreErrors) {
  TempDir tmp;
  write_file(tmp / "target", "");
  fs::create_symlink(tmp / "target", tmp / "link.lock");
  auto linked = agent_core::FileLock::try_acquire(tmp / "link.lock");
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error(), "kilit dosyası açılamadı (" + (tmp / "link.lock").string() +
                                "): Too many levels of symbolic links (os error 40)");
  // Waiting cannot create the folder, so this is an error, not a timeout.
  auto missing = agent_core::FileLock::acquire(tmp / "no/x.lock", milliseconds(1000), milliseconds(10));
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("No such file or directory (os error 2)"), std::string::npos);
}

TEST(FileLock, HandedOverDescriptorKeepsTheLockUntilUnlocked) {
  TempDir tmp;
  const fs::path path = tmp / "gate.lock";
  auto held = agent_core::FileLock::try_acquire(path);
  ASSERT_TRUE(held.ok() && held->has_value());
  const int fd = std::move(**held).into_descriptor();
  // Destroys the object whose descriptor was handed over; its destructor must no longer unlock,
  // and the caller now owes unlock_and_close.
  held = std::optional<agent_core::FileLock>{};
  EXPECT_FALSE(free_now(path));
  agent_core::FileLock::unlock_and_close(fd);
  EXPECT_TRUE(free_now(path));
}

}  // namespace
