/*
 * Turns Unix seconds into UTC text and supplies the current second, using its own calendar
 * arithmetic. utc_timestamp splits a count into day and time of day, then converts the day to a
 * date. unix_seconds_now reads the system clock unless set_clock has stored another one in the
 * shared atomic pointer.
 */
#include "agent_core/time_text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace agent_core {
namespace {

constexpr std::int64_t kLastFourDigitSecond = 253402300799;  // 9999-12-31T23:59:59Z

std::atomic<testing::Clock> g_clock{nullptr};

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 to a date; eras of 146,097 days start on 0000-03-01,
// so that the leap day is the last day of its year of the era.
CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  // Division truncates toward zero, so a negative day is shifted first to land in the era before;
  // day_of_era then stays within 0 to 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t month_index = (5 * day_of_year + 2) / 153;
  const unsigned day = static_cast<unsigned>(day_of_year - (153 * month_index + 2) / 5 + 1);
  // Months count from March: day 0 gives day_of_year 306 and month_index 10, hence January, and
  // the year moves on to 1970.
  const unsigned month = static_cast<unsigned>(month_index < 10 ? month_index + 3 : month_index - 9);
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

}  // namespace

std::string utc_timestamp(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t of_day = seconds % 86400;
  // Before 1970 the remainder is negative: -1 becomes day -1 and second 86399,
  // 1969-12-31T23:59:59Z.
  if (of_day < 0) {
    of_day += 86400;
    days -= 1;
  }
  const CivilDate date = civil_from_days(days);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(date.year),
                date.month, date.day, static_cast<int>(of_day / 3600), static_cast<int>(of_day / 60 % 60),
                static_cast<int>(of_day % 60));
  return text;
}

std::int64_t unix_seconds_now() {
  std::int64_t seconds;
  if (const testing::Clock clock = g_clock.load(std::memory_order_acquire)) {
    seconds = clock();
  } else {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  }
  // Keeps the year at four digits and turns a clock set before 1970 into 0.
  return std::clamp<std::int64_t>(seconds, 0, kLastFourDigitSecond);
}

namespace testing {
void set_clock(Clock clock) { g_clock.store(clock, std::memory_order_release); }
}  // namespace testing

}  // namespace agent_core
