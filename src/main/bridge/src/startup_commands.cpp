/*
 * Answers the page's questions about how the program was started. Each answer is worked out on
 * demand from the environment, the arguments, the starting folder and the shared StartState; what
 * happened since the start, such as a file opened or closed, comes before what the start asked
 * for. The import report and the edit script are used up by being read.
 */
#include "bridge/startup_commands.h"

#include <unistd.h>

#include "base/number_text.h"
#include "base/utf8.h"

namespace tavrin_app {
namespace {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// write may take only part of the text, so it repeats from where it stopped; an error or a zero
// result drops the rest.
void write_stderr_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

// Empty text counts as blank. Decoding by scalar matters: a no-break space is two bytes in UTF-8,
// and neither is a space by itself.
bool is_blank(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!is_unicode_space(base::next_scalar(text, pos))) return false;
  }
  return true;
}

StartupSources process_startup_sources() {
  return StartupSources{
      .environment = &process_environment(),
      .arguments = &process_arguments(),
      .starting_folder = starting_folder(),
      .state = &process_start_state(),
      .notice = write_stderr_line,
  };
}

std::string StartupCommands::env_text(std::string_view name) const {
  return s_.environment->text(name).value_or(std::string());
}

// An unset variable and text that is no number both give 0, so callers cannot tell them from a
// real 0.
std::int32_t StartupCommands::env_number(std::string_view name) const {
  const auto value = s_.environment->trimmed(name);
  if (!value) return 0;
  return base::parse_int<std::int32_t>(*value).value_or(0);
}

// Element 0 is the program itself, so two elements are needed. The pointer refers into the
// argument list and lives as long as that does.
const std::string* StartupCommands::first_argument() const {
  if (s_.arguments->size() < 2) return nullptr;
  return &(*s_.arguments)[1];
}

// The order decides: current file, then TAVRIN_OPEN, then the first argument. A blank current file
// ends the search with no file, whereas a blank TAVRIN_OPEN is passed over.
std::optional<std::string> StartupCommands::startup_file() const {
  if (auto current = s_.state->current_file()) {
    if (is_blank(*current)) return std::nullopt;
    return current;
  }
  if (auto open = s_.environment->text("TAVRIN_OPEN"); open && !is_blank(*open)) return open;
  const std::string* arg = first_argument();
  if (arg == nullptr || arg->starts_with('-')) return std::nullopt;
  // Main has left the starting folder by the time the page asks, so a
  // relative path would name a file beside the program.
  if (arg->empty() || arg->starts_with('/')) return *arg;
  // Started in /home/a with "b.udf", this gives /home/a/b.udf.
  return (s_.starting_folder / *arg).string();
}

// A closed document wins over everything, or the original argument would count again after the
// user closed its file. An argument starting with '-' is an option and leaves the start empty.
bool StartupCommands::startup_empty() const {
  if (s_.state->window_closed()) return true;
  if (s_.state->has_current_file()) return false;
  if (auto open = s_.environment->text("TAVRIN_OPEN"); open && !is_blank(*open)) return false;
  if (s_.environment->is("TAVRIN_NEW", "1")) return false;
  const std::string* arg = first_argument();
  return arg == nullptr || arg->starts_with('-');
}

bool StartupCommands::startup_new() const { return s_.environment->is("TAVRIN_NEW", "1"); }

// The notice is repeated on every call while TAVRIN_NATIVE is "1", including calls through
// startup_info.
bool StartupCommands::startup_wasm() const {
  if (!s_.environment->is("TAVRIN_NATIVE", "1")) return true;
  if (s_.notice) s_.notice(kNativePathNotice);
  return false;
}

std::string StartupCommands::startup_theme() const { return env_text("TAVRIN_THEME"); }

std::string StartupCommands::startup_tab() const { return env_text("TAVRIN_TAB"); }

std::int32_t StartupCommands::startup_page() const { return env_number("TAVRIN_PAGE"); }

std::int32_t StartupCommands::startup_zoom() const { return env_number("TAVRIN_ZOOM"); }

std::string StartupCommands::startup_edit() const {
  // The turn is taken even when the variable is absent: only the very first
  // call of either command can ever deliver the script.
  if (!s_.state->take_edit_script_turn()) return {};
  return env_text("TAVRIN_EDIT");
}

StartupInfo StartupCommands::startup_info() const {
  StartupInfo info;
  info.theme = startup_theme();
  info.empty = startup_empty();
  info.wasm = startup_wasm();
  info.tab = startup_tab();
  info.debug = false;  // a delivered build
  return info;
}

// Not repeatable: a second call finds neither the report, unless a new one was set, nor the
// script.
PostOpenInfo StartupCommands::post_open_info() const {
  PostOpenInfo info;
  info.import_report = s_.state->take_import_report();
  info.edit = startup_edit();
  return info;
}

}  // namespace tavrin_app
