/*
 * Runs the shell's side of the page's window commands: each body fetches the WindowControl from
 * its call and passes the request on. The page first sends app_layout, which sizes the still
 * hidden window, and later app_ready, which shows it. The startup gate is let go in one of the
 * two, as gate_release_at_layout() decides. A process-wide flag records that the window has been
 * shown, so a later app_layout leaves its size alone.
 */
#include "shell/window_commands.h"

#include <atomic>
#include <stdexcept>

#include "platform/log.h"
#include "platform/named_events.h"
#include "platform/startup_gate.h"
#include "shell/startup_trace.h"

namespace tavrin_app {
namespace {

std::atomic<bool> g_window_revealed{false};

// A refused registration throws, so a wrong command name surfaces at start-up and not as a command
// that fails later.
void must(base::Status<> status) {
  if (!status.ok()) throw std::logic_error(status.error());
}

WindowControl* window_of(const Call& call) { return static_cast<WindowControl*>(call.context().window); }

}  // namespace

bool window_revealed() { return g_window_revealed.load(); }
void mark_window_revealed() { g_window_revealed.store(true); }

void app_layout(WindowControl* window) {
  startup_trace("app_layout");
  log_line("app_layout: JS ilk IPC'ye ulaştı");
  if (gate_release_at_layout()) release_startup_gate();
  if (window && !window_revealed()) window->lay_out_hidden();
}

void app_ready(WindowControl* window, Environment& environment) {
  if (!gate_release_at_layout() && release_startup_gate()) log_line("app_ready: kapı bırakıldı");
  // The size is corrected before the reveal below, so the window does not appear at a degenerate
  // size first.
  if (window) window->fit_when_degenerate();
  // Both are taken, so that a second app_ready (after a reload) neither
  // signals nor waits again.
  if (const auto ready = environment.take("TAVRIN_READY_SIGNAL")) signal_named_event(*ready);
  if (auto reveal_gate = environment.take("TAVRIN_REVEAL_GATE")) {
    if (window) window->reveal_when_set(std::move(*reveal_gate));
  } else if (window) {
    window->reveal(true);
  }
  startup_trace("app_ready");
}

void register_window_commands(Dispatcher& dispatcher, Environment& environment) {
  must(dispatcher.set_body("app_layout", [](const Call& call) {
    app_layout(window_of(call));
    return Reply::null();
  }));
  // The body keeps a reference to the environment, which must therefore outlive the dispatcher's
  // use of this command.
  must(dispatcher.set_body("app_ready", [&environment](const Call& call) {
    app_ready(window_of(call), environment);
    return Reply::null();
  }));
  must(dispatcher.set_body("set_window_bg", [](const Call& call) {
    WindowControl* window = window_of(call);
    const auto colour = parse_window_bg(call.args().string("hex"));
    if (window && colour) window->set_background(*colour);
    return Reply::null();
  }));
  must(dispatcher.set_body("set_fullscreen_smooth", [](const Call& call) {
    WindowControl* window = window_of(call);
    const bool on = call.args().boolean("on");
    // The reply is true just when full screen was asked for and the window accepted; leaving it, a
    // refusal and a missing window all answer false.
    return Reply::of_bool(window && window->set_fullscreen(on) ? on : false);
  }));
}

}  // namespace tavrin_app
