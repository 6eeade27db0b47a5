#include "Utilities/config_warnings.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "Utilities/csv_intake.hpp"
#include "Utilities/csv_line.hpp"
#include "Utilities/date_rule.hpp"
#include "Utilities/level_products.hpp"
#include "common/files.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// "line 5", "lines 5 and 7", "lines 5, 6 and 7".
std::string line_list(const std::vector<int>& numbers) {
  std::string out = numbers.size() == 1 ? "line " : "lines ";
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    if (k > 0) out += k + 1 == numbers.size() ? " and " : ", ";
    out += std::to_string(numbers[k]);
  }
  return out;
}

bool eight_digits(std::string_view date) {
  return date.size() == 8 && date.find_first_not_of("0123456789") == std::string_view::npos;
}

int entry_line(const RunState& state, std::size_t j) {
  return j < state.entry_lines.size() ? state.entry_lines[j] : 0;
}

// Lines after the output-file line that the run passes over: not an entry
// and not like one (those have their own warning).
void warn_other_lines(const RunState& state, std::vector<std::string>& out) {
  for (const auto& [line, text] : state.other_lines) {
    out.push_back(state.config_name + ", line " + std::to_string(line) + ": \"" +
                  text.substr(0, 60) +
                  "\" is passed over: the download entries are the lines that begin with "
                  "..\\..\\");
  }
}

void warn_cut_entries(const RunState& state, std::vector<std::string>& out) {
  for (const auto& [line, text] : state.cut_entries) {
    const std::string read = text.substr(0, text.find_first_of(" \t,"));
    out.push_back(state.config_name + ", line " + std::to_string(line) +
                  ": the entry was cut at a blank: \"" + read +
                  "\" is read and the rest of the line passed over; a folder name that holds a "
                  "blank must be quoted: \"" +
                  text + "\"");
  }
}

void warn_slashed_entries(const RunState& state, std::vector<std::string>& out) {
  for (const auto& [line, text] : state.slashed_entries) {
    std::string fixed = text;
    std::replace(fixed.begin(), fixed.end(), '/', '\\');
    out.push_back(state.config_name + ", line " + std::to_string(line) +
                  ": the entry was cut at a slash: \"" + text.substr(0, text.find('/')) +
                  "\" is read and its download is lost; a slash ends the items of a "
                  "configuration line, so write the folders with backslashes: " +
                  fixed);
  }
}

// Entries not oldest first, and entries that read one download twice: the
// date rule moves only the last entry, so written newest first the oldest
// download is moved to today's folder and not read at all.
void warn_entry_order(const RunState& state, std::vector<std::string>& out) {
  const std::vector<std::string>& written = state.entries_written;
  const std::string moved = state.last_entry_redated && !written.empty()
                                ? "; the date rule moved the last entry, " +
                                      line_list({entry_line(state, written.size() - 1)}) +
                                      ", from " + std::string(entry_date(written.back())) +
                                      " to today's folder, " +
                                      std::string(entry_date(state.entries.back()))
                                : std::string();
  std::set<int> unordered;
  std::vector<std::string> dates;
  for (std::size_t j = 0; j + 1 < written.size(); ++j) {
    const std::string_view a = entry_date(written[j]);
    const std::string_view b = entry_date(written[j + 1]);
    if (eight_digits(a) && eight_digits(b) && a > b) {
      unordered.insert(entry_line(state, j));
      unordered.insert(entry_line(state, j + 1));
    }
  }
  if (!unordered.empty()) {
    for (std::size_t j = 0; j < written.size(); ++j) {
      if (unordered.count(entry_line(state, j)) != 0) dates.emplace_back(entry_date(written[j]));
    }
    std::string list;
    for (const std::string& d : dates) list += (list.empty() ? "" : ", ") + d;
    out.push_back(state.config_name + ", " +
                  line_list(std::vector<int>(unordered.begin(), unordered.end())) +
                  ": the download entries are not in date order (" + list +
                  "); write them oldest first" + moved);
  }
  // One download read twice, after the date rule.
  std::map<std::string, std::vector<std::size_t>> readers;
  for (std::size_t j = 0; j < state.entries.size(); ++j) {
    if (!state.entries[j].empty()) readers[state.entries[j]].push_back(j);
  }
  for (const auto& [entry, js] : readers) {
    if (js.size() < 2) continue;
    std::vector<int> numbers;
    for (const std::size_t j : js) numbers.push_back(entry_line(state, j));
    const bool by_rule = state.last_entry_redated && js.back() + 1 == state.entries.size();
    out.push_back(state.config_name + ", " + line_list(numbers) + " read the same download, " +
                  entry +
                  (by_rule ? " (" + line_list({numbers.back()}) + " by the date rule, written " +
                                 written.back() + ")"
                           : std::string()) +
                  ", so its files are read twice");
  }
}

// A header line read where the projection calls for another one, found by
// its label: the value read is then that of another line (":Zone 17" read as
// the time step gives 17-hour rows).
void warn_header_labels(const RunState& state, std::vector<std::string>& out) {
  static const std::pair<const char*, const char*> kLabels[] = {
      {":Projection", "the projection"}, {":Ellipsoid", "the ellipsoid"},    {":Zone", "the zone"},
      {":deltaT", "the time step"},      {":outputFile", "the output file"},
  };
  const auto role = [](std::string_view label) -> const char* {
    for (const auto& [l, r] : kLabels) {
      if (lower(l) == lower(label)) return r;
    }
    return nullptr;
  };
  for (const RunState::HeaderLineRead& h : state.header_lines_read) {
    const char* named = role(h.label);
    const char* read_here = role(h.expected);
    if (named == nullptr || read_here == nullptr || named == read_here) continue;
    out.push_back(state.config_name + ", line " + std::to_string(h.line) + ": " + read_here +
                  " is read from a line labelled \"" + h.label + "\", " + named +
                  "'s label (read: \"" + h.value +
                  "\"); the header lines are out of order or one is missing or too many");
  }
}

void warn_zone(const RunState& state, std::vector<std::string>& out) {
  for (const RunState::HeaderLineRead& h : state.header_lines_read) {
    if (h.expected != ":Zone" || h.value.empty() || h.value == "17") continue;
    out.push_back(state.config_name + ", line " + std::to_string(h.line) + ": zone " + h.value +
                  " is read, but the products say :Zone 17, the toolset's zone for its UTM "
                  "products");
  }
}

// Coordinates given as latitude, longitude: the provider's stations lie west
// of Greenwich and north of 41 degrees.
void warn_swapped_stations(const RunState& state, std::vector<std::string>& out) {
  const std::string_view proj = std::string_view(state.projection).substr(0, 7);
  if (proj != "LATLONG" && proj != "LatLong" && proj != "latlong") return;
  const auto within = [](float v, float lo, float hi) { return v >= lo && v <= hi; };
  for (int i = 1; i <= state.station_count; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    if (k >= state.xsta.size() || k >= state.ysta.size()) break;
    const float x = state.xsta[k];
    const float y = state.ysta[k];
    if (!within(x, 41, 84) || !within(y, -141, -52)) continue;
    std::ostringstream text;
    text << "station " << station_id(state, i) << ": x " << x << ", y " << y
         << " in level_station_list.xyz: swapped x and y? (the provider's stations lie at x "
            "-141 to -52 and y 41 to 84; the products give the coordinates as written)";
    out.push_back(text.str());
  }
}

// A station listed twice gets two columns of the same readings, which a
// model would take for two gauges.
void warn_twice_listed(const RunState& state, std::vector<std::string>& out) {
  std::map<std::string, std::vector<int>> lines;  // number in capitals -> list lines
  std::vector<std::string> order;
  for (int i = 1; i <= state.station_count; ++i) {
    const std::string id = station_id(state, i);
    if (id.empty()) continue;
    std::string key = id;
    for (char& c : key) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    const auto k = static_cast<std::size_t>(i - 1);
    auto& at = lines[key];
    if (at.empty()) order.push_back(key);
    at.push_back(
        k < state.station_lines.size() && state.station_lines[k] > 0 ? state.station_lines[k] : i);
  }
  for (const std::string& key : order) {
    const std::vector<int>& at = lines[key];
    if (at.size() < 2) continue;
    out.push_back("station " + key + " is listed " + std::to_string(at.size()) +
                  " times in level_station_list.xyz, " + line_list(at) +
                  ": the products get a column for each, with the same readings (remove all but "
                  "one)");
  }
}

// A station number longer than 7 characters is read as its first 7, which
// name another station: its column would hold that station's readings.
void warn_long_numbers(const RunState& state, std::vector<std::string>& out) {
  for (const auto& [i, written] : state.long_station_numbers) {
    const auto k = static_cast<std::size_t>(i - 1);
    const int line =
        k < state.station_lines.size() && state.station_lines[k] > 0 ? state.station_lines[k] : i;
    const std::string read = station_id(state, i);
    out.push_back("level_station_list.xyz, line " + std::to_string(line) + ": station number " +
                  written + " is longer than 7 characters: it is read as " + read +
                  ", whose files fill its column; write the provider's 7-character number");
  }
}

// The configuration of a year that has ended, still in daily use while the
// new year's is not there: its products end on 31 December and the new
// year's readings go to no product until the new year is started.
void warn_past_year(const RunState& state, std::vector<std::string>& out) {
  if (!new_year_forgotten(state)) return;
  const std::string next = next_year_config(state);
  out.push_back("today (" + std::to_string(state.year_now) + "-" + two_digits(state.month_now) +
                "-" + two_digits(state.day_now) + ") is past the run's year " +
                std::to_string(state.year_run) + ": its products end on 31 December " +
                std::to_string(state.year_run) + " and the readings of " +
                std::to_string(state.year_now) + " in its last entry, " +
                line_list({entry_line(state, state.entries_written.size() - 1)}) +
                ", are in no product; start " + std::to_string(state.year_run + 1) +
                " with wscfetch --new-year " + state.config_name + " (it writes " + next +
                "), or by hand (the README's \"The new year\")");
}

}  // namespace

std::string next_year_config(const RunState& state) {
  return std::to_string(state.year_run + 1) +
         (state.config_name.size() > 4 ? state.config_name.substr(4) : std::string());
}

bool new_year_forgotten(const RunState& state) {
  if (state.year_now <= state.year_run || state.entries_written.empty()) return false;
  const std::string_view date = entry_date(trim_right(state.entries_written.back()));
  if (!eight_digits(date) || date.substr(0, 4) != std::to_string(state.year_now)) return false;
  return !file_exists(next_year_config(state));
}

std::vector<std::string> config_warnings(const RunState& state) {
  std::vector<std::string> out;
  warn_other_lines(state, out);
  warn_cut_entries(state, out);
  warn_slashed_entries(state, out);
  warn_entry_order(state, out);
  warn_header_labels(state, out);
  warn_zone(state, out);
  warn_swapped_stations(state, out);
  warn_long_numbers(state, out);
  warn_past_year(state, out);
  warn_twice_listed(state, out);
  return out;
}

namespace {

// The first and the newest reading with a level of a station file, as
// "YYYY-MM-DD hh:mm" in the provider's time (the order of the file's lines;
// the provider writes them oldest first). Both empty when the file holds none
// or cannot be read.
struct ReadingSpan {
  std::string first, last;
  long long last_key = -1;  // the newest reading's date and time as one number
};

ReadingSpan reading_span(const std::string& name) {
  ReadingSpan span;
  std::string bytes;
  if (!read_file(name, bytes)) return span;
  std::string scratch;
  std::size_t at = bytes.find('\n');  // the heading
  while (at != std::string::npos && at < bytes.size()) {
    const std::size_t start = at + 1;
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    std::string_view line(bytes.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    CsvReading r;
    if (read_csv_line(line, scratch, r) == LineFault::none && level_of(r) != kNoData) {
      const long long key =
          (((static_cast<long long>(r.year) * 100 + r.month) * 100 + r.day) * 100 + r.hour) * 100 +
          r.minute;
      const std::string text = std::to_string(r.year) + "-" + two_digits(r.month) + "-" +
                               two_digits(r.day) + " " + two_digits(r.hour) + ":" +
                               two_digits(r.minute);
      if (span.first.empty()) span.first = text;
      if (key > span.last_key) span.last_key = key, span.last = text;
    }
    at = end < bytes.size() ? end : std::string::npos;
  }
  return span;
}

}  // namespace

namespace {

// What the run loses of station i's file in the moved entry's own folder
// `own`: nothing, the file alone (it holds no reading), or hours, named in
// `lost`. `before` is the entry before the moved one, when there is one.
enum class Loss { none, file, hours };
Loss moved_entry_loss(const RunState& state, const std::string& own, const std::string* before,
                      int i, std::string& lost) {
  const std::string own_name = station_file_name(state, own, i);
  if (input_status(own_name) != 0) return Loss::none;
  const std::string today_name = station_file_name(state, state.entries.back(), i);
  const bool in_today = input_status(today_name) == 0;
  const ReadingSpan mine = reading_span(own_name);
  const ReadingSpan today = in_today ? reading_span(today_name) : ReadingSpan{};
  if (in_today && (mine.last.empty() || today.last_key >= mine.last_key)) return Loss::none;
  if (mine.last.empty()) return Loss::file;  // nothing lost but the file
  ReadingSpan read = today;
  if (before != nullptr && !before->empty()) {
    const ReadingSpan earlier = reading_span(station_file_name(state, *before, i));
    if (earlier.last_key > read.last_key) read = earlier;
  }
  if (read.last_key >= mine.last_key) return Loss::none;  // every hour given by another file
  const std::string cause = !in_today            ? std::string("no file today")
                            : today.last.empty() ? std::string("today's file holds no reading")
                                                 : "today's file ends at " + today.last;
  lost = station_id(state, i) + " (" + cause + ": its readings " +
         (read.last.empty() ? "from " + mine.first + " to " : "after " + read.last + ", up to ") +
         mine.last + ")";
  return Loss::hours;
}

}  // namespace

std::vector<std::string> moved_entry_warnings(const RunState& state) {
  if (!state.last_entry_redated || state.entries_written.empty()) return {};
  const std::string& own = state.entries_written.back();
  // Read all the same when another entry names it.
  if (std::find(state.entries.begin(), state.entries.end(), own) != state.entries.end()) return {};
  const std::string folder = folder_of(own);
  if (!folder_exists(folder)) return {};
  // A station whose file in today's folder holds the readings of its file in
  // the entry's own folder loses nothing: the provider's file of today holds
  // the days before it. One missing today, holding no reading (a heading-only
  // download) or ending before the own folder's file loses those hours.
  // The newest reading the run reads otherwise: today's file and the entry
  // before the moved one (entries are oldest first, each download's files
  // holding the days before it).
  const std::string* before =
      state.entries.size() >= 2 ? &state.entries[state.entries.size() - 2] : nullptr;
  int files = 0;
  std::vector<std::string> lost;
  for (int i = 1; i <= state.station_count; ++i) {
    std::string hours;
    const Loss loss = moved_entry_loss(state, own, before, i, hours);
    if (loss == Loss::none) continue;
    ++files;
    if (loss == Loss::hours) lost.push_back(std::move(hours));
  }
  if (files == 0) return {};
  constexpr std::size_t kNamed = 5;
  std::string named;
  for (std::size_t k = 0; k < lost.size() && k < kNamed; ++k) {
    named += (k == 0 ? "" : ", ") + lost[k];
  }
  if (lost.size() > kNamed) named += " and " + std::to_string(lost.size() - kNamed) + " more";
  return {
      folder + ": " + std::to_string(files) +
      " station file(s) that the run does not read: the date rule moved the "
      "configuration's last entry (" +
      line_list({entry_line(state, state.entries_written.size() - 1)}) + ") to today's folder " +
      folder_of(state.entries.back()) +
      (named.empty() ? std::string() : "; the hours not read, in the provider's time: " + named) +
      "; add today's entry as a new last line (wscfetch --add-entry does it) so that both "
      "are read"};
}

}  // namespace quellix
