// The running program's own file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin_agent {

// The path of the running executable, read from `link` (/proc/self/exe).
// After an upgrade replaced or removed the file the kernel appends
// " (deleted)"; that suffix is dropped, so the answer names where the
// program's file is (or was). None when the link cannot be read.
std::optional<std::string> executable_path(const char* link = "/proc/self/exe");

// Whether `path` is a regular file this user may execute.
bool is_executable_file(const std::string& path);

// The path as the start line shows it: Some("…") with backslashes, double
// quotes and control characters escaped and bytes that are not UTF-8 as
// \xNN, or None.
std::string debug_form(const std::optional<std::string>& path);

}  // namespace tavrin_agent
