// Per-process state of the window's document that outlives page reloads:
// the current file, whether the user closed the document, the last Word
// import's report, and the one-shot hand-out of the start-up edit script.
// Each value has its own lock or atomic, held only to read or replace it;
// no operation holds two.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace tavrin_app {

class StartState {
 public:
  // The document path the window shows or was given: none = not set, empty
  // text = a window asked to open blank.
  std::optional<std::string> current_file() const;
  bool has_current_file() const;

  // Stores `path` (empty text too), then clears the closed flag.
  void set_current_file(std::string path);
  // Forgets the current file, then sets the closed flag.
  void close_document();
  // The user closed the document in this window.
  bool window_closed() const;

  // The one-line report of the last Word import; reading takes it out.
  void set_import_report(std::string report);
  std::optional<std::string> take_import_report();

  // True for the first caller in the life of this state only.
  bool take_edit_script_turn();

 private:
  mutable std::mutex current_file_mutex_;
  std::optional<std::string> current_file_;
  std::atomic<bool> window_closed_{false};
  std::mutex import_report_mutex_;
  std::optional<std::string> import_report_;
  std::atomic<bool> edit_script_taken_{false};
};

// The process's one StartState.
StartState& process_start_state();

}  // namespace tavrin_app
