/*
 * Writes files for dispatcher commands and answers questions about a target before a write. Both
 * write paths end in write_regular, which turns away special files and then calls the atomic
 * writer. save_udf_bytes first unpacks path and payload from one raw body and compresses the
 * images, while write_file_bytes gets path and bytes separately. The two query functions change
 * nothing and describe only the moment they run, so a later write can still fail.
 */
#include "shell/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "base/ascii.h"
#include "bridge/raw_body.h"
#include "imgopt/imgopt.h"
#include "platform/atomic_write.h"
#include "platform/process_start.h"

namespace tavrin_app {
namespace {

namespace fs = std::filesystem;

// The atomic writer replaces whatever the target names; a FIFO or device
// there is refused instead (a folder gets the writer's own refusal).
base::Status<> write_regular(std::string_view target, std::span<const std::uint8_t> bytes) {
  auto path = path_from_text(target);
  if (!path) return base::Err{path.error()};
  struct stat info {};
  // stat follows symbolic links, so a link to a device is judged by the device. A failed stat, as
  // for a new file, goes on to the writer, which then decides.
  if (::stat(path->c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return base::Err{std::string(kNotRegularTarget)};
  }
  return write_atomic(target, bytes);
}

// Closes its descriptor at the end of the scope and skips the -1 of a failed open. It must not be
// copied, since both copies would close the same number.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Whether an open file of another process holds a write lock (OFD or
// POSIX) over any part of the file, which forbids our write.
bool write_lock_held(int fd) {
  // The zero fill is needed: F_OFD_GETLK demands an l_pid of 0.
  struct flock probe {};
  // Asking about a write lock makes a read lock held elsewhere conflict too, so either kind yields
  // true.
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  // A length of 0 reaches to the end of the file, however far it grows.
  probe.l_len = 0;
  return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

}  // namespace

base::Result<ImageCompressReport> save_udf_bytes(std::span<const std::uint8_t> body) {
  auto keyed = parse_raw_body(body);
  if (!keyed) return base::Err{keyed.error()};
  if (keyed->key.empty()) return base::Err{std::string(kEmptySavePath)};
  // The system would cut the path at the NUL: "x.docx\0.txt" names x.docx.
  if (keyed->key.find('\0') != std::string::npos) return base::Err{std::string(kNulInKey)};

  const imgopt::CompressedUdf pass = imgopt::compress_udf_images(keyed->payload);
  // The counts are returned only once the compressed bytes are written; a failed write yields its
  // error alone.
  if (auto written = write_regular(keyed->key, pass.bytes); !written.ok()) return base::Err{written.error()};
  return ImageCompressReport{pass.report.total, pass.report.converted, pass.report.before, pass.report.after,
                             pass.report.skipped_signed};
}

base::Status<> write_file_bytes(std::string_view path, std::span<const std::uint8_t> bytes) {
  // Both endings are needed, as "a.docx" does not end in ".doc". Case is ignored, so "A.DOC" is
  // refused, while "a.docx.bak" passes.
  if (base::ends_with_ascii_nocase(path, ".docx") || base::ends_with_ascii_nocase(path, ".doc")) {
    return base::Err{std::string(kWordTarget)};
  }
  return write_regular(path, bytes);
}

// A folder gives false but a FIFO or device gives true. A path that cannot be converted or
// examined counts as absent.
bool file_exists(std::string_view text) {
  auto path = path_from_text(text);
  if (!path) return false;
  struct stat info {};
  return ::stat(path->c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Returns the first obstacle in the order tested, or an empty string. Empty also stands for an
// unconvertible path and for a folder or special file, so it does not promise that a write will
// work.
std::string file_write_probe(std::string_view text) {
  auto path_or = path_from_text(text);
  if (!path_or) return "";
  const fs::path& path = *path_or;
  struct stat info {};

  const fs::path parent = path.parent_path();
  if (!parent.empty() && (::stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) return "nodir";
  if (::stat(path.c_str(), &info) != 0) return "missing";
  // Tests the mode bits themselves, because root passes an access check even on mode 0444. A 0644
  // file of another user gets past this and ends as "no_permission" below.
  if ((info.st_mode & 0222) == 0) return "readonly";
  // Only a read-only file system is answered here; other refusals wait until the lock tests have
  // had their turn.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EROFS) return "readonly";
  if (!S_ISREG(info.st_mode)) return "";

  // Opened for reading without blocking, only to ask about its locks.
  {
    Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat opened {};
    // The path may name something else since the stat above, so the opened file is checked again
    // before its locks are asked about.
    if (file.fd >= 0 && ::fstat(file.fd, &opened) == 0 && S_ISREG(opened.st_mode) && write_lock_held(file.fd)) {
      return "locked";
    }
  }
  // A running program cannot be opened for writing; the open neither
  // creates nor truncates anything.
  {
    Fd file{::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0 && errno == ETXTBSY) return "locked";
  }
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return "no_permission";
  const fs::path folder = parent.empty() ? fs::path(".") : parent;
  // Replacing a folder entry needs write and search permission on the folder, whatever the file
  // itself allows.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return "no_permission";
  return "";
}

void register_file_write_commands(Dispatcher& dispatcher) {
  const auto must = [](base::Status<> status) {
    if (!status.ok()) throw std::logic_error(status.error());
  };
  must(dispatcher.set_body("save_udf_bytes", [](const Call& call) {
    auto report = save_udf_bytes(call.body().byte_view());
    if (!report) return Reply::error(report.error());
    return Reply::of_record(*report);
  }));
  must(dispatcher.set_body("write_file_bytes", [](const Call& call) {
    auto written = write_file_bytes(call.args().string("path"), call.args().bytes("bytes"));
    if (!written.ok()) return Reply::error(written.error());
    return Reply::null();
  }));
  must(dispatcher.set_body("file_exists",
                           [](const Call& call) { return Reply::of_bool(file_exists(call.args().string("path"))); }));
  must(dispatcher.set_body("file_write_probe", [](const Call& call) {
    return Reply::of_text(file_write_probe(call.args().string("path")));
  }));
}

}  // namespace tavrin_app
