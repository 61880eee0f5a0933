// The editor's diagnostic lines.
#pragma once

#include <string_view>

namespace tavrin_app {

// "[iz] " + message on standard error, and "pid=<pid> " + message as one
// line of "tavrin.log" in the data folder. Line breaks and backslashes of
// the message are written "\n", "\r" and "\\" in the file, so that one call
// is always one line there. Never fails; callable from any thread.
void log_line(std::string_view message);

// A trace line of the page: "[js] " + message on standard error when
// TAVRIN_TRACE is "1"; "[<pid>] " + message appended to the file that
// TAVRIN_TRACE_FILE names (untrimmed; nothing when its trimmed value is
// empty), created 0600. Failures are ignored.
void js_log(std::string_view message);

}  // namespace tavrin_app
