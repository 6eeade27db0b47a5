// A panel's value scale: the range of its values and named levels, widened
// to its least span and to whole steps of a nice size, and the value lines
// with their labels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/svg_drawing.hpp"

namespace quellix::svg::detail {
namespace {

// A 1, 2, 2.5 or 5 times a power of ten at least `raw`.
double nice_step(double raw) {
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 2.5, 5.0}) {
    if (m * p >= raw * (1 - 1e-9)) return m * p;
  }
  return 10 * p;
}

int decimals_of(double step) {
  int d = 0;
  while (d < 6 && std::fabs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) >
                      1e-6 * step * std::pow(10.0, d)) {
    ++d;
  }
  return d;
}

}  // namespace

// The range of a panel's values, widened to hold its named levels and to its
// least span. False, and nothing to scale, when it has no value to draw.
bool Drawing::value_range(const ChartPanel& p, double& lo, double& hi) const {
  lo = INFINITY;
  hi = -INFINITY;
  for (std::size_t k = 0; k < p.values.count; ++k) {
    if (p.values.holds(k)) {
      const auto v = static_cast<double>(p.values.at(k));
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  if (lo > hi) return false;
  for (const ChartLevel& level : p.levels) {
    if (!std::isfinite(level.value)) continue;
    lo = std::min(lo, level.value);
    hi = std::max(hi, level.value);
  }
  if (std::isfinite(p.min_span) && hi - lo < p.min_span) {
    const double middle = lo + (hi - lo) / 2;
    lo = middle - p.min_span / 2;
    hi = middle + p.min_span / 2;
  }
  return true;
}

// Widens [lo, hi] to whole steps of a nice size (a flat line gets some room):
// the value grid's lines and their labels.
std::vector<ScaleLine> Drawing::value_scale(double& lo, double& hi) const {
  if (hi - lo < 1e-6 * std::max(1.0, std::fabs(hi))) {
    const double pad = std::max(0.5, std::fabs(hi) * 0.01);
    lo -= pad;
    hi += pad;
  }
  const double step = nice_step((hi - lo) / 3);
  lo = std::floor(lo / step) * step;
  hi = std::ceil(hi / step) * step;
  const int decimals = decimals_of(step);
  std::vector<ScaleLine> lines;
  for (int k = 0; lo + k * step <= hi + step * 1e-6; ++k) {
    const double v = lo + k * step;
    char buf[48];
    if (std::max(std::fabs(lo), std::fabs(hi)) < 1e9) {
      std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    } else {
      std::snprintf(buf, sizeof buf, "%.3g", v);
    }
    lines.push_back({v, buf});
  }
  return lines;
}

}  // namespace quellix::svg::detail
