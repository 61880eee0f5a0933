/*
 * Takes an exclusive advisory flock on a file and keeps it for as long as the owning object lives.
 * An attempt ends in a lock, in an empty optional when another holder has it, or in an error; the
 * waiting form repeats the attempt until a deadline. A negative fd_ means nothing is held, and
 * moves leave that behind so that one lock is released once.
 */
#include "agent_core/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "agent_core/os_error.h"

namespace agent_core {

base::Result<std::optional<FileLock>> FileLock::try_acquire(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return base::Err{"kilit dosyası açılamadı (" + path.string() + "): " + os_error_text(errno)};
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return std::optional<FileLock>{};
    return base::Err{"kilit dosyası açılamadı (" + path.string() + "): " + os_error_text(error)};
  }
  return std::optional<FileLock>{FileLock(fd)};
}

base::Result<std::optional<FileLock>> FileLock::acquire(const std::filesystem::path& path,
                                                        std::chrono::milliseconds timeout,
                                                        std::chrono::milliseconds interval) {
  // A zero timeout still makes one attempt, as the deadline is tested only after a failed one.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto attempt = TRY(try_acquire(path));
    if (attempt) return attempt;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::optional<FileLock>{};
    // With an interval of 100 ms and 30 ms left it sleeps 30 ms, then tries once more.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(interval, deadline - now));
  }
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) unlock_and_close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) unlock_and_close(fd_);
}

// The descriptor leaves still locked; the destructor then skips it, so the caller has to close it.
int FileLock::into_descriptor() && { return std::exchange(fd_, -1); }

void FileLock::unlock_and_close(int descriptor) {
  // Unlocking first frees the lock even if a forked copy of the descriptor
  // still lives somewhere.
  ::flock(descriptor, LOCK_UN);
  ::close(descriptor);
}

}  // namespace agent_core
