#include "Utilities/date_rule.hpp"

namespace quellix {

std::string_view entry_date(std::string_view entry) noexcept {
  if (entry.size() < 12) return {};
  return entry.substr(entry.size() - 12, 8);
}

std::string entry_on_day(std::string_view entry, std::string_view day) {
  std::string out(entry);
  out.replace(out.size() - 12, 8, day.substr(0, 8));
  return out;
}

bool date_rule_moves(std::string_view entry, std::string_view today_yyyymmdd,
                     int year_run) noexcept {
  const std::string_view date = entry_date(entry);
  if (date.empty() || today_yyyymmdd.size() < 8) return false;
  int year_now = 0;
  for (const char c : today_yyyymmdd.substr(0, 4)) {
    if (c < '0' || c > '9') return false;
    year_now = year_now * 10 + (c - '0');
  }
  // The products of a year that has ended hold its last hours from the
  // entries as written; today's folder may no longer reach back to them.
  if (year_now > year_run) return false;
  const bool other_day = date.substr(6, 2) != today_yyyymmdd.substr(6, 2);
  const bool same_month = date.substr(4, 2) == today_yyyymmdd.substr(4, 2);
  const bool same_year = date.substr(0, 4) == today_yyyymmdd.substr(0, 4);
  return other_day && same_month && same_year;
}

}  // namespace quellix
