/*
 * Reads a whole regular file into memory or returns an error text. The path is checked and opened
 * first; type and size are then taken from the open descriptor, so they describe the very file
 * that is read. Folders, other non-regular files and files above kMaxReadBytes are refused before
 * a byte is read.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "agent_core/os_error.h"
#include "platform/process_start.h"

namespace tavrin_app {

base::Result<std::vector<std::uint8_t>> read_regular_file(std::string_view text, std::string_view not_regular) {
  auto path = path_from_text(text);
  if (!path) return base::Err{path.error()};
  // O_NONBLOCK keeps the open of a FIFO without a writer from hanging before its type can be
  // checked.
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return base::Err{agent_core::os_error_text(errno)};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return base::Err{agent_core::os_error_text(errno)};
  if (S_ISDIR(info.st_mode)) return base::Err{agent_core::os_error_text(EISDIR)};
  if (!S_ISREG(info.st_mode)) return base::Err{std::string(not_regular)};
  if (static_cast<std::uint64_t>(info.st_size) > kMaxReadBytes) return base::Err{std::string(kTooLarge)};

  // The size is fixed here: bytes appended during the read are left out.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Err{agent_core::os_error_text(errno)};
    if (n == 0) break;  // the file shrank while it was read
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace tavrin_app
