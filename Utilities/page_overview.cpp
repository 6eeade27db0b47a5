/*
 * Works out how each station's level moved over a week of product rows, then writes an HTML table
 * with one row per station. trend_of measures the changes, overview_order sorts station indices by
 * urgency and rise, and overview_table writes the heading and then a row for each index, with its
 * labels from station_tags. The trends are indexed like n.stations, so the caller needs one for
 * every station before calling overview_table. All text is appended to one string, which the
 * caller's flush can empty between rows.
 */
#include "Utilities/page_overview.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <numeric>

#include "Utilities/page_charts.hpp"
#include "common/svg_chart.hpp"
#include "common/tb0_state.hpp"

namespace quellix {
namespace {

using svg::escape_text;

// "12-09 09:05" of "2026-12-09 09:05": the year is the page's, the minute kept.
std::string short_time(const std::string& stamp) {
  // A full stamp has at least 16 characters. A shorter one is shown as it stands, since substr
  // would throw on fewer than 5.
  return stamp.size() >= 16 ? stamp.substr(5, 11) : stamp;
}

}  // namespace

std::string level_text(float level) {
  // 48 characters hold the longest float in this form: a sign, 39 digits, the point and 3
  // decimals. to_chars adds no terminating zero, so the string ends at r.ptr.
  char buf[48];
  const auto r =
      std::to_chars(buf, buf + sizeof buf, static_cast<double>(level), std::chars_format::fixed, 3);
  return std::string(buf, r.ptr);
}

std::string change_text(float metres) {
  if (std::isnan(metres)) return "-";
  // Rounded to whole millimetres before the sign is chosen: 0.3734 m gives 373, then 37.3 cm. A
  // change of -0.0004 m rounds to minus zero, which the test below prints as "0.0", without a
  // sign.
  const double cm = std::round(static_cast<double>(metres) * 1000) / 10;
  char buf[48];
  const auto r =
      std::to_chars(buf, buf + sizeof buf, cm == 0 ? 0.0 : cm, std::chars_format::fixed, 1);
  std::string out(cm > 0 ? "+" : "");
  out.append(buf, r.ptr);
  out += " cm";
  return out;
}

StationTrend trend_of(const svg::ChartValues& v, int step_hours) {
  StationTrend t;
  t.week_rows = static_cast<int>(v.count);
  // A row outside the week reads as one without a value.
  const auto at = [&](long r) {
    return r >= 0 && static_cast<std::size_t>(r) < v.count ? v.at(static_cast<std::size_t>(r))
                                                           : kNoData;
  };
  long first = -1, last = -1;
  for (std::size_t r = 0; r < v.count; ++r) {
    if (v.at(r) == kNoData) continue;
    ++t.week_values;
    if (first < 0) first = static_cast<long>(r);
    last = static_cast<long>(r);
  }
  if (last < 0) return t;
  const float newest = at(last);
  // One reading alone leaves the change NaN rather than 0, as there is nothing to compare it with.
  if (first < last) t.change_week = newest - at(first);
  // 24 hours before the newest value, or the first value within the 3 hours
  // after it: a reading missing at that very hour does not hide the rise.
  const int step = std::max(step_hours, 1);
  // The division is whole: 24 rows at a step of 1 hour, 4 at 6 hours. A step above 24 hours gives
  // 0, and change_24h stays NaN.
  const long day = 24 / step;
  if (day >= 1) {
    // With hourly rows and last = 167, rows 143 to 146 are tried; at 6 hours 3 / step is 0, so
    // only the exact row is. In a short week r can start below 0, and those rows are skipped.
    for (long r = last - day; r <= last - day + 3 / step && r < last; ++r) {
      const float then = at(r);
      if (r >= 0 && then != kNoData) {
        t.change_24h = newest - then;
        break;
      }
    }
  }
  return t;
}

StationTrend station_trend(const PageNotes& n, std::size_t k) {
  return trend_of(page_chart_values(n.chart_levels.get(), n.chart_rows, n.chart_columns, k),
                  n.step_hours);
}

// A station above a level does not count here; callers test above_level themselves.
bool needs_a_look(const PageStation& s) {
  return !s.silent_cause.empty() || s.hole_of_run || !s.taken_away.empty();
}

std::vector<StationTag> station_tags(const PageNotes& n, std::size_t k, const StationTrend& t) {
  const PageStation& s = n.stations[k];
  std::vector<StationTag> tags;
  // Once the year has ended, the same facts are worded as incomplete or complete instead of silent
  // or reporting.
  const bool ended = n.ended_year != 0;
  if (!s.above_level.empty()) tags.push_back({"above ", "above", s.above_level});
  if (!s.silent_cause.empty()) tags.push_back({ended ? "incomplete" : "silent", "red", {}});
  if (s.hole_of_run) tags.push_back({"hole", "amber", {}});
  if (!s.taken_away.empty()) tags.push_back({"taken away", "red", {}});
  if (!std::isnan(t.change_24h) && t.change_24h >= kRisingMetres) {
    tags.push_back({"rising", "blue", {}});
  }
  // Rising does not prevent this tag, so a station can be both rising and reporting.
  if (!needs_a_look(s) && s.above_level.empty()) {
    tags.push_back({ended ? "complete" : "reporting", "ok", {}});
  }
  return tags;
}

std::vector<std::size_t> overview_order(const PageNotes& n, const std::vector<StationTrend>& t) {
  std::vector<std::size_t> order(n.stations.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto group = [&](std::size_t k) {
    const PageStation& s = n.stations[k];
    if (!s.above_level.empty()) return 0;
    return needs_a_look(s) ? 1 : 2;
  };
  // NaN compares false with everything and would break the order std::sort needs, so a missing
  // change counts as minus infinity and comes last in its group.
  const auto rise = [&](std::size_t k) {
    const float c = k < t.size() ? t[k].change_24h : NAN;
    return std::isnan(c) ? -std::numeric_limits<float>::infinity() : c;
  };
  // The group decides before the rise: a falling station above a level precedes a silent one
  // rising 0.30 m. The stable sort keeps list order among equals.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int ga = group(a), gb = group(b);
    if (ga != gb) return ga < gb;
    return rise(a) > rise(b);
  });
  return order;
}

namespace {

// The headings must match overview_row's cells in number and order, including the one that depends
// on `since`.
void overview_heading(std::string& h, bool since) {
  h += "<section class=\"overview\" id=\"overview\">\n<h2>Overview</h2>\n";
  h += "<p class=\"legend\">Stations above a level first, then those that need a look, then the "
       "others; each by its rise over the product's last 24 hours, largest first. Times are the "
       "product's row times (UTC).</p>\n";
  h += std::string("<div class=\"ov") + (since ? " since" : "") +
       "\" role=\"table\" aria-label=\"Every station\">\n<div class=\"ovr ovh\" "
       "role=\"row\"><span role=\"columnheader\">Station</span><span "
       "role=\"columnheader\">State</span><span role=\"columnheader\">Newest in the "
       "product</span><span role=\"columnheader\">Provider's newest reading</span><span "
       "role=\"columnheader\">Last 24 h</span>";
  if (since) h += "<span role=\"columnheader\">Since the last run</span>";
  h += "<span role=\"columnheader\">Rows with data, 7 days</span></div>\n";
}

// One station's row: its tags, its newest value and reading with their
// times, its change over 24 hours (and since the last run) and its week.
void overview_row(std::string& h, const PageNotes& n, std::size_t k, const StationTrend& t,
                  bool since) {
  const PageStation& s = n.stations[k];
  const std::string id = escape_text(s.id);
  h += needs_a_look(s) || !s.above_level.empty() ? "<div class=\"ovr look\" role=\"row\">"
                                                 : "<div class=\"ovr\" role=\"row\">";
  h += "<span role=\"rowheader\"><a href=\"#s-" + id + "\">" + id +
       "</a></span><span role=\"cell\" class=\"tags\">";
  for (const StationTag& tag : station_tags(n, k, t)) {
    // Only the level is escaped, because text and css come from literals in station_tags.
    h += "<span class=\"tag " + std::string(tag.css) + "\">" + tag.text + escape_text(tag.level) +
         "</span> ";
  }
  h += "</span><span role=\"cell\" data-l=\"Newest\">";
  if (s.newest_row.empty()) {
    h += "-";
  } else {
    h += level_text(s.newest_value) + " m <span class=\"when\">" +
         escape_text(short_time(s.newest_row)) + "</span>";
  }
  h += "</span><span role=\"cell\" data-l=\"Reading\">";
  if (s.latest.empty()) {
    h += "-";
  } else {
    // Without a level the time is still shown, from latest_row_time or, when that is empty, from
    // latest.
    if (s.latest_level != kNoData) h += level_text(s.latest_level) + " m ";
    h += "<span class=\"when\">" +
         escape_text(short_time(s.latest_row_time.empty() ? s.latest : s.latest_row_time)) +
         "</span>";
  }
  // The same threshold as the rising tag, so the cell's class and the tag agree.
  const bool up = !std::isnan(t.change_24h) && t.change_24h >= kRisingMetres;
  h += std::string("</span><span role=\"cell\" data-l=\"24 h\"") + (up ? " class=\"up\"" : "") +
       ">" + change_text(t.change_24h) + "</span>";
  if (since) {
    h += "<span role=\"cell\" data-l=\"Since last run\">" + change_text(s.since_last_run) +
         "</span>";
  }
  h += "<span role=\"cell\" data-l=\"7 days\">" + std::to_string(t.week_values) + "/" +
       std::to_string(t.week_rows) + "</span></div>\n";
}

}  // namespace

void overview_table(std::string& h, const PageNotes& n, const std::vector<StationTrend>& trends,
                    const std::function<void()>& flush) {
  constexpr std::size_t kPiece = 256 * 1024;
  // Rows in blocks the browser lays out only when they come near the
  // screen: a table of 1,500 rows would be laid out whole before the first
  // screen shows. Each row is a grid of the same columns, so the blocks line up.
  constexpr std::size_t kBlock = 20;
  // The column appears when at least one station has a change since the last run; the others then
  // show "-".
  const bool since = std::any_of(n.stations.begin(), n.stations.end(), [](const PageStation& s) {
    return !std::isnan(s.since_last_run);
  });
  overview_heading(h, since);
  const std::vector<std::size_t> order = overview_order(n, trends);
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Row 0 opens the first block; rows 20, 40 and so on close one and open the next.
    if (i % kBlock == 0) h += i == 0 ? "<div class=\"ovb\">\n" : "</div>\n<div class=\"ovb\">\n";
    overview_row(h, n, order[i], trends[order[i]], since);
    if (h.size() >= kPiece) flush();
  }
  // Closes the last block; without stations none was opened. What is left in `h` after the last
  // flush is the caller's to write.
  if (!order.empty()) h += "</div>\n";
  h += "</div>\n</section>\n";
}

}  // namespace quellix
