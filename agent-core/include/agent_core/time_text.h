#pragma once

#include <cstdint>
#include <string>

namespace agent_core {

// Whole seconds since 1970-01-01 00:00:00 UTC as "2024-02-29T13:05:09Z"
// (proleptic Gregorian calendar; negative seconds count back from 1970).
std::string utc_timestamp(std::int64_t seconds);

// The clock's whole seconds since 1970: 0 when it reads earlier, and at
// most 9999-12-31 23:59:59, the last second a four-digit year can show.
std::int64_t unix_seconds_now();

namespace testing {

// Replaces the system clock (seconds since 1970, possibly negative) for
// every reading of this process; null restores it.
using Clock = std::int64_t (*)();
void set_clock(Clock clock);

}  // namespace testing
}  // namespace agent_core
