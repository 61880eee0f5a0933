/*
 * Holds a lock file per slot in the runtime folder as a gate for startup. Acquiring stores the
 * locked descriptor and a new generation number in the one GateState and starts a detached thread
 * that releases the gate after the ceiling. An explicit release and that thread both go through
 * release_held, whose check and swap under the mutex let just one of them close the descriptor.
 */
#include "platform/startup_gate.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "agent_core/file_lock.h"
#include "agent_core/folders.h"
#include "platform/log.h"
#include "platform/process_start.h"

namespace tavrin_app {
namespace {

// The held gate: its locked descriptor, and which acquisition it belongs
// to, so that a safety thread never releases a later acquisition's gate.
struct GateState {
  std::mutex mutex;
  int fd = -1;
  std::uint64_t generation = 0;
  std::chrono::milliseconds ceiling{10000};
};

GateState& gate() {
  static GateState state;
  return state;
}

bool release_held(std::optional<std::uint64_t> generation) {
  GateState& state = gate();
  int fd;
  {
    std::lock_guard lock(state.mutex);
    // Without a generation, whatever is held is released. A thread started for generation 1 that
    // wakes during generation 2 leaves the gate alone.
    if (state.fd < 0 || (generation && *generation != state.generation)) return false;
    fd = std::exchange(state.fd, -1);
  }
  agent_core::FileLock::unlock_and_close(fd);
  return true;
}

void watch_ceiling(std::uint64_t generation, std::chrono::milliseconds ceiling) {
  std::this_thread::sleep_for(ceiling);
  // False when the gate was released in time, so the message appears only if the ceiling ended it.
  if (release_held(generation)) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(ceiling).count();
    log_line("kapı: emniyet tavanı doldu (" + std::to_string(seconds) + " sn) — bırakıldı");
  }
}

}  // namespace

bool testing::acquire_startup_gate(const GateTimings& timings) {
  const auto folder = agent_core::runtime_dir();
  if (!folder.ok()) return false;
  const std::string slot = process_environment().text("TAVRIN_SLOT").value_or("0");
  const auto path = *folder / ("startup-" + agent_core::encode_file_name(slot) + ".lock");
  auto lock = agent_core::FileLock::acquire(path, timings.wait, timings.poll);
  if (!lock.ok() || !lock->has_value()) return false;

  GateState& state = gate();
  std::uint64_t generation;
  {
    std::lock_guard guard(state.mutex);
    // The field is about to be overwritten; an older descriptor left open would keep its lock with
    // nobody able to release it.
    if (state.fd >= 0) agent_core::FileLock::unlock_and_close(state.fd);
    state.fd = std::move(**lock).into_descriptor();
    generation = ++state.generation;
    state.ceiling = timings.ceiling;
  }
  std::thread(watch_ceiling, generation, timings.ceiling).detach();
  return true;
}

bool acquire_startup_gate() { return testing::acquire_startup_gate(testing::GateTimings{}); }

bool release_startup_gate() { return release_held(std::nullopt); }

bool gate_release_at_layout() { return process_environment().is("TAVRIN_GATE_RELEASE", "layout"); }

// Blocks the calling thread for the ceiling. It guards the acquisition current at the call, so it
// has to be called after acquiring: before that, it would watch generation 0, which never holds a
// gate.
void gate_ceiling_watchdog() {
  GateState& state = gate();
  std::uint64_t generation;
  std::chrono::milliseconds ceiling;
  {
    std::lock_guard guard(state.mutex);
    generation = state.generation;
    ceiling = state.ceiling;
  }
  watch_ceiling(generation, ceiling);
}

}  // namespace tavrin_app
