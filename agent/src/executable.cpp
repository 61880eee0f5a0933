/*
 * Finds the path of the running program from a symbolic link, tests whether a path can be
 * executed, and prints a path in a quoted, escaped form for display. The path is the raw link
 * target, with the kernel's mark for a removed file taken off where it is not part of the name.
 */
#include "tavrin_agent/executable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/utf8.h"

namespace tavrin_agent {

std::optional<std::string> executable_path(const char* link) {
  std::string target(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link, target.data(), target.size());
    if (n < 0) return std::nullopt;
    // readlink cuts a long target without an error, so a completely filled buffer may be
    // incomplete: 4096 bytes read into 4096 are read again into 8192.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  constexpr std::string_view kDeleted = " (deleted)";
  if (target.ends_with(kDeleted)) {
    // A file that really carries this name is the running one only when
    // it is the same file.
    struct stat running {}, named {};
    // stat follows the link to the file itself; device and inode together identify it. If either
    // call fails, the ending is dropped.
    const bool same = ::stat(link, &running) == 0 && ::stat(target.c_str(), &named) == 0 &&
                      running.st_dev == named.st_dev && running.st_ino == named.st_ino;
    if (!same) target.resize(target.size() - kDeleted.size());
  }
  return target;
}

bool is_executable_file(const std::string& path) {
  struct stat info {};
  // The test for a regular file is needed because folders can pass X_OK too.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string debug_form(const std::optional<std::string>& path) {
  if (!path) return "None";
  std::string out = "Some(\"";
  const std::string_view text = *path;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = base::next_scalar(text, pos);
    const std::string_view bytes = text.substr(start, pos - start);
    char escape[16];
    // The replacement character stands for undecodable bytes but can also really be in the text;
    // only its own three bytes tell the two apart. A lone 0xFF is printed as \xFF.
    if (c == base::kReplacementChar && bytes != "\xEF\xBF\xBD") {
      for (const char byte : bytes) {
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(byte));
        out += escape;
      }
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == 0) {
      out += "\\0";
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) {
      std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += bytes;
    }
  }
  out += "\")";
  return out;
}

}  // namespace tavrin_agent
