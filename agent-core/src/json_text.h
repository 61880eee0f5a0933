// Text helpers for what the library writes: JSON strings, and text that
// came from a server and goes into a log line or an error text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace agent_core::detail {

// Appends `text` as a quoted JSON string: '"' and '\' escaped, \b \f \n \r
// \t, other control characters as \u00xx; everything else as it stands.
// False (and `out` unchanged) when `text` is not valid UTF-8.
bool append_json_string(std::string& out, std::string_view text);

// At most `max_chars` characters of untrusted text, safe for one log line:
// line breaks, tabs, other control characters and backslashes escaped
// ("\n", "\\", "\x07"), bytes that are not UTF-8 as "\xNN"; "…" marks a cut.
std::string excerpt(std::string_view text, std::size_t max_chars = 64);

}  // namespace agent_core::detail
