// The run summary's verdict: the stations silent in the last 24 hours and
// why, the holes and values taken away in the product's rows and their
// causes, and the verdict line of a day or of a year that has ended.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "Utilities/config_warnings.hpp"
#include "Utilities/product_checks.hpp"
#include "Utilities/run_summary.hpp"
#include "Utilities/run_summary_detail.hpp"
#include "common/calendar.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
namespace quellix {
namespace {

using summary_detail::digits;
using summary_detail::hour_in_run_year;
using summary_detail::kNotReporting;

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
  // Readings after the product's end, none in its last 24 hours: the model
  // reads empty rows until the next run places them. A station whose last
  // rows hold values is silent by the clock alone, and told so below.
  if (state_.review.done && !state_.review.reporting(station) && s.latest_row > 0 &&
      s.latest_row > provider_hour_of_row(state_, state_.review.rows)) {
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
  if (auto cause = configuration_cause(first_hour, last_hour)) return *cause;
  if (auto cause = download_cause(s, first_hour, last_hour)) return *cause;
  if (taken) {
    return {
        "this run read less than the run that wrote it (an entry removed, or a download "
        "folder cleaned up?)",
        true};
  }
  return {"no download the run read holds those hours", true};
}

// A configuration line that would have read those hours and did not.
std::optional<RunSummary::EmptyCause> RunSummary::configuration_cause(int first_hour,
                                                                      int last_hour) const {
  for (const auto& [line, item] : state_.uncounted_entries) {
    if (download_may_hold(item, state_.year_run, first_hour, last_hour)) {
      return EmptyCause{"the configuration's line " + std::to_string(line) +
                            " looks like a download entry but is not counted",
                        true};
    }
  }
  if (state_.last_entry_redated && !state_.entries_written.empty() &&
      download_may_hold(state_.entries_written.back(), state_.year_run, first_hour, last_hour)) {
    return EmptyCause{"the date rule moved the configuration's last entry, " +
                          state_.entries_written.back() + ", to today's folder",
                      true};
  }
  return std::nullopt;
}

// The newest download that may hold those hours and gave the station none:
// its folder missing, its file unusable, holding only its heading, or not there.
std::optional<RunSummary::EmptyCause> RunSummary::download_cause(const Station& s, int first_hour,
                                                                 int last_hour) const {
  for (std::size_t j = state_.entries.size(); j-- > 0;) {
    const std::string& entry = state_.entries[j];
    if (entry.empty() || !download_may_hold(entry, state_.year_run, first_hour, last_hour)) {
      continue;
    }
    const std::string folder = folder_of(entry);
    if (!folder_exists(folder)) {
      return EmptyCause{"download folder " + folder + " not found", true};
    }
    const auto download = static_cast<int>(j + 1);
    if (std::find(s.unusable_in.begin(), s.unusable_in.end(), download) != s.unusable_in.end()) {
      return EmptyCause{"its file of download " + std::to_string(download) +
                            " is empty, cannot be read or is not the provider's",
                        true};
    }
    if (std::find(s.heading_only_in.begin(), s.heading_only_in.end(), download) !=
        s.heading_only_in.end()) {
      return EmptyCause{"its file of download " + std::to_string(download) + " (" + folder +
                            ") holds only its heading: the provider had sent no reading yet",
                        true};
    }
    for (const auto& m : s.missing) {
      if (m.first == download)
        return EmptyCause{"no file in download " + std::to_string(download) + ", " + m.second,
                          true};
    }
  }
  return std::nullopt;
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

}  // namespace quellix
