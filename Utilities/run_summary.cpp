#include "Utilities/run_summary.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "Utilities/config_warnings.hpp"
#include "Utilities/csv_line.hpp"
#include "Utilities/date_rule.hpp"
#include "Utilities/level_products.hpp"
#include "Utilities/level_thresholds.hpp"
#include "Utilities/product_checks.hpp"
#include "common/calendar.hpp"
#include "common/file_type.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

constexpr const char* kSuffix = "_daily_hydrometric.csv";

// A reading is dated after the run's clock when it lies more than this many
// minutes after it: a gauge's clock may run a little fast.
constexpr long long kAheadAllowed = 60;
// A station's latest reading is old when it lies more than this many minutes
// before the run's clock or the run's newest reading.
constexpr long long kNotReporting = 24 * 60;

void append(std::vector<std::string>& out, std::vector<std::string> more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Reads `n` digits at `at`; false when they are not all there.
bool digits(std::string_view text, std::size_t at, std::size_t n, int& value) {
  if (at + n > text.size()) return false;
  value = 0;
  for (std::size_t k = at; k < at + n; ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
    value = value * 10 + (text[k] - '0');
  }
  return true;
}

// Hours from 00:00 on 1 January of `year_run` to `year`-`month`-`day` `hour`:00,
// counted as the series counts its rows.
int hour_in_run_year(int year_run, int year, int month, int day, int hour) {
  if (year == year_run) return (julian_day(year, month, day) - 1) * 24 + hour;
  const long long days =
      civil::days_from_civil(year, month, day) - civil::days_from_civil(year_run, 1, 1);
  return static_cast<int>(std::clamp(days * 24 + hour, -(1LL << 30), 1LL << 30));
}

// The clock hour of a provider's line ("02AB006,2026-12-09T10:05:00-05:00,..."),
// read from its second item only, whatever the rest holds: a line passed over
// for its level still tells which hour it would have filled. False when the
// item is not a date and hour.
bool hour_of_line(std::string_view line, int year_run, int& hour) {
  const std::size_t comma = line.find(',');
  if (comma == std::string_view::npos) return false;
  std::size_t at = line.find_first_not_of(" \t\"", comma + 1);
  if (at == std::string_view::npos) return false;
  int y = 0, m = 0, d = 0, h = 0;
  if (!digits(line, at, 4, y) || !digits(line, at + 5, 2, m) || !digits(line, at + 8, 2, d) ||
      !digits(line, at + 11, 2, h) || m < 1 || m > 12 || d < 1 ||
      d > days_in_month_every_fourth(y, m) || h > 23) {
    return false;
  }
  hour = hour_in_run_year(year_run, y, m, d, h);
  return true;
}

// The first and the last data line of a file's bytes (after its heading).
std::pair<std::string_view, std::string_view> first_and_last_lines(std::string_view bytes) {
  const std::size_t nl = bytes.find('\n');
  if (nl == std::string_view::npos) return {};
  std::string_view rest = bytes.substr(nl + 1);
  const std::size_t end = rest.find_last_not_of(" \t\r\n");
  if (end == std::string_view::npos) return {};
  rest = rest.substr(0, end + 1);
  const std::size_t start = rest.find_first_not_of(" \t\r\n");
  rest.remove_prefix(start);
  std::string_view first = rest.substr(0, rest.find('\n'));
  const std::size_t last_nl = rest.rfind('\n');
  std::string_view last = last_nl == std::string_view::npos ? rest : rest.substr(last_nl + 1);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  return {first, last};
}

// The date digits of a download entry's folder (..\..\wsc\20261210\ON_):
// the day the download was made, as hours from 00:00 on 1 January of the run's
// year; false when its name holds no such date.
bool entry_day_hour(const std::string& entry, int year_run, int& hour) {
  const std::string folder = folder_of(entry);
  for (std::size_t k = 0; k + 8 <= folder.size(); ++k) {
    int y = 0, m = 0, d = 0;
    if ((k > 0 && folder[k - 1] >= '0' && folder[k - 1] <= '9') ||
        (k + 8 < folder.size() && folder[k + 8] >= '0' && folder[k + 8] <= '9')) {
      continue;
    }
    if (digits(folder, k, 4, y) && digits(folder, k + 4, 2, m) && digits(folder, k + 6, 2, d) &&
        y > 1900 && m >= 1 && m <= 12 && d >= 1 && d <= days_in_month_every_fourth(y, m)) {
      hour = hour_in_run_year(year_run, y, m, d, 0);
      return true;
    }
  }
  return false;
}

// A download of day D holds the provider's last 30 complete days and the
// day's own readings so far: the hours it may hold, by its folder's date.
constexpr int kDownloadDays = 31;
bool download_may_hold(const std::string& entry, int year_run, int first_hour, int last_hour) {
  int day = 0;
  if (!entry_day_hour(entry, year_run, day)) return true;  // no date: it may hold any
  return last_hour >= day - kDownloadDays * 24 && first_hour < day + 24;
}

// "41 rows, 2026-12-09 10:00 to 2026-12-11 02:00".
std::string rows_text(const RunState& state, long rows, int first_row, int last_row) {
  return std::to_string(rows) + (rows == 1 ? " row, " : " rows, ") +
         row_date_text(state, first_row) +
         (first_row == last_row ? std::string() : " to " + row_date_text(state, last_row));
}

}  // namespace

std::string RunSummary::Stamp::text() const {
  return std::to_string(year) + "-" + two_digits(month) + "-" + two_digits(day) + " " +
         two_digits(hour) + ":" + two_digits(minute);
}

RunSummary::RunSummary(const RunState& state, PassedOverListing listing)
    : state_(state),
      listing_(std::move(listing)),
      clock_utc_(utc_minutes(state.clock())),
      stations_(static_cast<std::size_t>(state.station_count)),
      files_in_download_(static_cast<std::size_t>(std::max(state.download_count, 0))),
      download_spans_(files_in_download_.size(),
                      {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
  // The product's last 7 days, as review_products will count them.
  const int step = std::max(state.step_hours, 1);
  const int rows = state.step_hours > 0 ? state.hours_to_write / state.step_hours : 0;
  const int window = std::min(rows, std::max(1, 168 / step));
  window_first_hour_ = provider_hour_of_row(state, rows - window + 1);
}

void RunSummary::line_passed_over(int /*download*/, int station, const std::string& name,
                                  long /*line_number*/, LineFault /*fault*/,
                                  std::string_view line) {
  int hour = 0;
  if (!hour_of_line(line, state_.year_run, hour) || hour < window_first_hour_) return;
  Station& s = stations_[static_cast<std::size_t>(station - 1)];
  // A file's lines come in time order: most repeats are the last hour kept.
  if (s.passed_hours.empty() || s.passed_hours.back() != hour) s.passed_hours.push_back(hour);
  s.passed_file = name;
}

void RunSummary::file_missing(int download, int station, const std::string& name) {
  const auto j = static_cast<std::size_t>(download - 1);
  if (j < state_.entries.size() && folder_exists(folder_of(state_.entries[j]))) {
    stations_[static_cast<std::size_t>(station - 1)].missing.emplace_back(download, name);
  }
}

void RunSummary::file_warning(int download, FileProblem kind, const std::string& name,
                              std::string text) {
  file_warnings_.push_back({download, kind, std::move(text), name});
}

void RunSummary::file_refused(int download, int station, const std::string& name, int error) {
  ++stations_[static_cast<std::size_t>(station - 1)].refused;
  stations_[static_cast<std::size_t>(station - 1)].unusable_in.push_back(download);
  file_warning(download, FileProblem::refused, name, input_problem(name, error));
}

void RunSummary::file_opened(int download, int station, const std::string& name,
                             std::string_view bytes) {
  Station& st = stations_[static_cast<std::size_t>(station - 1)];
  ++st.files;
  if (download == state_.download_count) st.latest_file = true;
  const auto j = static_cast<std::size_t>(download - 1);
  if (j < files_in_download_.size()) ++files_in_download_[j];
  // A file re-saved by an editor is read as the provider's text (the intake
  // does the same): said, and looked at as it is read.
  std::string text;
  const Recoded recoded = recode_station_file(bytes, text);
  if (recoded == Recoded::utf16) {
    file_warning(download, FileProblem::recoded, name,
                 name +
                     ": saved as UTF-16 (\"Unicode\"), not as the provider's one-byte text; "
                     "read all the same (download it again, or save it as UTF-8)");
  } else if (recoded == Recoded::cr_only) {
    file_warning(download, FileProblem::recoded, name,
                 name +
                     ": its lines end with CR alone (old Mac line ends), not as the "
                     "provider ends them; read all the same (a file passed through an old "
                     "editor or tool?)");
  }
  if (recoded != Recoded::none) bytes = text;
  const std::size_t nl = bytes.find('\n');
  std::string_view first = bytes.substr(0, nl);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  const std::string_view rest =
      nl == std::string_view::npos ? std::string_view{} : bytes.substr(nl + 1);
  // The hours the download spans, from the first and the last line of each of
  // its files: a file of it that holds none of those hours was given the
  // chance to.
  const auto [first_line, last_line] = first_and_last_lines(bytes);
  int first_hour = 0, last_hour = 0;
  if (j < download_spans_.size() && hour_of_line(first_line, state_.year_run, first_hour) &&
      hour_of_line(last_line, state_.year_run, last_hour)) {
    auto& span = download_spans_[j];
    span.first = std::min({span.first, first_hour, last_hour});
    span.second = std::max({span.second, first_hour, last_hour});
  }
  if (!bytes.empty() && is_provider_heading(first)) {
    if (st.read_in.empty() || st.read_in.back() != download) st.read_in.push_back(download);
  } else {
    st.unusable_in.push_back(download);
  }
  if (bytes.empty()) {
    file_warning(download, FileProblem::empty, name,
                 name + ": the file is empty (a failed or interrupted download?)");
  } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    file_warning(download, FileProblem::not_provider, name,
                 name +
                     ": saved as UTF-16 (\"Unicode\") with characters beyond one-byte text; "
                     "its lines are passed over (download it again, or save it as UTF-8)");
  } else if (!is_provider_heading(first)) {
    file_warning(
        download, FileProblem::not_provider, name,
        name +
            ": its first line is not the provider's heading (an HTML page or an error text saved "
            "by a failed download?); its lines are passed over");
  } else if (rest.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    file_warning(download, FileProblem::heading_only, name,
                 name + ": only its heading, no reading (the station sent no data?)");
    st.heading_only_in.push_back(download);
  }
}

void RunSummary::reading_placed(int station, int row, const CsvReading& reading) {
  Station& s = stations_[static_cast<std::size_t>(station - 1)];
  if (row > s.latest_row) {
    s.latest_row = row;
    s.latest = reading;
    s.latest.level = level_of(reading);  // its text goes with the line
    s.latest.pending = {};
    s.latest.station = {};
    s.latest.offset_minutes = offset_of(reading);
    s.latest.zone = nullptr;
  }
  const Stamp stamp{reading.year,
                    reading.month,
                    reading.day,
                    reading.hour,
                    reading.minute,
                    utc_minutes(reading.year, reading.month, reading.day, reading.hour,
                                reading.minute, offset_of(reading))};
  const int offset = offset_of(reading);
  auto seen = std::find_if(s.offsets.begin(), s.offsets.end(),
                           [offset](const auto& o) { return o.first == offset; });
  if (seen == s.offsets.end()) {
    s.offsets.emplace_back(offset, 1);
  } else {
    ++seen->second;
  }
  if (stamp.utc > clock_utc_ + kAheadAllowed) {
    ++s.ahead;
    if (stamp.utc > s.ahead_last.utc) s.ahead_last = stamp;
  } else if (stamp.utc > s.current.utc) {
    s.current = stamp;
  }
}

void RunSummary::file_read(int download, int station, const std::string& name,
                           const FileCounts& counts) {
  if (!counts.other_station.empty()) {
    file_warning(download, FileProblem::other_station, name,
                 name + " holds " + counts.other_station + "'s readings: a misnamed file?");
  }
  if (counts.cut) {
    file_warning(download, FileProblem::cut, name,
                 name +
                     ": the file ends mid-line: a cut download? Its last line, without line end "
                     "and short of the provider's ten columns, is passed over");
  }
  Station& s = stations_[static_cast<std::size_t>(station - 1)];
  if (!counts.other_station.empty() && counts.readings == 0) {
    ++s.foreign_files;
    if (download == state_.download_count) s.latest_foreign = counts.other_station;
  }
  if (counts.no_level > 0 && counts.newest_no_level_utc <= clock_utc_ + kAheadAllowed &&
      counts.newest_no_level_utc > s.no_level.utc) {
    const CsvReading& r = counts.newest_no_level;
    s.no_level = {r.year, r.month, r.day, r.hour, r.minute, counts.newest_no_level_utc};
  }
  if (download == state_.download_count) {
    s.latest_readings += counts.readings;
    latest_passed_over_ += counts.passed_over;
  }
  s.readings += counts.readings;
  s.in_year += counts.in_year;
  passed_over_ += counts.passed_over;
  files_passed_over_ += counts.passed_over > 0 ? 1 : 0;
}

bool RunSummary::no_reading_written() const { return dated_rows_hold_no_reading(state_); }

RunSummary::Judgement RunSummary::judge() const {
  Judgement told;
  std::vector<std::string>& out = told.warnings;
  const auto latest = static_cast<int>(state_.entries.size());

  // The latest download (today's, on a daily run) and the last 24 hours.
  append(out, run_warnings_);
  std::vector<std::string> earlier_folders;
  const bool some_folder = warn_missing_folders(out, earlier_folders);
  bool file_fault = false;
  for (const FileWarning& f : file_warnings_) {
    file_fault = file_fault || f.kind != FileProblem::heading_only;
    if (f.download == latest) out.push_back(f.text);
  }
  for (int i = 1; i <= state_.station_count; ++i) {
    const Station& st = stations_[static_cast<std::size_t>(i - 1)];
    if (st.files == 0 || st.missing.empty() || st.missing.back().first != latest) continue;
    out.push_back("station " + station_id(state_, i) +
                  ": no file in the latest download; looked for " + st.missing.back().second);
  }
  const std::vector<std::string> moved = moved_entry_warnings(state_);
  append(out, moved);
  const std::size_t before_silent = out.size();
  warn_not_reporting(out);
  const bool not_reporting = out.size() > before_silent;

  // Earlier downloads: each kind of problem once, with its newest example.
  append(out, earlier_folders);
  warn_earlier_files(out);

  // The configuration and the station list.
  for (const auto& [line, item] : state_.uncounted_entries) {
    out.push_back(state_.config_name + ", line " + std::to_string(line) + ": \"" + item +
                  "\" looks like a download entry but is not counted: entries begin with "
                  "..\\..\\ and use backslashes, also on Linux");
  }
  const std::vector<std::string> config = config_warnings(state_);
  append(out, config);
  // The levels file's problems go with the configuration's, and, as the
  // stations above a level, never into `clean`: a flood is news, not a fault
  // of the products.
  append(out, level_problem_warnings(state_));
  warn_other_prefixes(out);
  for (int i = 1; i <= state_.station_count; ++i) warn_station(i, some_folder, out);
  const std::size_t before_offsets = out.size();
  warn_offsets(out);
  const bool offsets = out.size() > before_offsets;

  // The products: what their rows hold, then how they were written.
  bool explained_hole = false;
  warn_product_rows(out, explained_hole);
  warn_passed_over(out);
  append(out, kept_product_warnings(state_));
  if (no_reading_written() && state_.dated_rows < 1) {
    out.push_back(no_rows_to_write(state_) + ": exit status 3");
  } else if (no_reading_written()) {
    out.push_back("the dated product's " + std::to_string(state_.dated_rows) +
                  " rows hold no reading of any station: exit status 3 (wrong year in the "
                  "configuration's name, download folders that do not exist, or a wrong file "
                  "prefix in the entries?)");
  }

  const std::vector<int> silent = silent_stations();
  // The new year not started: today's readings are in no product.
  const bool forgotten = new_year_forgotten(state_);
  // Clean is judged on what the products hold as much as on the inputs: a
  // station without a value in the product's last 24 hours, a hole that
  // readings not read explain, a value the product held and loses, or a line
  // of today's download passed over each needs a look.
  told.clean = silent.empty() && !not_reporting && !file_fault && moved.empty() && !offsets &&
               !forgotten && !in_progress_ && !no_reading_written() && !explained_hole &&
               state_.review.taken_away.empty() && latest_passed_over_ == 0 &&
               state_.long_station_numbers.empty();  // another station's column
  told.verdict = verdict_line(told.clean, silent);
  for (const AboveLevel& a : state_.above_levels) {
    told.levels.push_back(above_level_text(state_, a));
  }
  return told;
}

// The instant the last 24 hours end at: the run's clock when today lies in
// the run's year; else (a past year reprocessed, or the products of a year
// that has ended) the run's newest reading, as for the gauges not reporting.
long long RunSummary::verdict_reference() const {
  if (state_.year_now == state_.year_run) return clock_utc_;
  long long newest = std::numeric_limits<long long>::min();
  for (const Station& s : stations_) newest = std::max(newest, s.current.utc);
  return newest == std::numeric_limits<long long>::min() ? clock_utc_ : newest;
}

// Stations without a value in the product's last 24 hours, whatever the
// downloads held after the product's end; before the products are looked at
// (a summary of the intake alone), without a reading in the 24 hours before
// the reference.
std::vector<int> RunSummary::silent_stations() const {
  std::vector<int> out;
  if (year_ended()) {
    // A year that has ended is complete when every station has a value in
    // its last row: the hours after it are the next year's first rows.
    for (int i = 1; i <= state_.station_count; ++i) {
      if (state_.review.newest_row[static_cast<std::size_t>(i - 1)] < state_.review.rows) {
        out.push_back(i);
      }
    }
    return out;
  }
  if (state_.review.done) {
    // In the run's own year a gauge whose latest reading is more than 24
    // hours old is silent too, though the product's last rows still hold it.
    const bool by_clock = state_.year_now == state_.year_run;
    for (int i = 1; i <= state_.station_count; ++i) {
      const Stamp& c = stations_[static_cast<std::size_t>(i - 1)].current;
      if (!state_.review.reporting(i) ||
          (by_clock && (!c.set() || clock_utc_ - c.utc > kNotReporting))) {
        out.push_back(i);
      }
    }
    return out;
  }
  const long long reference = verdict_reference();
  for (int i = 1; i <= state_.station_count; ++i) {
    const Stamp& c = stations_[static_cast<std::size_t>(i - 1)].current;
    if (!c.set() || reference - c.utc > kNotReporting) out.push_back(i);
  }
  return out;
}

// Why a station has no reading in the last 24 hours, as far as the run can
// see it from the latest download.
std::string RunSummary::silent_cause(int station) const {
  const Station& s = stations_[static_cast<std::size_t>(station - 1)];
  if (year_ended()) {
    // The rows missing at the year's end, and why, as for a hole.
    const int newest = state_.review.newest_row[static_cast<std::size_t>(station - 1)];
    const int first = newest + 1;
    const int last = state_.review.rows;
    const EmptyCause cause = empty_cause(station, provider_hour_of_row(state_, first),
                                         provider_hour_of_row(state_, last), false);
    return (newest > 0 ? "no value in its last " : "no value in the product: ") +
           rows_text(state_, last - first + 1, first, last) + ": " + cause.text;
  }
  if (in_progress_) return "today's download was still in progress";
  if (!state_.entries.empty() && !folder_exists(folder_of(state_.entries.back()))) {
    return "the latest download's folder does not exist (today's download not made?)";
  }
  if (!s.latest_file) return "no file in the latest download";
  if (s.latest_readings == 0 && !s.latest_foreign.empty()) {
    return "its file of the latest download holds " + s.latest_foreign +
           "'s readings, not its own (a misnamed file?)";
  }
  if (s.latest_readings == 0) return "its file of the latest download holds no reading";
  if (s.no_level.set() && s.no_level.utc > s.current.utc) {
    // The gauge sends lines, but their level column is empty: a station
    // that reports discharge only, or a level sensor that has failed.
    return "its newest readings have no level (the level column is empty up to " +
           s.no_level.text() + "; a gauge that reports discharge only, or a failed sensor?)";
  }
  if (state_.review.done && s.latest_row > 0 &&
      s.latest_row > provider_hour_of_row(state_, state_.review.rows)) {
    // Readings after the product's end, none in its last 24 hours: the model
    // reads empty rows until the next run places them.
    return "no reading in the product's last 24 hours; its newer readings, up to " +
           s.current.text() +
           ", come after the product's last row and reach it with the next "
           "day's run";
  }
  return "readings older than 24 hours: the gauge is silent or the latest download failed";
}

RunSummary::EmptyCause RunSummary::empty_cause(int station, int first_hour, int last_hour,
                                               bool taken) const {
  const auto k = static_cast<std::size_t>(station - 1);
  const Station& s = stations_[k];
  if (k < state_.record_replaced.size() && state_.record_replaced[k] != 0) {
    return {"the yearly record replaced its series and holds none there", taken};
  }
  const auto passed = std::count_if(s.passed_hours.begin(), s.passed_hours.end(),
                                    [&](int h) { return h >= first_hour && h <= last_hour; });
  if (passed > 0) {
    return {"lines of " + std::to_string(passed) + " of those hours passed over, the newest in " +
                s.passed_file,
            true};
  }
  if (!taken && std::any_of(s.read_in.begin(), s.read_in.end(), [&](int download) {
        const auto& span = download_spans_[static_cast<std::size_t>(download - 1)];
        return span.first <= first_hour && span.second >= last_hour;
      })) {
    return {"the provider sent none: its files that span those hours hold no reading of them",
            false};
  }
  for (const auto& [line, item] : state_.uncounted_entries) {
    if (download_may_hold(item, state_.year_run, first_hour, last_hour)) {
      return {"the configuration's line " + std::to_string(line) +
                  " looks like a download entry but is not counted",
              true};
    }
  }
  if (state_.last_entry_redated && !state_.entries_written.empty() &&
      download_may_hold(state_.entries_written.back(), state_.year_run, first_hour, last_hour)) {
    return {"the date rule moved the configuration's last entry, " + state_.entries_written.back() +
                ", to today's folder",
            true};
  }
  for (std::size_t j = state_.entries.size(); j-- > 0;) {
    const std::string& entry = state_.entries[j];
    if (entry.empty() || !download_may_hold(entry, state_.year_run, first_hour, last_hour)) {
      continue;
    }
    const std::string folder = folder_of(entry);
    if (!folder_exists(folder)) {
      return {"download folder " + folder + " not found", true};
    }
    const auto download = static_cast<int>(j + 1);
    if (std::find(s.unusable_in.begin(), s.unusable_in.end(), download) != s.unusable_in.end()) {
      return {"its file of download " + std::to_string(download) +
                  " is empty, cannot be read or is not the provider's",
              true};
    }
    if (std::find(s.heading_only_in.begin(), s.heading_only_in.end(), download) !=
        s.heading_only_in.end()) {
      return {"its file of download " + std::to_string(download) + " (" + folder +
                  ") holds only its heading: the provider had sent no reading yet",
              true};
    }
    for (const auto& m : s.missing) {
      if (m.first == download)
        return {"no file in download " + std::to_string(download) + ", " + m.second, true};
    }
  }
  if (taken) {
    return {
        "this run read less than the run that wrote it (an entry removed, or a download "
        "folder cleaned up?)",
        true};
  }
  return {"no download the run read holds those hours", true};
}

std::string RunSummary::hole_text(const ProductReview::Hole& h) const {
  const EmptyCause cause = empty_cause(h.station, provider_hour_of_row(state_, h.first_row),
                                       provider_hour_of_row(state_, h.last_row), false);
  return station_id(state_, h.station) + " " +
         rows_text(state_, h.last_row - h.first_row + 1, h.first_row, h.last_row) + " (" +
         cause.text + ")";
}

std::string RunSummary::taken_text(const ProductReview::TakenAway& t) const {
  std::string text = station_id(state_, t.station) + " " +
                     rows_text(state_, t.rows, t.first_row, t.last_row) + " (";
  if (t.first_row > state_.review.rows) {
    return text + "the product it replaces has more rows: the computer's clock set back?)";
  }
  const int last = std::min(t.last_row, state_.review.rows);
  return text +
         empty_cause(t.station, provider_hour_of_row(state_, t.first_row),
                     provider_hour_of_row(state_, last), true)
             .text +
         ")";
}

// Holes in the product's last 7 days and values it takes away from the
// product it replaces, each kind in one warning: a wide watershed may have
// many. `explained_hole` is set when a hole is the run's own.
void RunSummary::warn_product_rows(std::vector<std::string>& out, bool& explained_hole) const {
  const ProductRows rows = product_rows();
  explained_hole = !rows.run_holes.empty();
  for (const std::string* w : {&rows.run_holes, &rows.provider_holes, &rows.taken_away}) {
    if (!w->empty()) out.push_back(*w);
  }
}

RunSummary::ProductRows RunSummary::product_rows() const {
  ProductRows told;
  const ProductReview& review = state_.review;
  if (!review.done) return told;
  constexpr std::size_t kNamed = 8;
  std::vector<std::string> run_holes, provider_holes;
  for (const ProductReview::Hole& h : review.holes) {
    const bool explained = empty_cause(h.station, provider_hour_of_row(state_, h.first_row),
                                       provider_hour_of_row(state_, h.last_row), false)
                               .explained;
    (explained ? run_holes : provider_holes).push_back(hole_text(h));
  }
  auto list = [&](const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t k = 0; k < items.size() && k < kNamed; ++k) {
      text += (k == 0 ? "" : "; ") + items[k];
    }
    if (items.size() > kNamed) text += "; and " + std::to_string(items.size() - kNamed) + " more";
    return text;
  };
  if (!run_holes.empty()) {
    told.run_holes =
        ("the dated product has " + std::to_string(run_holes.size()) + " hole(s) of " +
         std::to_string(ProductReview::kHoleRows) +
         " empty rows or more in its last 7 days where readings were not read: " + list(run_holes));
  }
  if (!provider_holes.empty()) {
    told.provider_holes =
        ("the dated product has " + std::to_string(provider_holes.size()) +
         " hole(s) in its last 7 days that the provider left: " + list(provider_holes));
  }
  if (!review.taken_away.empty()) {
    std::vector<std::string> taken;
    long rows = 0;
    for (const ProductReview::TakenAway& t : review.taken_away) {
      taken.push_back(taken_text(t));
      rows += t.rows;
    }
    told.taken_away = ((dry_run_ ? "a run would take away " : "this run takes away ") +
                       std::to_string(rows) + " value(s) of " + std::to_string(taken.size()) +
                       " station(s) that " + review.product + " held: " + list(taken));
  }
  return told;
}

bool RunSummary::year_ended() const {
  return state_.review.done && state_.year_now > state_.year_run;
}

// The verdict of a year that has ended: complete, or the stations and rows
// still missing at its end and the run to make after the next download.
std::string RunSummary::year_end_verdict(bool clean, const std::vector<int>& silent) const {
  const std::string year = std::to_string(state_.year_run);
  std::string line = std::string("verdict: ") + (clean ? "complete" : "needs a look") + ": ";
  if (new_year_forgotten(state_)) {
    line += year + "'s products end on 31 December; start " + std::to_string(state_.year_run + 1) +
            " with wscfetch --new-year " + state_.config_name + " (the readings of " +
            std::to_string(state_.year_now) + " in its entries are in no product until then); ";
  }
  const int last = state_.review.rows;
  const long long dated = static_cast<long long>(last - 1) * state_.step_hours;
  line += "the products of " + year + " are " + (silent.empty() ? "" : "not ") +
          "complete: " + std::to_string(state_.station_count - static_cast<int>(silent.size())) +
          " of " + std::to_string(state_.station_count) +
          " stations have a value in the year's last row, dated " +
          hour_text(state_.year_run, dated) + " (the readings of " +
          hour_text(state_.year_run, dated - 3) + ", the provider's standard time)";
  constexpr std::size_t kNamed = 8;
  for (std::size_t k = 0; k < silent.size() && k < kNamed; ++k) {
    line += "; " + station_id(state_, silent[k]) + ": " + silent_cause(silent[k]);
  }
  if (silent.size() > kNamed) {
    line += "; and " + std::to_string(silent.size() - kNamed) + " more stations";
  }
  if (silent.empty()) {
    line += "; the hours after it are in " + std::to_string(state_.year_run + 1) + "'s first rows";
  } else {
    line += "; run it again after the next download (wscfetch --add-entry " + state_.config_name +
            ", then quellix " + state_.config_name + ")";
  }
  return line;
}

std::string RunSummary::verdict_line(bool clean, const std::vector<int>& silent) const {
  if (year_ended()) return year_end_verdict(clean, silent) + product_findings();
  if (first_day_of_year(state_) && state_.dated_rows < 1) {
    // Nothing to judge yet: no station is silent for it.
    return "verdict: needs a look: today is 1 January, the first day of " +
           std::to_string(state_.year_run) +
           ": the dated product has no row yet; its first rows, from the readings of 31 December "
           "21:00 on, come with tomorrow's run";
  }
  std::string line = std::string("verdict: ") + (clean ? "clean" : "needs a look") + ": ";
  const int r = state_.newest_data_row;
  if (r < 1) {
    line += "the dated product holds no reading";
  } else {
    const long long dated = static_cast<long long>(r - 1) * state_.step_hours;
    line += "the newest data row is dated " + hour_text(state_.year_run, dated) +
            " and holds the readings of " + hour_text(state_.year_run, dated - 3) +
            " (the provider's standard time)";
  }
  line += "; " + std::to_string(state_.station_count - static_cast<int>(silent.size())) + " of " +
          std::to_string(state_.station_count) + " stations have ";
  if (state_.review.done) {
    line += "a value in the product's last 24 hours";
    if (state_.year_now == state_.year_run)
      line += " and a reading in the 24 hours before the run's clock";
  } else {
    line += "a reading in the 24 hours before " + (verdict_reference() == clock_utc_
                                                       ? std::string("the run's clock")
                                                       : std::string("the run's newest reading"));
  }
  // The silent stations, grouped by their cause: "A (latest ...), B (...): cause".
  constexpr std::size_t kNamed = 5;
  std::vector<std::pair<std::string, std::vector<int>>> causes;
  for (const int i : silent) {
    const std::string cause = silent_cause(i);
    auto at =
        std::find_if(causes.begin(), causes.end(), [&](const auto& c) { return c.first == cause; });
    if (at == causes.end()) at = causes.insert(causes.end(), {cause, {}});
    at->second.push_back(i);
  }
  for (const auto& [cause, ids] : causes) {
    line += "; ";
    for (std::size_t k = 0; k < ids.size() && k < kNamed; ++k) {
      const Station& s = stations_[static_cast<std::size_t>(ids[k] - 1)];
      line += (k == 0 ? "" : ", ") + station_id(state_, ids[k]) + " (" +
              (s.current.set() ? "latest " + s.current.text() : std::string("no reading")) + ")";
    }
    if (ids.size() > kNamed) line += " and " + std::to_string(ids.size() - kNamed) + " more";
    line += ": " + cause;
  }
  return line + product_findings();
}

// What else the product's rows hold that needs a look, named in the
// warnings: "; holes of ...; values that ...".
std::string RunSummary::product_findings() const {
  constexpr std::size_t kNamed = 5;
  std::string line;
  const ProductReview& review = state_.review;
  if (!review.done) return line;
  std::vector<int> holed;
  for (const ProductReview::Hole& h : review.holes) {
    if ((holed.empty() || holed.back() != h.station) &&
        empty_cause(h.station, provider_hour_of_row(state_, h.first_row),
                    provider_hour_of_row(state_, h.last_row), false)
            .explained) {
      holed.push_back(h.station);
    }
  }
  auto stations = [&](const std::vector<int>& ids) {
    std::string text;
    for (std::size_t k = 0; k < ids.size() && k < kNamed; ++k) {
      text += (k == 0 ? "" : ", ") + station_id(state_, ids[k]);
    }
    if (ids.size() > kNamed) text += " and " + std::to_string(ids.size() - kNamed) + " more";
    return text;
  };
  if (!holed.empty()) {
    line += "; holes of readings not read in the last 7 days: " + stations(holed);
  }
  if (!review.taken_away.empty()) {
    std::vector<int> ids;
    for (const ProductReview::TakenAway& t : review.taken_away) ids.push_back(t.station);
    line += "; values that " + review.product + " held and " +
            (dry_run_ ? "a run would take away: " : "this run takes away: ") + stations(ids);
  }
  if (latest_passed_over_ > 0) {
    line +=
        "; " + std::to_string(latest_passed_over_) + " line(s) of the latest download passed over";
  }
  return line;
}

// Download folders that do not exist: the latest download's on its own line,
// the earlier ones once, with how many and the newest (a year of entries with
// folders cleaned up would otherwise give a line each). True when some
// download folder exists.
bool RunSummary::warn_missing_folders(std::vector<std::string>& latest,
                                      std::vector<std::string>& earlier) const {
  std::set<std::string> seen;
  bool some_folder = false;
  int gone = 0;
  std::string newest;  // the earlier folder of the highest entry, with its line's end
  for (std::size_t j = 0; j < state_.entries.size(); ++j) {
    const std::string& entry = state_.entries[j];
    if (entry.empty()) continue;
    const std::string folder = folder_of(entry);
    if (folder_exists(folder)) {
      some_folder = true;
      continue;
    }
    if (!seen.insert(folder).second) continue;
    const std::string where =
        " (entry " + std::to_string(j + 1) + " of " + state_.config_name + ")";
    if (j + 1 == state_.entries.size()) {
      const bool redated = state_.last_entry_redated;
      latest.push_back(folder + ": download folder not found" +
                       (redated ? std::string(": the date rule moved the configuration's last "
                                              "entry to today's folder (today's download not "
                                              "made yet?)")
                                : where + "; check its name"));
    } else {
      ++gone;
      newest = folder + where;
    }
  }
  if (gone == 1) {
    earlier.push_back(newest.substr(0, newest.find(" (entry ")) + ": download folder not found" +
                      newest.substr(newest.find(" (entry ")) + "; check its name");
  } else if (gone > 1) {
    earlier.push_back("earlier downloads: " + std::to_string(gone) +
                      " download folders not found, the newest " + newest + "; check their names");
  }
  return some_folder;
}

// What one station's files told: its number's letters, readings ahead of the
// clock, downloads without its file, readings of another year.
void RunSummary::warn_station(int i, bool some_folder, std::vector<std::string>& out) const {
  const Station& s = stations_[static_cast<std::size_t>(i - 1)];
  const std::string id = station_id(state_, i);
  if (std::any_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
    std::string capitals = id;
    for (char& c : capitals) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    out.push_back("station " + id +
                  " in level_station_list.xyz has small letters: the provider "
                  "writes " +
                  capitals +
                  " (its file names and addresses use capitals; Windows "
                  "finds either, Linux only the exact name)");
  }
  if (s.ahead > 0) {
    out.push_back("station " + id + ": " + std::to_string(s.ahead) +
                  " hour(s) filled by readings dated after the run's clock, the latest " +
                  s.ahead_last.text() + " (a wrong clock at the gauge, or a wrong file?)");
  }
  if (s.files == 0) {
    // A file there but refused is named by its own warning: the number is right.
    if (some_folder && !s.missing.empty() && s.refused == 0) {
      out.push_back("station " + id + ": no file in any download; looked for " +
                    s.missing.back().second +
                    " (check the station number in level_station_list.xyz)");
    }
    return;
  }
  if (s.readings > 0 && s.in_year == 0) {
    out.push_back("station " + id + ": its files hold no reading of " +
                  std::to_string(state_.year_run) + " (wrong year in the configuration's name " +
                  state_.config_name + "?)");
  }
}

// Earlier downloads' problems were told on their own day: each kind once,
// with how many and the newest example.
void RunSummary::warn_earlier_files(std::vector<std::string>& out) const {
  const auto latest = static_cast<int>(state_.entries.size());
  int missing = 0;
  std::pair<int, std::string> newest{0, {}};
  for (int i = 1; i <= state_.station_count; ++i) {
    const Station& st = stations_[static_cast<std::size_t>(i - 1)];
    if (st.files == 0) continue;  // named as a station with no file at all
    for (const auto& m : st.missing) {
      if (m.first == latest) continue;
      ++missing;
      if (m.first >= newest.first) newest = m;
    }
  }
  if (missing > 0) {
    out.push_back("earlier downloads: " + std::to_string(missing) +
                  " station file(s) not found, the newest " + newest.second);
  }
  static const std::pair<FileProblem, const char*> kKinds[] = {
      {FileProblem::refused, "file(s) that cannot be read"},
      {FileProblem::empty, "empty file(s)"},
      {FileProblem::not_provider,
       "file(s) that are not the provider's (an HTML page or an error "
       "text?), their lines passed over"},
      {FileProblem::heading_only, "file(s) holding only their heading"},
      {FileProblem::other_station, "file(s) holding another station's readings"},
      {FileProblem::cut, "file(s) cut mid-line"},
      {FileProblem::recoded,
       "file(s) saved as UTF-16 or with CR-only line ends, read all the same"},
  };
  for (const auto& [kind, what] : kKinds) {
    int n = 0;
    const FileWarning* last = nullptr;
    for (const FileWarning& f : file_warnings_) {
      if (f.kind != kind || f.download == latest) continue;
      ++n;
      if (last == nullptr || f.download >= last->download) last = &f;
    }
    if (n > 0) {
      out.push_back("earlier downloads: " + std::to_string(n) + " " + what + ", the newest " +
                    last->name);
    }
  }
}

void RunSummary::warn_passed_over(std::vector<std::string>& out) const {
  if (passed_over_ == 0) return;
  const std::string what = std::to_string(passed_over_) + " line(s) passed over in " +
                           std::to_string(files_passed_over_) + " file(s)";
  if (listing_.listed) {
    out.push_back(what + ": listed in " + listing_.file + " (at most " +
                  std::to_string(listing_.per_file) + " per file)");
  } else {
    out.push_back(what +
                  ": not listed, there is no debug folder (create debug\\ to keep "
                  "the list)");
  }
}

// A provider outage or a download not made stops every gauge at once: the
// run's clock is the reference when today lies in the run's year, else the
// newest reading of the run.
void RunSummary::warn_not_reporting(std::vector<std::string>& out) const {
  int newest = 0;  // the station of the newest reading
  int with_reading = 0;
  for (int i = 1; i <= state_.station_count; ++i) {
    const Stamp& c = stations_[static_cast<std::size_t>(i - 1)].current;
    if (!c.set()) continue;
    ++with_reading;
    if (newest == 0 || c.utc > stations_[static_cast<std::size_t>(newest - 1)].current.utc) {
      newest = i;
    }
  }
  if (newest == 0) return;
  const Stamp& top = stations_[static_cast<std::size_t>(newest - 1)].current;
  const bool by_clock = state_.year_now == state_.year_run && clock_utc_ >= top.utc;
  const long long reference = by_clock ? clock_utc_ : top.utc;
  const std::string before = by_clock ? std::string("the run's clock")
                                      : "the run's newest reading (" + station_id(state_, newest) +
                                            ", " + top.text() + ")";

  std::vector<int> old;
  for (int i = 1; i <= state_.station_count; ++i) {
    const Stamp& c = stations_[static_cast<std::size_t>(i - 1)].current;
    if (c.set() && reference - c.utc > kNotReporting) old.push_back(i);
  }
  if (old.size() >= 2 && static_cast<int>(old.size()) == with_reading) {
    out.push_back(
        "every station's gauge not reporting? none has a reading in the 24 hours before " + before +
        "; the newest is " + station_id(state_, newest) + "'s of " + top.text() +
        " (today's download not made, or a provider outage?)");
    return;
  }
  for (int i : old) {
    out.push_back("station " + station_id(state_, i) +
                  ": gauge not reporting? its latest reading, " +
                  stations_[static_cast<std::size_t>(i - 1)].current.text() +
                  ", is more than 24 hours before " + before);
  }
}

namespace {

// "-05:00" for -300.
std::string offset_text(int minutes) {
  const int m = minutes < 0 ? -minutes : minutes;
  return std::string(minutes < 0 ? "-" : "+") + two_digits(m / 60) + ":" + two_digits(m % 60);
}

// "1 hour", "2 hours", "30 minutes", "1 hour 30 minutes".
std::string span_text(int minutes) {
  const int h = minutes / 60;
  const int m = minutes % 60;
  std::string out;
  if (h > 0) out = std::to_string(h) + (h == 1 ? " hour" : " hours");
  if (m > 0) out += (out.empty() ? "" : " ") + std::to_string(m) + " minutes";
  return out;
}

// How the readings of `offset` lie against those of `reference` in rows
// that hold the same clock hour: "1 hour later".
std::string lie_text(int offset, int reference) {
  const int d = reference - offset;  // the same clock hour, d minutes later in UTC
  return span_text(d < 0 ? -d : d) + (d > 0 ? " later" : " earlier");
}

}  // namespace

// Every reading is placed by its own clock hour, so a station whose readings
// carry another offset than the others' holds, in each row, readings taken at
// another instant than theirs: never silent.
void RunSummary::warn_offsets(std::vector<std::string>& out) const {
  // The watershed's offset: that of most stations (their most frequent one),
  // then of most hours.
  std::map<int, std::pair<int, long>> by_offset;  // offset -> stations, hours
  for (const Station& s : stations_) {
    if (s.offsets.empty()) continue;
    const auto main =
        std::max_element(s.offsets.begin(), s.offsets.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    ++by_offset[main->first].first;
    for (const auto& [offset, hours] : s.offsets) by_offset[offset].second += hours;
  }
  if (by_offset.empty()) return;
  const int common =
      std::max_element(by_offset.begin(), by_offset.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first;
  constexpr const char* kWhy =
      "; each reading is placed by its own clock hour (the README's \"Which instant a row "
      "holds\")";
  for (int i = 1; i <= state_.station_count; ++i) {
    const Station& s = stations_[static_cast<std::size_t>(i - 1)];
    if (s.offsets.empty()) continue;
    const std::string id = "station " + station_id(state_, i);
    if (s.offsets.size() == 1 && s.offsets.front().first != common) {
      const int o = s.offsets.front().first;
      out.push_back(id + ": its readings carry the offset " + offset_text(o) +
                    " where the watershed's most common is " + offset_text(common) +
                    ", so its rows hold readings taken " + lie_text(o, common) +
                    " than the others'" + kWhy);
    } else if (s.offsets.size() > 1) {
      std::vector<std::pair<int, long>> sorted = s.offsets;
      std::sort(sorted.begin(), sorted.end(),
                [](const auto& a, const auto& b) { return a.second > b.second; });
      std::string list;
      for (const auto& [offset, hours] : sorted) {
        list += (list.empty() ? "" : ", ") + offset_text(offset) + " in " + std::to_string(hours) +
                " hour(s)";
      }
      std::string lies;
      for (const auto& [offset, hours] : sorted) {
        if (offset == common) continue;
        lies += (lies.empty() ? "" : ", ") + std::string("those of ") + offset_text(offset) + " " +
                lie_text(offset, common);
      }
      out.push_back(id + ": its readings carry more than one offset (" + list +
                    "), so its rows do not all hold the same instant: against the watershed's " +
                    offset_text(common) + ", " + lies + kWhy);
    }
  }
}

// An entry whose folder holds the provider's files, but under another prefix
// than the entry's (OM_ for ON_): every station of that download is missing.
void RunSummary::warn_other_prefixes(std::vector<std::string>& out) const {
  std::set<std::string> seen;
  for (std::size_t j = 0; j < state_.entries.size() && j < files_in_download_.size(); ++j) {
    const std::string& entry = state_.entries[j];
    if (entry.empty() || files_in_download_[j] > 0) continue;
    const std::string folder = folder_of(entry);
    const std::string wanted = entry.substr(folder.size());
    if (!seen.insert(entry).second || !folder_exists(folder)) continue;
    std::set<std::string> prefixes;
    const std::string_view suffix = kSuffix;
    for (const std::string& name : platform::folder_names(folder_path(folder))) {
      if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
      const std::size_t cut = name.find('_');
      if (cut == 0 || cut >= name.size() - suffix.size()) continue;
      prefixes.insert(name.substr(0, cut + 1));
    }
    if (prefixes.empty() || prefixes.count(wanted) > 0) continue;
    std::string found;
    for (const std::string& p : prefixes) {
      if (!found.empty()) found += p == *prefixes.rbegin() ? " and " : ", ";
      found += p;
    }
    out.push_back(folder + ": holds " + found + " files; the entry asks for " +
                  (wanted.empty() ? std::string("no prefix") : wanted) + " (entry " +
                  std::to_string(j + 1) + " of " + state_.config_name + ")");
  }
}

bool RunSummary::print(std::ostream& err, bool quiet) const {
  const Judgement told = judge();
  err << told.verdict << '\n';
  // Kept under --quiet, as the verdict: a river above its warning level is
  // what a scheduled run's reader looks for first.
  for (const std::string& line : told.levels) err << line << '\n';
  if (!quiet) {
    const bool hourly = state_.step_hours == 1;
    err << "Run summary (" << state_.download_count << " downloads; times are the provider's local "
        << "standard time):\n";
    for (int i = 1; i <= state_.station_count; ++i) {
      const Station& s = stations_[static_cast<std::size_t>(i - 1)];
      const auto k = static_cast<std::size_t>(i - 1);
      std::string line = "  " + fixed_text(station_id(state_, i), 7) + "  " +
                         std::to_string(s.files) + " of " + std::to_string(state_.download_count) +
                         " files, ";
      const int with_data = k < state_.rows_with_data.size() ? state_.rows_with_data[k] : 0;
      line += std::to_string(with_data) + " of " + std::to_string(state_.dated_rows) +
              (hourly ? " hours" : " time steps") + " with data, ";
      if (s.latest_row > 0) {
        const CsvReading& r = s.latest;
        line += "latest reading " + std::to_string(r.year) + "-" + two_digits(r.month) + "-" +
                two_digits(r.day) + " " + two_digits(r.hour) + ":" + two_digits(r.minute);
      } else {
        line += "no reading placed";
      }
      if (k < state_.record_replaced.size() && state_.record_replaced[k] != 0) {
        line += ", replaced by the yearly record";
      }
      err << line << '\n';
    }
  }
  for (const std::string& w : told.warnings) err << "warning: " << w << '\n';
  err.flush();
  return told.clean;
}

std::vector<RunSummary::StationFacts> RunSummary::station_facts() const {
  std::vector<StationFacts> out(stations_.size());
  for (std::size_t k = 0; k < stations_.size(); ++k) {
    const Station& s = stations_[k];
    out[k].files = s.files - s.foreign_files;  // another station's file is not read
    if (s.latest_row > 0) {
      const CsvReading& r = s.latest;
      out[k].latest = std::to_string(r.year) + "-" + two_digits(r.month) + "-" + two_digits(r.day) +
                      " " + two_digits(r.hour) + ":" + two_digits(r.minute);
      out[k].latest_utc = utc_minutes(r.year, r.month, r.day, r.hour, r.minute, r.offset_minutes);
      out[k].latest_level = r.level;
      // The reading's clock hour as a product row would date it, with its minute.
      const int row_hour = s.latest_row + state_.utc_shift - 1;
      out[k].latest_row_time = hour_text(state_.year_run, row_hour);
      out[k].latest_row_time.replace(out[k].latest_row_time.size() - 2, 2, two_digits(r.minute));
    }
  }
  for (const int i : silent_stations()) {
    out[static_cast<std::size_t>(i - 1)].silent_cause = silent_cause(i);
  }
  if (state_.review.done) {
    for (const ProductReview::Hole& h : state_.review.holes) {
      StationFacts& f = out[static_cast<std::size_t>(h.station - 1)];
      f.holes.push_back(hole_text(h));
      f.hole_of_run =
          f.hole_of_run || empty_cause(h.station, provider_hour_of_row(state_, h.first_row),
                                       provider_hour_of_row(state_, h.last_row), false)
                               .explained;
    }
    for (const ProductReview::TakenAway& t : state_.review.taken_away) {
      out[static_cast<std::size_t>(t.station - 1)].taken_away = taken_text(t);
    }
  }
  return out;
}

}  // namespace quellix
