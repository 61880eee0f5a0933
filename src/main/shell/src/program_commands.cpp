/*
 * Joins the command groups to one dispatcher and owns the process-wide objects they share. The
 * font set is built on first use, the application state is built from it, and registration hands
 * both on, the font set through a hook when printing is compiled in. A failed sign or print
 * registration is thrown as a logic error.
 */
#include "shell/program_commands.h"

#include <stdexcept>

#include "bridge/core_commands.h"
#include "shell/file_read.h"
#include "shell/file_write.h"
#include "shell/font_catalogue.h"
#include "sessions/session_commands.h"
#include "shell/window_commands.h"
#include "sign/sign_commands.h"
#if TAVRIN_PRINTING
#include "print/print_commands.h"
#endif

namespace tavrin_app {

// The result is kept whether it succeeded or failed, so a failure is not retried and callers have
// to test ok().
const base::Result<snapshot::fontset::FontSet>& system_font_set() {
  static const base::Result<snapshot::fontset::FontSet> set = snapshot::fontset::FontSet::system();
  return set;
}

AppState& program_app_state() {
  // The program has stopped before this when the set could not be built.
  static AppState state(system_font_set().ok() ? *system_font_set() : snapshot::fontset::FontSet{});
  return state;
}

void register_program_commands(Dispatcher& dispatcher, Environment& environment) {
  register_core_commands(dispatcher, process_core_sources());
  register_session_commands(dispatcher, program_app_state());
  register_file_commands(dispatcher);
  register_file_write_commands(dispatcher);
  register_font_commands(dispatcher, font_catalogue);
  register_window_commands(dispatcher, environment);
  if (const auto status = register_sign_commands(dispatcher); !status.ok()) throw std::logic_error(status.error());
#if TAVRIN_PRINTING
  print::PrintCommandHooks print_hooks;
  print_hooks.system_fonts = []() -> const snapshot::fontset::FontSet* {
    const auto& set = system_font_set();
    return set.ok() ? &*set : nullptr;
  };
  // Progress comes from the job's worker thread; the page is reached on the
  // main loop.
  print_hooks.emit = [executor = dispatcher.options().executor](const Context& caller, std::string_view event,
                                                                std::string payload) {
    // The caller's window pointer must have been stored as a WindowControl*, since the cast from
    // an untyped pointer cannot check it.
    auto* window = static_cast<WindowControl*>(caller.window);
    // The event name is copied because the view may be gone by the time the executor runs this.
    // Without an executor it runs at once, on the calling thread.
    auto send = [window, event = std::string(event), payload = std::move(payload)] { window->emit(event, payload); };
    if (executor) {
      executor(std::move(send));
    } else {
      send();
    }
  };
  if (const auto status = print::register_print_commands(dispatcher, std::move(print_hooks)); !status.ok()) {
    throw std::logic_error(status.error());
  }
#endif
}

}  // namespace tavrin_app
