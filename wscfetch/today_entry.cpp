#include "wscfetch/today_entry.hpp"

#include <algorithm>

#include "Utilities/date_rule.hpp"
#include "common/text.hpp"
#include "wscfetch/fetch_rules.hpp"

namespace quellix::wscfetch {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool today_entry(std::string_view entry, std::string_view cday, TodayEntry& out,
                 std::string& error) {
  entry = trim_right(entry);
  error = "the last download entry \"" + std::string(entry) +
          "\" does not end with a dated folder and a province's file prefix (for example "
          "..\\..\\wsc\\" +
          std::string(cday) + "\\ON_)";
  // The date where the run's date rule reads it: a two-letter province's prefix
  // after the dated folder, so that wscfetch fills the folder the run reads.
  const std::string_view date = entry_date(entry);
  if (date.empty() || entry.size() < 13) return false;
  const std::size_t last = entry.size() - 4;
  const std::string_view prefix = entry.substr(last + 1);
  if (!is_separator(entry[last]) || !is_separator(entry[last - 9])) return false;
  if (prefix.back() != '_' || !valid_province(prefix.substr(0, prefix.size() - 1))) return false;
  if (!std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  out.date = std::string(date);
  out.prefix = std::string(prefix);
  out.province = std::string(prefix.substr(0, prefix.size() - 1));
  out.entry = entry_on_day(entry, cday);
  out.folder = out.entry.substr(0, last + 1);
  error.clear();
  return true;
}

std::string with_entry_added(std::string_view config, std::string_view entry) {
  const std::size_t first_lf = config.find('\n');
  const std::string_view line_end =
      first_lf != std::string_view::npos && first_lf > 0 && config[first_lf - 1] == '\r' ? "\r\n"
                                                                                         : "\n";
  // Where the last line holding anything ends (its line end included).
  std::size_t keep = 0;
  std::size_t pos = 0;
  while (pos < config.size()) {
    std::size_t end = config.find('\n', pos);
    const std::size_t next = end == std::string_view::npos ? config.size() : end + 1;
    const std::string_view line = config.substr(pos, next - pos);
    if (line.find_first_not_of(" \t\r\n") != std::string_view::npos) keep = next;
    pos = next;
  }
  std::string out(config.substr(0, keep));
  if (!out.empty() && out.back() != '\n') {
    // A last line cut between the CR and the LF of its CRLF gets the LF only.
    out.append(out.back() == '\r' && line_end == "\r\n" ? "\n" : line_end);
  }
  out.append(entry).append(line_end);
  out.append(config.substr(keep));
  return out;
}

bool ends_with_entry(std::string_view config, std::string_view entry) {
  std::string_view last;
  std::size_t pos = 0;
  while (pos < config.size()) {
    const std::size_t end = config.find('\n', pos);
    const std::size_t next = end == std::string_view::npos ? config.size() : end + 1;
    const std::string_view line = config.substr(pos, next - pos);
    if (line.find_first_not_of(" \t\r\n") != std::string_view::npos) last = line;
    pos = next;
  }
  while (!last.empty() && (last.back() == '\n' || last.back() == '\r' || last.back() == ' ' ||
                           last.back() == '\t')) {
    last.remove_suffix(1);
  }
  return !last.empty() && last == entry;
}

}  // namespace quellix::wscfetch
