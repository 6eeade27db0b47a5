/*
 * Turns one reading of the system clock into local calendar fields with their offset from
 * Universal Time, and writes such fields as an eight-digit date or a readable line.
 */
#include "common/calendar.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "common/platform.hpp"

namespace quellix {

LocalTime system_local_time() {
  using namespace std::chrono;
  // Read once, so that the calendar fields, the milliseconds and the offset all describe the same
  // instant.
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  platform::local_time(t, tm);
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  lt.millisecond =
      static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  // The offset is what separates the local calendar time from the instant.
  const long long local =
      civil::days_from_civil(lt.year, lt.month, lt.day) * 1440 + lt.hour * 60 + lt.minute;
  const long long utc =
      static_cast<long long>(duration_cast<minutes>(now.time_since_epoch()).count());
  // Both counts are in minutes from 1970: 07:00 local on 1 January 1970 at 12:00 UTC gives 420 -
  // 720 = -300.
  lt.utc_offset_minutes = static_cast<int>(local - utc);
  return lt;
}

void date_time(const Clock& clock, std::string& today_yyyymmdd) {
  const LocalTime lt = clock();
  char buf[32];
  // The remainder holds the year to four digits, so the eight characters kept below are the whole
  // date.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", lt.year % 10000, lt.month, lt.day);
  today_yyyymmdd.assign(buf, 8);
}

std::string clock_text(const LocalTime& t) {
  char buf[64];
  // The sign is printed apart, since dividing -210 itself would give -3 and -30; its magnitude
  // gives "UTC-03:30".
  const int offset = t.utc_offset_minutes < 0 ? -t.utc_offset_minutes : t.utc_offset_minutes;
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d (UTC%c%02d:%02d)", t.year, t.month,
                t.day, t.hour, t.minute, t.second, t.utc_offset_minutes < 0 ? '-' : '+',
                offset / 60, offset % 60);
  return buf;
}

}  // namespace quellix
