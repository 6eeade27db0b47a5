// wscgen's river model: seasonal stage, storms and their recession, sensor
// noise, gaps and empty readings, each drawn from a hash of (station key,
// purpose, index) so that no reading depends on another.
#include "wscgen/wscgen_river.hpp"

#include <algorithm>
#include <cmath>

#include "common/civil_date.hpp"

namespace wscgen {
namespace {

constexpr std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::uint64_t text_hash(std::string_view s) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return h;
}

// One independent draw per (station key, purpose, index).
enum Tag : std::uint64_t { kProfile = 1, kStorm, kNoise1, kNoise2, kGap, kEmpty };

std::uint64_t draw(std::uint64_t key, Tag tag, std::int64_t index) {
  return mix(key ^
             mix((static_cast<std::uint64_t>(tag) << 56) ^ static_cast<std::uint64_t>(index)));
}

double unit(std::uint64_t h) { return static_cast<double>(h >> 11) * 0x1.0p-53; }

double between(std::uint64_t h, double lo, double hi) { return lo + (hi - lo) * unit(h); }

// Storms are drawn per slot of three days; one that began up to kStormBack
// slots ago still recedes.
constexpr std::int64_t kStormSlot = 3 * 1440;
constexpr std::int64_t kStormBack = 12;
constexpr std::int64_t kGapBlock = 240;
constexpr double kYearDays = 365.2425;

// Offset of x into [-half year, half year) around 0.
double around(double x) {
  const double r = std::fmod(x + kYearDays / 2, kYearDays);
  return (r < 0 ? r + kYearDays : r) - kYearDays / 2;
}

}  // namespace

Profile make_profile(std::uint64_t seed, std::string_view id, double gap_rate) {
  Profile p;
  p.key = mix(seed ^ mix(text_hash(id)));
  const auto h = [&](int i) { return draw(p.key, kProfile, i); };
  p.base = 150.0 + static_cast<double>(h(0) % 20000) / 100.0;
  p.freshet = between(h(1), 0.3, 2.5);
  p.peak_day = between(h(2), 85.0, 140.0);
  p.width = between(h(3), 12.0, 30.0);
  p.storm_chance = between(h(4), 0.15, 0.45);
  p.storm_scale = between(h(5), 0.05, 0.6);
  p.noise = between(h(6), 0.002, 0.005);
  p.interval = unit(h(7)) < 0.1 ? 15 : 5;
  p.discharge = unit(h(8)) < 0.35;
  const double depth = between(h(9), 0.4, 1.5);
  p.q_zero = p.base - depth;
  p.q_coeff = std::exp(between(h(10), std::log(2.0), std::log(800.0))) / std::pow(depth, 1.6);
  // A gap removes on average half a block, so twice the rate per block.
  p.gap_chance = std::min(1.0, 2.0 * gap_rate);
  return p;
}

double level_at(const Profile& p, std::int64_t t) {
  const double days = static_cast<double>(t) / 1440.0;
  const double spring = around(days - p.peak_day) / p.width;
  const double autumn = around(days - p.peak_day - 195.0) / 25.0;
  double level = p.base + p.freshet * std::exp(-0.5 * spring * spring) +
                 0.2 * p.freshet * std::exp(-0.5 * autumn * autumn);

  const std::int64_t slot = quellix::civil::floor_div(t, kStormSlot);
  for (std::int64_t k = slot - kStormBack; k <= slot; ++k) {
    const std::uint64_t h = draw(p.key, kStorm, k);
    if (unit(h) >= p.storm_chance) continue;
    const std::uint64_t g = mix(h);
    const std::int64_t start = k * kStormSlot + static_cast<std::int64_t>(g % kStormSlot);
    const std::int64_t dt = t - start;
    if (dt <= 0) continue;
    const double rise = 120.0 + static_cast<double>((g >> 20) % 600);  // minutes
    const double tau = 600.0 + static_cast<double>((g >> 40) % 3600);  // minutes
    const double crest = p.storm_scale * -std::log(1.0 - 0.95 * unit(mix(g)));
    const double x = static_cast<double>(dt);
    if (x < rise) {
      const double s = x / rise;
      level += crest * s * s * (3.0 - 2.0 * s);
    } else {
      level += crest * std::exp(-(x - rise) / tau);
    }
  }
  // Triangular noise of a few millimetres.
  level += (unit(draw(p.key, kNoise1, t)) + unit(draw(p.key, kNoise2, t)) - 1.0) * p.noise;
  return level;
}

bool missing(const Profile& p, std::int64_t t) {
  if (p.gap_chance <= 0.0) return false;
  const std::int64_t block = quellix::civil::floor_div(t, kGapBlock);
  const std::uint64_t h = draw(p.key, kGap, block);
  if (unit(h) >= p.gap_chance) return false;
  const std::uint64_t g = mix(h);
  const auto len = static_cast<std::int64_t>(5 + g % (kGapBlock - 4));
  const std::int64_t start =
      block * kGapBlock +
      static_cast<std::int64_t>((g >> 32) % static_cast<std::uint64_t>(kGapBlock - len + 1));
  return t >= start && t < start + len;
}

bool empty_level(const Profile& p, std::int64_t t) { return unit(draw(p.key, kEmpty, t)) < 0.0007; }

}  // namespace wscgen
