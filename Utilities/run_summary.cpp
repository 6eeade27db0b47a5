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
#include "Utilities/level_products.hpp"
#include "Utilities/level_thresholds.hpp"
#include "Utilities/product_checks.hpp"
#include "Utilities/run_summary_detail.hpp"
#include "common/calendar.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
namespace quellix {
namespace {

using summary_detail::digits;
using summary_detail::hour_in_run_year;

// A reading is dated after the run's clock when it lies more than this many
// minutes after it: a gauge's clock may run a little fast.
constexpr long long kAheadAllowed = 60;

void append(std::vector<std::string>& out, std::vector<std::string> more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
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
  widen_download_span(j, bytes);
  warn_file_start(download, st, name, bytes);
}

// The hours the download spans, from the first and the last line of each of
// its files: a file of it that holds none of those hours was given the
// chance to.
void RunSummary::widen_download_span(std::size_t j, std::string_view bytes) {
  const auto [first_line, last_line] = first_and_last_lines(bytes);
  int first_hour = 0, last_hour = 0;
  if (j < download_spans_.size() && hour_of_line(first_line, state_.year_run, first_hour) &&
      hour_of_line(last_line, state_.year_run, last_hour)) {
    auto& span = download_spans_[j];
    span.first = std::min({span.first, first_hour, last_hour});
    span.second = std::max({span.second, first_hour, last_hour});
  }
}

// What a file's first line and the rest say of it: read, or unusable and why.
void RunSummary::warn_file_start(int download, Station& st, const std::string& name,
                                 std::string_view bytes) {
  const std::size_t nl = bytes.find('\n');
  std::string_view first = bytes.substr(0, nl);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  const std::string_view rest =
      nl == std::string_view::npos ? std::string_view{} : bytes.substr(nl + 1);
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
  Signs signs;
  std::vector<std::string> earlier_folders;
  warn_latest_day(out, earlier_folders, signs);
  // Earlier downloads: each kind of problem once, with its newest example.
  append(out, earlier_folders);
  warn_earlier_files(out);
  warn_inputs(out, signs);
  warn_products(out, signs);

  const std::vector<int> silent = silent_stations();
  // The new year not started: today's readings are in no product.
  const bool forgotten = new_year_forgotten(state_);
  // Clean is judged on what the products hold as much as on the inputs: a
  // station without a value in the product's last 24 hours, a hole that
  // readings not read explain, a value the product held and loses, or a line
  // of today's download passed over each needs a look.
  told.clean = silent.empty() && !signs.not_reporting && !signs.file_fault && !signs.moved &&
               !signs.offsets && !forgotten && !in_progress_ && !no_reading_written() &&
               !signs.explained_hole && state_.review.taken_away.empty() &&
               latest_passed_over_ == 0 &&
               state_.long_station_numbers.empty();  // another station's column
  told.verdict = verdict_line(told.clean, silent);
  for (const AboveLevel& a : state_.above_levels) {
    told.levels.push_back(above_level_text(state_, a));
  }
  return told;
}

// The latest download (today's, on a daily run) and the last 24 hours.
void RunSummary::warn_latest_day(std::vector<std::string>& out,
                                 std::vector<std::string>& earlier_folders, Signs& signs) const {
  const auto latest = static_cast<int>(state_.entries.size());
  append(out, run_warnings_);
  signs.some_folder = warn_missing_folders(out, earlier_folders);
  for (const FileWarning& f : file_warnings_) {
    signs.file_fault = signs.file_fault || f.kind != FileProblem::heading_only;
    if (f.download == latest) out.push_back(f.text);
  }
  for (int i = 1; i <= state_.station_count; ++i) {
    const Station& st = stations_[static_cast<std::size_t>(i - 1)];
    if (st.files == 0 || st.missing.empty() || st.missing.back().first != latest) continue;
    out.push_back("station " + station_id(state_, i) +
                  ": no file in the latest download; looked for " + st.missing.back().second);
  }
  const std::vector<std::string> moved = moved_entry_warnings(state_);
  signs.moved = !moved.empty();
  append(out, moved);
  const std::size_t before_silent = out.size();
  warn_not_reporting(out);
  signs.not_reporting = out.size() > before_silent;
}

// The configuration and the station list.
void RunSummary::warn_inputs(std::vector<std::string>& out, Signs& signs) const {
  for (const auto& [line, item] : state_.uncounted_entries) {
    out.push_back(state_.config_name + ", line " + std::to_string(line) + ": \"" + item +
                  "\" looks like a download entry but is not counted: entries begin with "
                  "..\\..\\ and use backslashes, also on Linux");
  }
  append(out, config_warnings(state_));
  // The levels file's problems go with the configuration's, and, as the
  // stations above a level, never into `clean`: a flood is news, not a fault
  // of the products.
  append(out, level_problem_warnings(state_));
  warn_other_prefixes(out);
  for (int i = 1; i <= state_.station_count; ++i) warn_station(i, signs.some_folder, out);
  const std::size_t before_offsets = out.size();
  warn_offsets(out);
  signs.offsets = out.size() > before_offsets;
}

// The products: what their rows hold, then how they were written.
void RunSummary::warn_products(std::vector<std::string>& out, Signs& signs) const {
  warn_product_rows(out, signs.explained_hole);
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
