/*
 * Implements events that processes share by name, as files in an events folder under the runtime
 * folder: an empty file is an event not yet set, one with at least one byte is set. The creator
 * makes the file and keeps its descriptor in a NamedEvent; other processes signal by appending a
 * byte and wait by watching the size. Nothing here sets an event back. A wait or signal on a name
 * that has no file returns at once, so the event has to be created first.
 */
#include "platform/named_events.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <utility>

#include "agent_core/folders.h"

namespace tavrin_app {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLocalPrefix = "Local\\";
constexpr std::string_view kRevealPrefix = "com.tavrin.editor-reveal-";

std::optional<fs::path> events_folder() {
  const auto runtime = agent_core::runtime_dir();
  if (!runtime.ok()) return std::nullopt;
  fs::path folder = *runtime / "events";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat info {};
  // mkdir also reports EEXIST for a file or link at that name; lstat does not follow a link, so
  // only a real directory passes.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return folder;
}

std::string file_name_of(std::string_view name) {
  // Names with and without the prefix lead to the same file.
  if (name.starts_with(kLocalPrefix)) name.remove_prefix(kLocalPrefix.size());
  return agent_core::encode_file_name(name);
}

std::optional<fs::path> event_path(std::string_view name) {
  const std::string file = file_name_of(name);
  if (file.empty()) return std::nullopt;
  auto folder = events_folder();
  if (!folder) return std::nullopt;
  return *folder / file;
}

// The creator's pid of an event file name this system gave, if any.
std::optional<pid_t> creator_of(std::string_view file) {
  if (!file.starts_with(kRevealPrefix)) return std::nullopt;
  file.remove_prefix(kRevealPrefix.size());
  long long pid = 0;
  std::size_t digits = 0;
  // Ten digits hold the largest accepted pid, 2147483647, and cannot overflow long long. In
  // com.tavrin.editor-reveal-412-3 the loop stops at the dash after 412; a name that ends right
  // after the digits is rejected.
  while (digits < file.size() && digits < 10 && file[digits] >= '0' && file[digits] <= '9') {
    pid = pid * 10 + (file[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits >= file.size() || file[digits] != '-' || pid <= 0 || pid > 0x7fffffff) {
    return std::nullopt;
  }
  return static_cast<pid_t>(pid);
}

// Removes event files of ended creators, and with `own_too` those that name
// this pid (left by an earlier process that had it).
void prune(const fs::path& folder, bool own_too) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  const int dir_fd = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const auto pid = creator_of(entry->d_name);
    if (!pid) continue;
    // Signal 0 sends nothing and only checks the pid. EPERM means a live process of another user,
    // so only ESRCH counts as ended.
    const bool ended = ::kill(*pid, 0) != 0 && errno == ESRCH;
    if (ended || (own_too && *pid == ::getpid())) ::unlinkat(dir_fd, entry->d_name, 0);
  }
  ::closedir(listing);
}

bool file_is_set(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && info.st_size > 0;
}

// Descriptors passed here are opened with O_APPEND, so a repeated signal makes the file longer and
// the event stays set.
void append_byte(int fd) {
  const char byte = '1';
  while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::string reveal_event_name(std::uint32_t pid, std::uint32_t seq) {
  // Pid 412 and seq 3 give Local\com.tavrin.editor-reveal-412-3. creator_of relies on this order,
  // the pid first and a dash after it.
  return std::string(kLocalPrefix) + std::string(kRevealPrefix) + std::to_string(pid) + "-" + std::to_string(seq);
}

std::string ready_event_name(std::string_view reveal_name, std::uint32_t k) {
  // The reveal name stays in front, which keeps the creator's pid where creator_of looks for it.
  return std::string(reveal_name) + "-ready-" + std::to_string(k);
}

NamedEvent::NamedEvent(NamedEvent&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // The source is left with -1, so that just one of the two objects closes the descriptor.
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

NamedEvent::~NamedEvent() {
  if (fd_ >= 0) ::close(fd_);
}

bool NamedEvent::is_set() const { return fd_ >= 0 && file_is_set(fd_); }

void NamedEvent::set() {
  if (fd_ >= 0) append_byte(fd_);
}

std::optional<NamedEvent> create_named_event(std::string_view name) {
  const std::string file = file_name_of(name);
  if (file.empty()) return std::nullopt;
  auto folder = events_folder();
  if (!folder) return std::nullopt;
  static std::once_flag first;
  // Done before this process makes its first event file, because own_too also removes files that
  // carry this pid; run later it would delete live events. A leftover file that is already set
  // would make a new event of that name look signalled, since the open below does not truncate.
  std::call_once(first, [&] { prune(*folder, true); });
  const fs::path path = *folder / file;
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  return NamedEvent(fd, std::string(name));
}

// Returns when the event is set, its file is removed or the time is up, and does not tell the
// caller which. A timeout of 0 reads the state once.
void wait_named_event(std::string_view name, std::uint32_t timeout_ms) {
  const auto path = event_path(name);
  if (!path) return;
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);

  // Watched before the state is read, so that a set in between is not
  // missed. Without inotify the state is read every 10 ms.
  const int watcher = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  // An appended byte gives IN_MODIFY. A removal shows as IN_ATTRIB, because the link count changes
  // while fd still keeps the file alive; IN_DELETE_SELF would come only after the last close.
  bool watching = watcher >= 0 && ::inotify_add_watch(watcher, path->c_str(),
                                                      IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF) >= 0;
  for (;;) {
    if (file_is_set(fd)) break;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_nlink == 0) break;  // removed
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    // The cast rounds down, so one millisecond is added: with 0.4 ms left this gives 1, where 0
    // would make the loop spin until the deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    if (!watching) {
      ::usleep(static_cast<useconds_t>(std::min<long long>(left, 10)) * 1000);
      continue;
    }
    pollfd ready{watcher, POLLIN, 0};
    // poll takes an int, so a longer wait is cut to 1073741824 ms and the loop goes round again.
    const int rc = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
    if (rc < 0 && errno != EINTR) {
      watching = false;
      continue;
    }
    char events[4096];
    // The events serve only as a wake-up. They are drained because a queue with unread events
    // would make the next poll return at once.
    while (::read(watcher, events, sizeof events) > 0) {
    }
  }
  if (watcher >= 0) ::close(watcher);
  ::close(fd);
}

void signal_named_event(std::string_view name) {
  const auto path = event_path(name);
  if (!path) return;
  // Without O_CREAT, signalling an event that nobody made does nothing. O_NONBLOCK makes the open
  // of a FIFO without a reader fail instead of hang.
  const int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) append_byte(fd);
  ::close(fd);
}

void remove_named_event(std::string_view name) {
  if (const auto path = event_path(name)) ::unlink(path->c_str());
}

void prune_named_events() {
  if (const auto folder = events_folder()) prune(*folder, false);
}

}  // namespace tavrin_app
