#pragma once

#include <cstdint>
#include <string>

namespace agent_core {

// Whole seconds since 1970-01-01 00:00:00 UTC as "2024-02-29T13:05:09Z"
// (proleptic Gregorian calendar; negative seconds count back from 1970).
std::string utc_timestamp(std::int64_t seconds);

// The clock's whole seconds since 1970 (0 when it reads earlier).
std::int64_t unix_seconds_now();

}  // namespace agent_core
