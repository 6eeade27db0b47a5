// The date rule of the download entries, in one place for the run and for
// wscfetch's today's entry.
//
// A download entry ends with its dated folder and the provider's file prefix:
// "..\..\wsc\20261201\ON_". Its date is read from its last 12 characters, the
// 8 before the last four, so an entry keeps that form. During the month of a
// download, the last entry is moved to today's folder so that one entry
// serves every daily run of a month; an entry of another month or year is
// never moved, so that reprocessing a past year reads its own downloads.
// Nor is any entry of a configuration whose year has ended: its last entry
// (often 1 January's, whose files hold the last hours of 31 December) is read
// as written, so that running a finished year again never reads a later
// download that no longer holds its last days.
#pragma once

#include <string>
#include <string_view>

namespace quellix {

// The 8 characters of the entry's date ("" when the entry is shorter than 12
// characters). Not checked to be digits.
std::string_view entry_date(std::string_view entry) noexcept;

// The entry with its date set to `day`. REQUIRES: entry.size() >= 12,
// day.size() >= 8 (its first 8 characters are used).
std::string entry_on_day(std::string_view entry, std::string_view day);

// True when the date rule moves `entry`, the last entry of a configuration of
// the year `year_run`, to today (`today_yyyymmdd`, 8 digits): its date is of today's
// year and month, and another day, and today is not past the run's year.
bool date_rule_moves(std::string_view entry, std::string_view today_yyyymmdd,
                     int year_run) noexcept;

}  // namespace quellix
