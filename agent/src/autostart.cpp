/*
 * Keeps two desktop files and the notification icon up to date on disk. For autostart, the
 * program's path is checked, quoted for the Exec line and built into an entry; an existing file is
 * replaced only when it differs in more than the user's on/off lines, and those lines are carried
 * over. The application's own desktop file is compared byte for byte and needs the icon first,
 * because it names the icon's path. Both paths are worked out anew from the environment at each
 * call, so removal finds the files only under the same settings.
 */
#include "tavrin_agent/autostart.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "agent_core/atomic_write.h"
#include "agent_core/folders.h"
#include "agent_core/log.h"
#include "agent_core/log_text.h"
#include "base/utf8.h"
#include "tavrin_agent/executable.h"
#include "text_file.h"
#include "toast_icon_bytes.h"

namespace tavrin_agent {
namespace fs = std::filesystem;
namespace {

// A larger file reads as none, exactly like a missing one, and is then written anew.
constexpr std::size_t kMaxDesktopFile = 64 << 10;

std::string desktop_file_name() { return std::string(kAppId) + ".desktop"; }

// HOME counts only as an absolute path; otherwise the password database is asked for the effective
// user's folder. A relative path would depend on the working directory.
std::optional<fs::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return fs::path(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry, so found is checked too. pw_dir points
  // into buffer and is copied into the path before that goes away.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

// Text a desktop file can hold as a value: UTF-8 without control
// characters (a line break would end the entry and start another).
bool fits_desktop_value(std::string_view text) {
  if (!base::is_valid_utf8(text)) return false;
  for (const char c : text) {
    // Without the cast, bytes of letters such as "ö" would be negative where char is signed, and
    // count as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// The string syntax of desktop file values: a backslash is written twice.
std::string escape_value(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The key of a "key=value" line, without the blanks before "=".
std::string_view key_of(std::string_view line) {
  // The first "=" ends the key, so "Exec=a=b" gives "Exec". A line without one, such as a group
  // header, gives an empty key.
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  std::string_view key = line.substr(0, equals);
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
  return key;
}

bool is_switch_key(std::string_view key) { return key == "Hidden" || key == "X-GNOME-Autostart-enabled"; }

// The views point into text, which must outlive them. "a\r\nb\n" gives "a" and "b": a final line
// break adds no empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The lines that say something, without the user's on/off switches.
std::vector<std::string_view> meaning(std::string_view text) {
  std::vector<std::string_view> kept;
  for (const std::string_view line : lines_of(text)) {
    // Group headers and comment lines are kept as well, and their order counts in the comparison.
    if (!line.empty() && !is_switch_key(key_of(line))) kept.push_back(line);
  }
  return kept;
}

// The user's on/off lines of an existing entry, each with its line end.
std::string switch_lines(std::string_view text) {
  std::string kept;
  for (const std::string_view line : lines_of(text)) {
    if (is_switch_key(key_of(line))) {
      kept += line;
      kept += '\n';
    }
  }
  return kept;
}

// None for a path that is not given or does not lead to an executable regular file, so callers
// write no Exec line for it.
std::optional<std::string> usable_executable(const std::optional<std::string>& executable) {
  if (!executable || !is_executable_file(*executable)) return std::nullopt;
  return executable;
}

}  // namespace

// Two layers, applied in the reverse of the order in which the reader undoes them: first the
// quoting of the argument, then the escaping of the whole value. The path /a$HOME becomes
// "/a\$HOME" and then "/a\\$HOME".
std::optional<std::string> desktop_exec(std::string_view path) {
  if (!fits_desktop_value(path)) return std::nullopt;
  const auto quoted = [](std::string_view argument) {
    std::string out = "\"";
    for (const char c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
      out += c;
      // A single "%" would start a field code such as %u; doubled, it stands for itself.
      if (c == '%') out += '%';
    }
    out += '"';
    return out;
  };
  // GLib refuses an entry whose first word names no existing program, and
  // it looks before it turns "%%" back into "%": such a path goes to the
  // shell as an argument instead.
  if (path.find('%') != std::string_view::npos) {
    // The shell gets the path as $0 and replaces itself with that program, which receives no
    // arguments. The path is not part of the script text, so the shell does not expand what is in
    // it.
    return escape_value("/bin/sh -c " + quoted("exec \"$0\"") + " " + quoted(path));
  }
  return escape_value(quoted(path));
}

// The text ends with a line break and has a single group, so switch lines can be appended directly
// and still belong to it.
std::optional<std::string> autostart_entry(std::string_view executable) {
  const auto exec = desktop_exec(executable);
  if (!exec) return std::nullopt;
  return "[Desktop Entry]\nType=Application\nName=Tavrin Agent\nExec=" + *exec + "\n";
}

// An entry that has gained only "Hidden=true" is still the same, so a switched-off entry is left
// as it is.
bool same_entry(std::string_view existing, std::string_view ours) { return meaning(existing) == meaning(ours); }

std::optional<fs::path> autostart_file() {
  fs::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else if (auto home = home_folder()) {
    config = *home / ".config";
  } else {
    return std::nullopt;
  }
  return config / "autostart" / desktop_file_name();
}

fs::path app_id_file() {
  // The data folder's parent is $XDG_DATA_HOME (or ~/.local/share), where
  // the desktop looks for applications.
  return agent_core::data_dir().parent_path() / "applications" / desktop_file_name();
}

void ensure_autostart() { ensure_autostart(executable_path()); }

// An unusable executable ends this silently; a path that cannot be written, a missing home folder
// and a failed write are logged.
void ensure_autostart(const std::optional<std::string>& executable) {
  const auto program = usable_executable(executable);
  if (!program) return;
  const auto entry = autostart_entry(*program);
  if (!entry) {
    agent_core::log::write("autostart atlandi: bu yol bir .desktop dosyasina yazilamaz: " +
                           agent_core::log::excerpt(*program, 256));
    return;
  }
  const auto file = autostart_file();
  if (!file) {
    agent_core::log::write("autostart YAZILAMADI: ev klasoru bulunamadi");
    return;
  }
  const auto existing = detail::read_small(*file, kMaxDesktopFile);
  if (existing && same_entry(*existing, *entry)) return;

  // Turned off by the user: stays off, whatever else changes.
  const std::string content = *entry + (existing ? switch_lines(*existing) : std::string());
  detail::make_folders(file->parent_path());
  const auto written = agent_core::write_atomic(file->string(), content, 0600);
  if (written.ok()) {
    // desktop_exec has a value here, since autostart_entry has already succeeded with the same
    // path.
    agent_core::log::write("autostart yazildi: " + *desktop_exec(*program));
  } else {
    agent_core::log::write("autostart YAZILAMADI: " + written.error());
  }
}

void register_aumid() {
  const auto icon = ensure_toast_icon();
  std::string content = "[Desktop Entry]\nType=Application\nName=" + std::string(kDisplayName) + "\n";
  if (const auto program = usable_executable(executable_path())) {
    if (const auto exec = desktop_exec(*program)) content += "Exec=" + *exec + "\n";
  }
  // The icon is a plain string value and not a command line, so it gets the backslash escaping
  // without the quotes.
  if (icon && fits_desktop_value(icon->native())) content += "Icon=" + escape_value(icon->native()) + "\n";
  content += "NoDisplay=true\n";

  const fs::path file = app_id_file();
  const auto existing = detail::read_small(file, kMaxDesktopFile);
  if (existing && *existing == content) return;
  detail::make_folders(file.parent_path());
  (void)agent_core::write_atomic(file.string(), content, 0600);
}

std::span<const unsigned char> toast_icon_bytes() { return {kToastIconBytes, kToastIconSize}; }

// Gives the path only when the file holds exactly the built-in bytes, either found so or just
// written.
std::optional<fs::path> ensure_toast_icon() {
  const fs::path path = agent_core::data_dir() / "toast_icon.png";
  const auto bytes = toast_icon_bytes();
  // With the icon's own size as the limit, a longer file reads as none and is replaced.
  const auto existing = detail::read_small(path, bytes.size());
  if (existing && existing->size() == bytes.size() &&
      std::equal(bytes.begin(), bytes.end(), reinterpret_cast<const unsigned char*>(existing->data()))) {
    return path;
  }
  if (!agent_core::write_atomic(path.string(), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                         bytes.size()),
                                0600)
           .ok()) {
    return std::nullopt;
  }
  return path;
}

// Results of unlink are ignored, so files that are already gone do no harm. The icon stays in the
// data folder.
void uninstall() {
  if (const auto file = autostart_file()) ::unlink(file->c_str());
  ::unlink(app_id_file().c_str());
}

}  // namespace tavrin_agent
