// wscgen's river model: how a station's water level evolves over the year.
//
// A station's character (low-water stage, spring freshet, storm habits, sensor
// noise, reading interval, whether it reports discharge) is drawn once from
// (seed, station identifier). Every reading is then a pure function of that
// profile and the minute: no state carries from one reading to the next, so
// any span can be computed on its own, overlapping downloads agree on the
// readings they share, and the same options give the same values on every
// machine. Changing anything here changes every generated file, and with it
// the tests' and the demo's expected bytes.
#pragma once

#include <cstdint>
#include <string_view>

namespace wscgen {

struct Profile {
  std::uint64_t key = 0;      // the station's stream of draws
  double base = 0.0;          // m, low-water stage
  double freshet = 0.0;       // m, spring rise above base
  double peak_day = 0.0;      // day of the year of the freshet's crest
  double width = 0.0;         // days
  double storm_chance = 0.0;  // per slot
  double storm_scale = 0.0;   // m, mean crest
  double noise = 0.0;         // m, sensor noise half-width
  int interval = 5;           // minutes between readings
  bool discharge = false;     // also reports discharge
  double q_zero = 0.0;        // stage of zero flow
  double q_coeff = 0.0;       // discharge = q_coeff * (stage - q_zero)^1.6
  double gap_chance = 0.0;    // per gap block
};

// The profile of station `id` under `seed`; `gap_rate` is about the fraction
// of readings lost in gaps (0 for none).
Profile make_profile(std::uint64_t seed, std::string_view id, double gap_rate);

// The water level in metres at minute t (minutes since 1970-01-01 in the
// station's local standard time), before rounding.
double level_at(const Profile& p, std::int64_t t);

// Whether the reading of minute t is lost in a gap (no line at all).
bool missing(const Profile& p, std::int64_t t);

// Whether the reading of minute t has a line but no values.
bool empty_level(const Profile& p, std::int64_t t);

}  // namespace wscgen
