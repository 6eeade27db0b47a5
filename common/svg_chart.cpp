// The chart's time axis: ticks on calendar boundaries (hours, days, months,
// years) or at every midnight, and their marks and labels below the panels.
#include "common/svg_chart.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/svg_drawing.hpp"

// The Gregorian calendar of the tools' dates, header only.
#include "common/civil_date.hpp"

namespace quellix::svg {
namespace {

using detail::Tick;

// The civil date and hour of an hour count.
struct Civil {
  civil::Date date;
  int hour;
};

Civil civil_from_hours(std::int64_t hours) {
  const std::int64_t days = civil::floor_div(hours, 24);
  return {civil::civil_from_days(days), static_cast<int>(hours - days * 24)};
}

// Time ticks on calendar boundaries (hours, days, months, years), as
// many as fit labels `spacing` pixels apart.
std::vector<Tick> time_ticks(double t0, double t1, double plot_width, double spacing) {
  const double most = std::max(2.0, plot_width / spacing);
  std::vector<Tick> ticks;
  char buf[48];
  for (const int step : {1, 2, 3, 6, 12}) {
    if ((t1 - t0) / step + 1 > most) continue;
    for (auto t = static_cast<std::int64_t>(std::ceil(t0 / step)) * step; t <= t1; t += step) {
      const Civil c = civil_from_hours(t);
      std::snprintf(buf, sizeof buf, "%02d-%02d %02d:00", c.date.month, c.date.day, c.hour);
      ticks.push_back({static_cast<double>(t), buf});
    }
    return ticks;
  }
  // Days restart from the 1st in every month; a day too close to the next
  // month's 1st is left out so that labels keep their distance.
  for (const int step : {1, 2, 5, 10, 15}) {
    if ((t1 - t0) / (24.0 * step) + 1 > most) continue;
    for (auto t = static_cast<std::int64_t>(std::ceil(t0 / 24)) * 24; t <= t1; t += 24) {
      const civil::Date c = civil_from_hours(t).date;
      const int month_days = civil::days_in_month(c.year, c.month);
      if ((c.day - 1) % step != 0 || (step > 1 && c.day - 1 + step > month_days)) continue;
      std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(c.year), c.month,
                    c.day);
      ticks.push_back({static_cast<double>(t), buf});
    }
    return ticks;
  }
  const civil::Date first = civil_from_hours(static_cast<std::int64_t>(std::floor(t0))).date;
  for (const int months : {1, 2, 3, 6}) {
    if ((t1 - t0) / (730.5 * months) + 1 > most) continue;
    for (std::int64_t m = first.year * 12 + first.month - 1;; m += 1) {
      const std::int64_t y = m >= 0 ? m / 12 : (m - 11) / 12;
      const auto month = static_cast<int>(m - y * 12 + 1);
      const double t = static_cast<double>(civil::days_from_civil(y, month, 1)) * 24;
      if (t > t1) break;
      if (t < t0 || month % months != 1 % months) continue;
      std::snprintf(buf, sizeof buf, "%04lld-%02d", static_cast<long long>(y), month);
      ticks.push_back({t, buf});
    }
    return ticks;
  }
  // Years: 1, 2 or 5 times a power of ten apart.
  const double raw = (t1 - t0) / 8766 / most;
  double years = std::pow(10.0, std::floor(std::log10(std::max(raw, 1.0))));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * years >= raw) {
      years *= m;
      break;
    }
  }
  const auto step = static_cast<std::int64_t>(years);
  for (std::int64_t y = (first.year / step + 1) * step;; y += step) {
    const double t = static_cast<double>(civil::days_from_civil(y, 1, 1)) * 24;
    if (t > t1) break;
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(y));
    ticks.push_back({t, buf});
  }
  return ticks;
}

// A tick at every midnight from t0 to t1, both included, labelled "MM-DD":
// a week's labels, short enough for a phone.
std::vector<Tick> day_ticks(double t0, double t1) {
  std::vector<Tick> ticks;
  const auto two = [](int n) {
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  };
  for (auto t = static_cast<std::int64_t>(std::ceil(t0 / 24)) * 24; static_cast<double>(t) <= t1;
       t += 24) {
    const civil::Date c = civil_from_hours(t).date;
    ticks.push_back({static_cast<double>(t), two(c.month) + "-" + two(c.day)});
  }
  return ticks;
}

}  // namespace

namespace detail {

void Drawing::time_axis() {
  // Thousands of daily ticks would be a smear, not labels.
  if (chart.every_day && (chart.t1 - chart.t0) / 24 <= 5000) {
    day_labels();
  } else {
    ticks = time_ticks(chart.t0, chart.t1, plot_width, std::max(100.0, 7.5 * em));
  }
}

// The midnights' ticks, and where their labels go: each kept inside the
// chart (0.6 of the font size a character, generously, for any sans-serif),
// and labels thinned to every second, third, ... day, counted back from the
// last, until they stand half the font size apart.
void Drawing::day_labels() {
  ticks = day_ticks(chart.t0, chart.t1);
  label_xs.clear();
  for (const Tick& k : ticks) {
    const double half = half_width(k.label, 0.3 * em);
    const double x = std::min(x_of(k.hours), chart.width - 1 - half);
    label_xs.push_back(std::max(x, 1 + half));
  }
  const std::size_t n = ticks.size();
  for (std::size_t every = 1; every < n; ++every) {
    bool apart = true;
    for (std::size_t k = n - 1; k >= every && apart; k -= every) {
      const double need = half_width(ticks[k].label, 0.3 * em) +
                          half_width(ticks[k - every].label, 0.3 * em) + 0.5 * em;
      apart = label_xs[k] - label_xs[k - every] >= need;
    }
    if (apart) {
      for (std::size_t k = 0; k < n; ++k) {
        if ((n - 1 - k) % every != 0) ticks[k].label.clear();
      }
      return;
    }
  }
  // Room for one label at most: the last day's.
  for (std::size_t k = 0; k + 1 < n; ++k) ticks[k].label.clear();
}

// The tick marks below a panel, and under the last one their labels.
void Drawing::time_labels(double bottom, bool last) {
  // A label at the chart's edge is kept inside it (about 6.5 pixels a
  // character, half the font size for a larger one). A day's label is
  // already placed inside.
  const auto anchor = [&](const Tick& k) {
    const double x = x_of(k.hours), half = half_width(k.label, std::max(3.3, 0.25 * em));
    return x + half > chart.width - 2 ? "end" : x - half < 2 ? "start" : "middle";
  };
  const bool days = !label_xs.empty();
  const auto label_x = [&](std::size_t k) { return days ? label_xs[k] : x_of(ticks[k].hours); };
  if (compact) {
    path(" fill=\"none\" stroke=\"#777\"", [&](PathData& marks) {
      for (const Tick& k : ticks) marks.vertical(x_of(k.hours), bottom, 4);
    });
    if (!last || ticks.empty()) return;
    svg += "<g text-anchor=\"middle\">\n";
    for (std::size_t k = 0; k < ticks.size(); ++k) {
      if (ticks[k].label.empty()) continue;
      text(label_x(k), bottom + label_drop, days ? "middle" : anchor(ticks[k]), "", ticks[k].label,
           "middle");
    }
    svg += "</g>\n";
    return;
  }
  for (std::size_t k = 0; k < ticks.size(); ++k) {
    const Tick& t = ticks[k];
    line(x_of(t.hours), bottom, x_of(t.hours), bottom + 4, "#777");
    if (last && !t.label.empty()) {
      text(label_x(k), bottom + label_drop, days ? "middle" : anchor(t), "", t.label);
    }
  }
}

}  // namespace detail
}  // namespace quellix::svg
