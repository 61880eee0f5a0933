// What the process was started with, read once: the environment, the
// argument list and the starting folder (before main moves to the program's
// folder), and the file-creation mask. Later changes to the real process
// environment are not seen: the editor never changes its own environment
// (setenv and unsetenv race with every thread that reads it); a variable
// meant to be read once is consumed from the snapshot instead.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrin_app {

// A set of environment variables read with the four tests of the editor's
// configuration. Values are bytes as the system holds them.
class Environment {
 public:
  // Entries "NAME=value"; the first entry of a name counts, as for getenv.
  explicit Environment(std::vector<std::string> entries);

  // The variable exists, whatever its value.
  bool present(std::string_view name) const;
  // The value, when the variable exists and is valid UTF-8 (empty included).
  std::optional<std::string> text(std::string_view name) const;
  // Set, and exactly `expected` (no trimming, case-sensitive).
  bool is(std::string_view name, std::string_view expected) const;
  // Set, with Unicode white space removed at both ends.
  std::optional<std::string> trimmed(std::string_view name) const;

  // Reads the variable as `text` and removes it from the snapshot, so that
  // every later read (and every child's environment) finds it absent.
  std::optional<std::string> take(std::string_view name);

  // The entries as they stand now, for a child's environment.
  std::vector<std::string> entries() const;

 private:
  const std::string* find(std::string_view name) const;
  std::optional<std::string> text_locked(std::string_view name) const;

  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// The process's environment as it was at start.
Environment& process_environment();

// The argument list, the program path first, as the process received it.
const std::vector<std::string>& process_arguments();

// The current folder at start.
const std::filesystem::path& starting_folder();

// The file-creation mask at start.
mode_t process_umask();

// Reads all of the above now. Main calls it first thing, before it changes
// the current folder; every accessor also reads it on first use.
void capture_process_start();

// The path of the running executable (a " (deleted)" mark of a replaced
// file removed), or an error text.
base::Result<std::filesystem::path> executable_path();

// A path from text. Refuses text with a NUL character, which the system
// would silently cut off, so that "a.udf\0.txt" never names "a.udf":
// "yol NUL karakteri içeriyor".
base::Result<std::filesystem::path> path_from_text(std::string_view text);

inline constexpr std::string_view kNulInPath = "yol NUL karakteri içeriyor";

}  // namespace tavrin_app
