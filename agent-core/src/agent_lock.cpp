/*
 * Probes the lock by briefly trying to take it, without waiting, on the file the path function
 * names.
 */
#include "agent_core/agent_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "agent_core/folders.h"

namespace agent_core {

base::Result<std::filesystem::path> agent_lock_path() {
  auto folder = TRY(runtime_dir());
  return folder / (std::string(kAgentLockName) + ".lock");
}

bool agent_running() {
  const auto path = agent_lock_path();
  if (!path.ok()) return false;
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  int rc;
  do {
    // Shared, so two simultaneous probes don't mistake each other for an agent.
    rc = ::flock(fd, LOCK_SH | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  // Any other flock error reads as not running, like a failed open.
  const bool held = rc != 0 && errno == EWOULDBLOCK;
  if (rc == 0) ::flock(fd, LOCK_UN);
  ::close(fd);
  return held;
}

}  // namespace agent_core
