// Text that did not come from this program (a server's answer, a path, an
// error message), made safe for one log line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace agent_core::log {

// At most `max_chars` characters of `text`: line breaks, tabs, other
// control characters and backslashes escaped ("\n", "\\", "\x07"), bytes
// that are not UTF-8 as "\xNN"; "…" marks a cut.
std::string excerpt(std::string_view text, std::size_t max_chars = 64);

}  // namespace agent_core::log
