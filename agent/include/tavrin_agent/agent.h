// The background agent, tavrin-agent: started at login (its autostart
// entry), by the editor when no agent runs, or by hand. One agent per user
// session holds the agent lock; it runs a cycle at once and then one
// cycle 900 s after the end of the previous one, in a GLib main loop so
// that clicks on its notification arrive in between. A cycle reports
// usage, checks the signed update feed (an offer goes to update.json and,
// once per version, to a notification) and restores the autostart entry.
// Everything it does goes to agent.log; every orderly end exits with 0.
//
// Options (whole arguments, anywhere; the first applicable wins):
//   --uninstall   removes the autostart entry and the app id file, logs
//                 "autostart kaydı silindi (--uninstall)", ends
//   --test-toast  shows the notification for a made-up version 9.9.9 and
//                 keeps running 30 s for its click
//   --once        one cycle without the lock, the autostart entry, the app
//                 id or a notification
#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "tavrin_agent/notification.h"

namespace tavrin_agent {

// Start: the first cycle of a normal run ("start", counts a start).
// Heartbeat: every later cycle. Once: the single cycle of --once ("start",
// counts no start, no notification, no autostart).
enum class Mode { Start, Heartbeat, Once };

using Report = std::function<void(std::string_view kind, bool counts_start)>;

// What the tests change; the program itself runs with the defaults.
struct Options {
  std::chrono::milliseconds period{900'000};
  std::chrono::milliseconds test_toast_wait{30'000};
  Report report;       // empty: the usage report to the database
  UrlOpener open_url;  // empty: the user's default handler for the address
};

// Logs "PANİK: <what>" for a broken invariant (base::panic) and for an
// exception that ends the program, before the previous handlers run.
void install_panic_hook();

// One cycle. An exception escaping it is logged as "PANİK: <what>" and
// "tur PANIK ile bitti — dongu devam ediyor"; the rest of the cycle is
// skipped and the caller goes on.
void tick(Mode mode, const Options& options);

// The program; `args` without the program name. Runs without end in a
// normal run.
int main(std::span<const std::string> args, const Options& options = {});

}  // namespace tavrin_agent
