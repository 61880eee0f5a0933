/*
 * Runs the agent from its arguments to its endless timer loop. main installs the panic hook, deals
 * with the options that end early, takes the lock and runs the first tick before any loop exists.
 * After that each timer callback runs one tick and then schedules the next, so two cycles never
 * overlap. tick catches what its steps throw, which keeps exceptions from passing through GLib's C
 * code.
 */
#include "tavrin_agent/agent.h"

#include <glib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>

#include "agent_core/agent_lock.h"
#include "agent_core/file_lock.h"
#include "agent_core/log.h"
#include "agent_core/log_text.h"
#include "agent_core/settings.h"
#include "agent_core/telemetry.h"
#include "agent_core/update.h"
#include "base/panic.h"
#include "tavrin_agent/autostart.h"
#include "tavrin_agent/executable.h"

namespace tavrin_agent {
namespace {

// How long a starting agent retries the lock: the editor's probe holds it
// for an instant now and then.
constexpr std::chrono::milliseconds kLockPatience{1000};
// About 50 attempts fit into the patience of 1000 ms.
constexpr std::chrono::milliseconds kLockRetry{20};

std::terminate_handler g_previous_terminate = nullptr;

void log_panic(std::string_view what) { agent_core::log::write("PANİK: " + std::string(what)); }

void on_base_panic(std::string_view message) {
  log_panic(message);
  // What the default handler does: the message on standard error.
  std::fprintf(stderr, "PANİK: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

std::string exception_text(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "bilinmeyen istisna";
  }
}

[[noreturn]] void on_terminate() {
  // Null when std::terminate was called without an active exception; the log then gets the fixed
  // text.
  const std::exception_ptr error = std::current_exception();
  log_panic(error ? exception_text(error) : "std::terminate");
  // The earlier handler normally ends the process itself. The abort below covers a missing one and
  // one that returns, since a terminate handler must not return.
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

bool has(std::span<const std::string> args, std::string_view option) {
  return std::find(args.begin(), args.end(), option) != args.end();
}

// Handed to GLib as an untyped pointer. It owns neither member, and the object must outlive every
// timer that carries it.
struct Loop {
  const Options* options;
  GMainLoop* loop;
};

gboolean on_period(gpointer data);

// The next cycle, one period after the end of this one. Whole seconds go
// to GLib's second timer, which wakes the process together with others.
void schedule(Loop* loop) {
  const auto period = loop->options->period;
  // The default 900000 ms becomes 900 s. A period of 1500 ms would be cut to 1 s by the division,
  // so it takes the millisecond timer.
  if (period.count() % 1000 == 0) {
    g_timeout_add_seconds(static_cast<guint>(period.count() / 1000), &on_period, loop);
  } else {
    g_timeout_add(static_cast<guint>(period.count()), &on_period, loop);
  }
}

gboolean on_period(gpointer data) {
  auto* loop = static_cast<Loop*>(data);
  tick(Mode::Heartbeat, *loop->options);
  schedule(loop);
  // Ends this timer, because schedule has just added its successor. Keeping it would add one more
  // running timer with every cycle.
  return G_SOURCE_REMOVE;
}

gboolean on_wait_over(gpointer data) {
  g_main_loop_quit(static_cast<GMainLoop*>(data));
  return G_SOURCE_REMOVE;
}

}  // namespace

void install_panic_hook() {
  base::set_panic_handler(&on_base_panic);
  std::terminate_handler previous = std::set_terminate(&on_terminate);
  // On a second call the previous handler is on_terminate itself; storing it would make
  // on_terminate call itself without end.
  if (previous != &on_terminate) g_previous_terminate = previous;
}

void tick(Mode mode, const Options& options) {
  const bool once = mode == Mode::Once;
  const char* kind = mode == Mode::Heartbeat ? "heartbeat" : "start";
  const bool counts_start = mode == Mode::Start;
  try {
    if (options.report) {
      options.report(kind, counts_start);
    } else {
      agent_core::telemetry::report(kind, counts_start);
    }
    if (const auto offer = agent_core::update::check()) {
      agent_core::log::write("guncelleme bulundu: " + agent_core::log::excerpt(offer->version));
      agent_core::update::save_update_info(*offer);
      if (!once) notify_once(*offer);
    }
    if (!once) ensure_autostart();
  } catch (...) {
    log_panic(exception_text(std::current_exception()));
    agent_core::log::write("tur PANIK ile bitti — dongu devam ediyor");
  }
}

int main(std::span<const std::string> args, const Options& options) {
  install_panic_hook();
  // A peer that closes its end must fail the write, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  set_url_opener(options.open_url);

  const bool once = has(args, "--once");
  // Comes before the lock is tried, so the removal also works while another agent runs.
  if (has(args, "--uninstall")) {
    uninstall();
    agent_core::log::write("autostart kaydı silindi (--uninstall)");
    return 0;
  }

  agent_core::log::write("=== ajan başlatılıyor (v" + std::string(agent_core::kCurrentVersion) +
                         ", exe=" + debug_form(executable_path()) + ", once=" + (once ? "true" : "false") +
                         ") ===");

  if (has(args, "--test-toast")) {
    register_aumid();
    const agent_core::update::UpdateInfo offer{"9.9.9", agent_core::settings().update_base_url + "/tavrin/indir",
                                               "", "", ""};
    show_update_toast(offer);
    GMainLoop* loop = g_main_loop_new(nullptr, false);
    // The loop has to run for a click to be delivered; this timer is what ends it.
    g_timeout_add(static_cast<guint>(options.test_toast_wait.count()), &on_wait_over, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
  }

  // Held until the process ends; its descriptor is close-on-exec, so a
  // browser started from a click does not keep it.
  std::optional<agent_core::FileLock> lock;
  if (!once) {
    if (const auto path = agent_core::agent_lock_path(); path.ok()) {
      auto taken = agent_core::FileLock::acquire(*path, kLockPatience, kLockRetry);
      // acquire has three outcomes: an error, success without a lock because another holder kept
      // it throughout the patience, and a lock. Only the second ends this copy; after an error it
      // goes on without a lock. Below, the first star unwraps the result and the second the
      // optional.
      if (taken.ok() && !taken->has_value()) {
        agent_core::log::write("başka ajan örneği çalışıyor (mutex) → bu kopya çıkıyor");
        return 0;
      }
      if (taken.ok()) lock = std::move(**taken);
    }
    // tick does this again as its last step, but an exception in the report or the update check
    // would skip it there.
    ensure_autostart();
    register_aumid();
  }

  tick(once ? Mode::Once : Mode::Start, options);
  if (once) {
    agent_core::log::write("--once: tek tur bitti, cikiliyor");
    return 0;
  }

  // Lives on main's stack, which is enough because the timers fire only inside the g_main_loop_run
  // call below.
  Loop loop{&options, g_main_loop_new(nullptr, false)};
  schedule(&loop);
  g_main_loop_run(loop.loop);
  return 0;
}

}  // namespace tavrin_agent
