// The time-stamped line writer of the editor's and the agent's logs.
//
// Every line is "[YYYY-MM-DD HH:MM:SS] " (UTC) + message + "\n", appended
// with one write so that lines of several processes never mix. A file that
// has grown beyond 512 KiB is deleted before the next line and starts anew.
// Logging never fails towards its caller: a line that cannot be written is
// lost.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace agent_core::log {

inline constexpr std::uintmax_t kMaxLogBytes = 524288;

// Appends one line to `path` (created 0600 when missing).
void append_line(const std::filesystem::path& path, std::string_view message);

// Appends one line to `file_name` in the data folder.
void write_named(std::string_view file_name, std::string_view message);

// Appends one line to the agent's log, "agent.log" in the data folder.
void write(std::string_view message);

}  // namespace agent_core::log
