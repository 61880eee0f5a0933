// An exclusive lock on a file, the cross-process mutex of this system
// (flock(2)). The kernel drops it when its holder ends, however it ends, so
// a crashed holder never blocks the next one; the descriptor is
// close-on-exec, so programs the holder starts never keep it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "base/result.h"

namespace agent_core {

class FileLock {
 public:
  // Opens `path` (created 0600 when missing; a symbolic link is refused)
  // and tries once to lock it. Answers the held lock, none when another
  // holder has it, or "kilit dosyası açılamadı (<path>): <os error>".
  static base::Result<std::optional<FileLock>> try_acquire(const std::filesystem::path& path);

  // As try_acquire, retrying every `interval` until `timeout` has passed.
  static base::Result<std::optional<FileLock>> acquire(const std::filesystem::path& path,
                                                       std::chrono::milliseconds timeout,
                                                       std::chrono::milliseconds interval);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Hands the locked descriptor to the caller, who then releases it with
  // unlock_and_close.
  int into_descriptor() &&;

  static void unlock_and_close(int descriptor);

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace agent_core
