// Today's download in the configuration's terms: its entry, its folder, its
// province, and the configuration rewritten to read it.
//
// A download entry is the common beginning of that download's file names:
// "..\..\wsc\20261213\ON_" names the folder "..\..\wsc\20261213\" and the
// files "ON_<station>_daily_hydrometric.csv". Entries keep the separators
// they were written with (backslashes, or slashes); they reach the file
// system only through native_path.
#pragma once

#include <string>
#include <string_view>

namespace quellix::wscfetch {

struct TodayEntry {
  std::string entry;     // today's entry: the given one with its date folder set to today
  std::string folder;    // today's folder, ending with its separator
  std::string prefix;    // the file prefix ("ON_")
  std::string province;  // the prefix without its '_' ("ON")
  std::string date;      // the given entry's own date (8 digits)
};

// Today's entry from a download entry that ends with a dated folder and a file
// prefix: "<anything><sep>YYYYMMDD<sep>PROV_", <sep> a backslash or a slash,
// PROV two letters (a province's code): the date then stands where the run's
// date rule reads it, so today's folder is the one the run reads. Trailing
// blanks are ignored. False, with `error` saying
// what was expected, for any other entry. REQUIRES: cday holds 8 digits.
bool today_entry(std::string_view entry, std::string_view cday, TodayEntry& out,
                 std::string& error);

// The configuration's bytes with `entry` as a line of its own placed after its
// last line that holds anything but blanks (so after the last entry, before
// any trailing blank lines). The new line ends as the file's lines do: CRLF
// when its first line ends with CRLF, else LF; a last line without its line
// end gets one (the LF alone after a CR, in a CRLF file). Every other byte
// stays as it was.
std::string with_entry_added(std::string_view config, std::string_view entry);

// True when the configuration's last line that holds anything but blanks is
// `entry` (trailing blanks and CR aside): the line with_entry_added adds.
bool ends_with_entry(std::string_view config, std::string_view entry);

}  // namespace quellix::wscfetch
