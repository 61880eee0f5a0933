#include "agent_core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "agent_core/folders.h"
#include "agent_core/time_text.h"

namespace agent_core::log {

void append_line(const std::filesystem::path& path, std::string_view message) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) > kMaxLogBytes) {
    ::unlink(path.c_str());
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;

  std::string stamp = utc_timestamp(unix_seconds_now());
  stamp[10] = ' ';  // "T" between date and time
  stamp.pop_back();  // "Z"
  std::string line;
  line.reserve(stamp.size() + message.size() + 4);
  line += '[';
  line += stamp;
  line += "] ";
  line += message;
  line += '\n';

  // O_APPEND puts the whole buffer at the end in one step; a short write
  // (a full disk) is continued, an error drops the rest of the line.
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void write_named(std::string_view file_name, std::string_view message) {
  append_line(data_dir() / file_name, message);
}

void write(std::string_view message) { write_named("agent.log", message); }

}  // namespace agent_core::log
