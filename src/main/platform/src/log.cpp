/*
 * Writes log lines to standard error and to files. log_line sends each message to standard error
 * as it is and to the named log tavrin.log with its line breaks escaped, while js_log writes only
 * where environment variables ask for it. Each line is put together with its prefix and newline
 * before write_all gets it.
 */
#include "platform/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "agent_core/log.h"
#include "platform/process_start.h"

namespace tavrin_app {
namespace {

// One write(2) of the whole line, so that lines of several threads do not
// mix; a short write is continued.
void write_all(int fd, const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Any other error drops the rest of the line, and the callers are not told.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string escape_line_breaks(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (const char c : message) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      // The backslash is escaped too, so that a real line break and a typed backslash followed by
      // n stay distinct in the file.
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

void log_line(std::string_view message) {
  std::string console = "[iz] ";
  console += message;
  console += '\n';
  write_all(STDERR_FILENO, console);
  agent_core::log::write_named("tavrin.log",
                               "pid=" + std::to_string(::getpid()) + " " + escape_line_breaks(message));
}

void js_log(std::string_view message) {
  const Environment& env = process_environment();
  if (env.is("TAVRIN_TRACE", "1")) {
    std::string console = "[js] ";
    console += message;
    console += '\n';
    write_all(STDERR_FILENO, console);
  }
  const auto trimmed = env.trimmed("TAVRIN_TRACE_FILE");
  // The trimmed copy only decides whether a path was given; the file is opened under the untrimmed
  // text.
  if (!trimmed || trimmed->empty()) return;
  const auto path = env.text("TAVRIN_TRACE_FILE");
  const int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string line = "[" + std::to_string(::getpid()) + "] ";
  line += message;
  line += '\n';
  write_all(fd, line);
  ::close(fd);
}

}  // namespace tavrin_app
