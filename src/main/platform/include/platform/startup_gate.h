// The start-up gate: editor processes of one window slot set up their
// windows one after another. A process takes the gate before it builds its
// window and gives it up when its page is ready, earlier in two configured
// modes, and at the latest 10 s after it took it; a process that cannot get
// it within 60 s goes on without it.
//
// The gate of a slot is an exclusive lock on "startup-<slot>.lock" in the
// runtime folder (the slot is TAVRIN_SLOT unchanged, "0" when unset, encoded
// as a file name). A holder that ends without releasing it, however it ends,
// leaves it free at once; programs the holder starts never hold it.
#pragma once

#include <chrono>

namespace tavrin_app {

// Waits for the gate of this process's slot. True when it is now held
// (and the 10 s safety release is armed), false when the wait ran out or
// the lock file could not be opened. Called once, by main.
bool acquire_startup_gate();

// Gives the gate up. True only for the one call that found it held; safe
// from any thread, any number of times.
bool release_startup_gate();

// True when TAVRIN_GATE_RELEASE is "layout": app_layout releases the gate
// instead of app_ready.
bool gate_release_at_layout();

// Body of the safety thread: after the ceiling, releases the gate if it is
// still held by the same acquisition and logs
// "kapı: emniyet tavanı doldu (<seconds> sn) — bırakıldı".
void gate_ceiling_watchdog();

namespace testing {

struct GateTimings {
  std::chrono::milliseconds wait{60000};
  std::chrono::milliseconds poll{10};
  std::chrono::milliseconds ceiling{10000};
};

// acquire_startup_gate with other times.
bool acquire_startup_gate(const GateTimings& timings);

}  // namespace testing
}  // namespace tavrin_app
