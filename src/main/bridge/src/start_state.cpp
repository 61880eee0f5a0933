/*
 * Holds what the process knows about its open document, plus two things handed out once: the
 * import report and the edit script's turn. Texts are guarded by mutexes, flags are atomics.
 */
#include "bridge/start_state.h"

namespace tavrin_app {

std::optional<std::string> StartState::current_file() const {
  std::lock_guard lock(current_file_mutex_);
  return current_file_;
}

bool StartState::has_current_file() const {
  std::lock_guard lock(current_file_mutex_);
  return current_file_.has_value();
}

void StartState::set_current_file(std::string path) {
  {
    std::lock_guard lock(current_file_mutex_);
    current_file_ = std::move(path);
  }
  // Cleared after the path is stored, outside the lock: a reader in between can see the new path
  // while window_closed() still answers true.
  window_closed_.store(false);
}

void StartState::close_document() {
  {
    std::lock_guard lock(current_file_mutex_);
    current_file_.reset();
  }
  window_closed_.store(true);
}

bool StartState::window_closed() const { return window_closed_.load(); }

void StartState::set_import_report(std::string report) {
  std::lock_guard lock(import_report_mutex_);
  import_report_ = std::move(report);
}

std::optional<std::string> StartState::take_import_report() {
  std::lock_guard lock(import_report_mutex_);
  std::optional<std::string> report = std::move(import_report_);
  // Moving from an optional leaves it engaged, so without the reset a second call would return a
  // leftover string.
  import_report_.reset();
  return report;
}

// The exchange lets exactly one caller see true, even when several threads ask at once.
bool StartState::take_edit_script_turn() { return !edit_script_taken_.exchange(true); }

StartState& process_start_state() {
  static StartState state;
  return state;
}

}  // namespace tavrin_app
