#include "agent_core/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <variant>

#include "agent_core/os_error.h"

namespace agent_core {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTempSuffix = ".tavrin_tmp";
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
// Room for ".<pid>.<n>.tavrin_tmp" within the 255 bytes of a file name.
constexpr std::size_t kMaxNamePart = 200;

std::atomic<std::uint64_t> g_temp_counter{0};
std::atomic<testing::WriteHook> g_hook{nullptr};

void reached(testing::WriteStep step, const fs::path& temporary) {
  if (auto hook = g_hook.load(std::memory_order_acquire)) hook(step, temporary);
}

// An owned descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

struct Target {
  fs::path folder;   // canonical
  std::string name;  // the file in it
};

// Why resolving the target failed: an error number, and whether it counts
// as a refusal to replace (a folder) or as a failure to create the
// temporary file (the folder is missing or cannot be reached).
struct Failure {
  int error;
  bool at_replace;
};

// The file the write replaces: symbolic links at the target are followed
// (a dangling one to the file it would create), then the path is made
// canonical, so that the temporary file lies beside the real file and the
// rename lands on it.
std::variant<Target, Failure> resolve_target(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
      if (S_ISLNK(info.st_mode)) {
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return Failure{errno, false};
        link.resize(static_cast<std::size_t>(n));
        fs::path next(link);
        path = next.is_absolute() ? next : path.parent_path() / next;
        continue;
      }
      if (S_ISDIR(info.st_mode)) return Failure{EISDIR, true};
      char* real = ::realpath(path.c_str(), nullptr);
      if (real == nullptr) return Failure{errno, false};
      const fs::path canonical(real);
      ::free(real);
      return Target{canonical.parent_path(), canonical.filename().string()};
    }
    if (errno != ENOENT) return Failure{errno, false};
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return Failure{EISDIR, true};
    fs::path parent = path.parent_path();
    if (parent.empty()) parent = ".";
    char* real = ::realpath(parent.c_str(), nullptr);
    if (real == nullptr) return Failure{errno, false};
    const fs::path folder(real);
    ::free(real);
    return Target{folder, name};
  }
  return Failure{ELOOP, false};
}

std::string name_part(std::string_view name) {
  if (name.size() <= kMaxNamePart) return std::string(name);
  std::size_t cut = kMaxNamePart;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

std::string temp_name(std::string_view part, std::uint64_t n) {
  return "." + std::string(part) + "." + std::to_string(::getpid()) + "." + std::to_string(n) +
         std::string(kTempSuffix);
}

bool all_digits(std::string_view text, std::size_t max_digits) {
  if (text.empty() || text.size() > max_digits) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Removes temporary files of this target whose writers are gone: the pid in
// the name names no process (or this one, after a reuse of the number), and
// nobody holds the file's lock, which every live writer keeps while it
// writes.
void remove_leftovers(int dir_fd, std::string_view part) {
  const int listing_fd = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) return;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return;
  }
  const std::string prefix = "." + std::string(part) + ".";
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (!name.starts_with(prefix) || !name.ends_with(kTempSuffix)) continue;
    std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - kTempSuffix.size());
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || !all_digits(middle.substr(0, dot), 10) ||
        !all_digits(middle.substr(dot + 1), 20)) {
      continue;
    }
    const long long pid = std::stoll(std::string(middle.substr(0, dot)));
    const bool gone = pid > 0 && pid <= 0x7fffffff && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    if (!gone && pid != ::getpid()) continue;

    Fd leftover(::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!leftover) continue;
    struct stat held {};
    struct stat named {};
    if (::fstat(leftover.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
    if (::flock(leftover.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      ::unlinkat(dir_fd, entry->d_name, 0);
    }
  }
  ::closedir(listing);
}

// Whether another open file holds a lock that forbids writing the target,
// as a program that keeps a document open for writing does.
bool write_locked_by_other(int dir_fd, const std::string& name) {
  Fd target(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!target) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  if (::fcntl(target.get(), F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

base::Status<> write_all(int fd, std::span<const std::uint8_t> content, const fs::path& temporary) {
  std::size_t done = 0;
  while (done < content.size()) {
    const std::size_t chunk_end = std::min(content.size(), done + kChunkBytes);
    while (done < chunk_end) {
      const ssize_t n = ::write(fd, content.data() + done, chunk_end - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return base::Err{"yazma başarısız: " + os_error_text(errno)};
      if (n == 0) return base::Err{"yazma başarısız: " + os_error_text(EIO)};
      done += static_cast<std::size_t>(n);
    }
    reached(testing::WriteStep::Chunk, temporary);
  }
  return base::ok_status;
}

std::string replace_error(int error) { return "dosya değiştirilemedi: " + os_error_text(error); }

}  // namespace

base::Status<> write_atomic(std::string_view target_text, std::span<const std::uint8_t> content,
                            mode_t new_file_mode) {
  std::uint64_t n = g_temp_counter.fetch_add(1, std::memory_order_relaxed);

  if (target_text.find('\0') != std::string_view::npos) {
    std::string shown(target_text);
    for (char& c : shown) {
      if (c == '\0') c = '?';
    }
    const fs::path lexical(shown);
    return base::Err{"geçici dosya oluşturulamadı (" +
                     (lexical.parent_path() / temp_name(name_part(lexical.filename().string()), n)).string() +
                     "): " + std::string(kNulInPath)};
  }
  const fs::path path(target_text);

  const auto resolved = resolve_target(path);
  if (const Failure* failure = std::get_if<Failure>(&resolved)) {
    if (failure->at_replace) return base::Err{replace_error(failure->error)};
    return base::Err{"geçici dosya oluşturulamadı (" +
                     (path.parent_path() / temp_name(name_part(path.filename().string()), n)).string() +
                     "): " + os_error_text(failure->error)};
  }
  const Target& target = std::get<Target>(resolved);
  const std::string part = name_part(target.name);
  std::string temporary_name = temp_name(part, n);
  auto temporary_path = [&] { return target.folder / temporary_name; };

  // The folder is opened once: every later step works relative to it, and
  // its flush makes the rename durable. A folder that may be written but
  // not listed cannot be flushed or cleaned; it is still written.
  bool folder_readable = true;
  Fd dir(::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir && errno == EACCES) {
    folder_readable = false;
    dir.reset(::open(target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  if (!dir) {
    return base::Err{"geçici dosya oluşturulamadı (" + temporary_path().string() + "): " + os_error_text(errno)};
  }

  struct stat existing {};
  const bool exists = ::fstatat(dir.get(), target.name.c_str(), &existing, 0) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return base::Err{replace_error(EISDIR)};
    // The system lets root replace any file; a file nobody may write is
    // refused for root too, as it is for everyone else.
    if (::faccessat(dir.get(), target.name.c_str(), W_OK, AT_EACCESS) != 0) {
      return base::Err{replace_error(errno)};
    }
    if (::geteuid() == 0 && (existing.st_mode & 0222) == 0) return base::Err{replace_error(EACCES)};
  }

  if (folder_readable) remove_leftovers(dir.get(), part);

  Fd file;
  for (int attempt = 0; attempt < 64; ++attempt) {
    file.reset(::openat(dir.get(), temporary_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600));
    if (file || errno != EEXIST) break;
    n = g_temp_counter.fetch_add(1, std::memory_order_relaxed);
    temporary_name = temp_name(part, n);
  }
  if (!file) {
    return base::Err{"geçici dosya oluşturulamadı (" + temporary_path().string() + "): " + os_error_text(errno)};
  }
  // Held until the rename: a later writer sees that this file is in use.
  ::flock(file.get(), LOCK_EX | LOCK_NB);
  const fs::path temporary = temporary_path();
  reached(testing::WriteStep::Created, temporary);

  auto discard = [&](std::string error) -> base::Status<> {
    ::unlinkat(dir.get(), temporary_name.c_str(), 0);
    file.reset();
    return base::Err{std::move(error)};
  };

  if (auto written = write_all(file.get(), content, temporary); !written.ok()) {
    return discard(std::move(written).error());
  }
  if (::fsync(file.get()) != 0) return discard("diske yazma (fsync) başarısız: " + os_error_text(errno));
  reached(testing::WriteStep::Synced, temporary);

  if (exists) {
    // Best effort: the group (and, for root, the owner) of the old file.
    const uid_t owner = ::geteuid() == 0 ? existing.st_uid : static_cast<uid_t>(-1);
    ::fchown(file.get(), owner, existing.st_gid);
    ::fchmod(file.get(), existing.st_mode & 0777);
  } else {
    ::fchmod(file.get(), new_file_mode & 07777);
  }
  reached(testing::WriteStep::ModeSet, temporary);

  if (exists && S_ISREG(existing.st_mode) && write_locked_by_other(dir.get(), target.name)) {
    return discard(replace_error(EAGAIN));
  }
  if (::renameat(dir.get(), temporary_name.c_str(), dir.get(), target.name.c_str()) != 0) {
    return discard(replace_error(errno));
  }
  file.reset();
  reached(testing::WriteStep::Renamed, temporary);

  if (folder_readable && ::fsync(dir.get()) != 0 && errno != EINVAL && errno != EROFS) {
    return base::Err{"diske yazma (fsync) başarısız: " + os_error_text(errno)};
  }
  reached(testing::WriteStep::FolderSynced, temporary);
  return base::ok_status;
}

base::Status<> write_atomic(std::string_view target, std::string_view content, mode_t new_file_mode) {
  return write_atomic(target, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
                      new_file_mode);
}

namespace testing {
void set_write_hook(WriteHook hook) { g_hook.store(hook, std::memory_order_release); }
}  // namespace testing

}  // namespace agent_core
