/*
 * Keeps what the process was started with: environment, arguments, working folder and file mode
 * mask, next to helpers for paths. All of it is read once, by the first call that reaches
 * start_state, so later changes through setenv, chdir or umask do not show; capture_process_start
 * forces that reading early. The environment is a copy under its own lock, and take removes
 * variables from this copy while environ stays as it is.
 */
#include "platform/process_start.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "agent_core/os_error.h"
#include "base/utf8.h"

extern char** environ;

namespace tavrin_app {
namespace fs = std::filesystem;
namespace {

// These are the code points with the Unicode White_Space property, so a no-break space is trimmed
// as well.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trim_unicode_space(std::string_view text) {
  // Valid UTF-8 is guaranteed by the caller: step over whole scalars.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!is_unicode_space(base::next_scalar(text, next))) break;
    start = next;
  }
  std::size_t end = start;
  std::size_t pos = start;
  while (pos < text.size()) {
    const bool space = is_unicode_space(base::next_scalar(text, pos));
    // The end moves only past a scalar that is not space, so inner spaces stay and trailing ones
    // fall away: for "a b" followed by two spaces it stops at 3.
    if (!space) end = pos;
  }
  return std::string(text.substr(start, end - start));
}

std::string read_proc_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  // Read to the end of the stream, because files in /proc report a size of 0. A file that cannot
  // be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct StartState {
  explicit StartState(std::vector<std::string> entries) : environment(std::move(entries)) {}
  Environment environment;
  std::vector<std::string> arguments;
  fs::path folder;
  mode_t umask = 022;
};

StartState& start_state() {
  // The first caller builds the state while other threads wait. It is never deleted, so the
  // references handed out stay valid even for threads that still run at exit.
  static StartState* state = [] {
    std::vector<std::string> entries;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
    auto* s = new StartState(std::move(entries));

    const std::string cmdline = read_proc_file("/proc/self/cmdline");
    std::size_t pos = 0;
    while (pos < cmdline.size()) {
      const std::size_t end = cmdline.find('\0', pos);
      // Each argument ends with a NUL, so two in a row mean an empty argument, which is kept. A
      // last piece without a NUL is taken too.
      const std::size_t stop = end == std::string::npos ? cmdline.size() : end;
      s->arguments.emplace_back(cmdline.substr(pos, stop - pos));
      pos = stop + 1;
    }

    std::error_code error;
    // The error_code form leaves the folder empty instead of throwing when the current folder has
    // been deleted.
    s->folder = fs::current_path(error);

    // Reading the mask through umask(2) would change it for a moment under
    // other threads; the kernel reports it in the status file.
    const std::string status = read_proc_file("/proc/self/status");
    const std::size_t at = status.find("\nUmask:");
    if (at != std::string::npos) {
      // The 7 skips the line break and "Umask:"; strtoul then skips the tab and reads octal, so
      // 0022 becomes 022.
      s->umask = static_cast<mode_t>(std::strtoul(status.c_str() + at + 7, nullptr, 8));
    } else {
      // Without that field the mask can be read only by setting one, so the old mask is put back
      // at once.
      const mode_t old = ::umask(022);
      ::umask(old);
      s->umask = old;
    }
    return s;
  }();
  return *state;
}

}  // namespace

Environment::Environment(std::vector<std::string> entries) : entries_(std::move(entries)) {}

// The = must follow the name directly, so HOME does not match HOMEDIR=x, and the first of several
// equal names wins. The pointer leads into entries_, so mutex_ has to be held for as long as it is
// used.
const std::string* Environment::find(std::string_view name) const {
  for (const std::string& entry : entries_) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
      return &entry;
    }
  }
  return nullptr;
}

bool Environment::present(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return find(name) != nullptr;
}

std::optional<std::string> Environment::text_locked(std::string_view name) const {
  const std::string* entry = find(name);
  if (entry == nullptr) return std::nullopt;
  std::string_view value = std::string_view(*entry).substr(name.size() + 1);
  // A value that is not valid UTF-8 reads as if it were not set, although present says true for
  // it.
  if (!base::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> Environment::text(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return text_locked(name);
}

bool Environment::is(std::string_view name, std::string_view expected) const {
  const auto value = text(name);
  return value && *value == expected;
}

std::optional<std::string> Environment::trimmed(std::string_view name) const {
  const auto value = text(name);
  if (!value) return std::nullopt;
  return trim_unicode_space(*value);
}

std::optional<std::string> Environment::take(std::string_view name) {
  // Read and removed under one lock: of two threads that take a variable,
  // exactly one gets it.
  std::lock_guard lock(mutex_);
  auto value = text_locked(name);
  // Every entry of the name goes, not just the one that was read, or a duplicate would turn up at
  // the next take. A value that is not valid UTF-8 is removed as well, though the caller gets
  // nullopt.
  std::erase_if(entries_, [&](const std::string& entry) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
  });
  return value;
}

std::vector<std::string> Environment::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

Environment& process_environment() { return start_state().environment; }
const std::vector<std::string>& process_arguments() { return start_state().arguments; }
const fs::path& starting_folder() { return start_state().folder; }
mode_t process_umask() { return start_state().umask; }
void capture_process_start() { (void)start_state(); }

base::Result<fs::path> executable_path() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return base::Err{"program yolu okunamadı: " + agent_core::os_error_text(errno)};
    // A result as long as the buffer may have been cut, so only a shorter one is accepted;
    // otherwise the buffer doubles, from 256 to 512 and on.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  static constexpr std::string_view kDeleted = " (deleted)";
  // The kernel adds this suffix once the program file has been removed or replaced on disk.
  if (buffer.ends_with(kDeleted)) buffer.resize(buffer.size() - kDeleted.size());
  return fs::path(buffer);
}

base::Result<fs::path> path_from_text(std::string_view text) {
  // System calls stop at the first NUL, so a text with one inside would name another, shorter
  // path.
  if (text.find('\0') != std::string_view::npos) return base::Err{std::string(kNulInPath)};
  return fs::path(text);
}

}  // namespace tavrin_app
