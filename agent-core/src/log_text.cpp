/*
 * Offers the internal escaping and shortening helper to log callers.
 */
#include "agent_core/log_text.h"

#include "json_text.h"

namespace agent_core::log {

std::string excerpt(std::string_view text, std::size_t max_chars) { return detail::excerpt(text, max_chars); }

}  // namespace agent_core::log
