// The day's report: one line per station, the gauges that seem to have
// stopped, the total, and how the download ends (a station failed, nothing
// found at the provider, a day not clean under --strict, today's entry not
// added).
#include <algorithm>
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "common/platform.hpp"
#include "wscfetch/fetch_rules.hpp"
#include "wscfetch/wscfetch_steps.hpp"

namespace quellix::wscfetch::detail {
namespace {

// The stations that make the day not clean for the forecaster, "02GA099
// missing (HTTP 404), 02GA041 without readings": each missing at the
// provider, and each whose file of today (stored or kept) holds its heading
// only. Empty for a clean day.
std::string not_clean_stations(const std::vector<StationReport>& reports) {
  std::string out;
  for (const StationReport& r : reports) {
    std::string what;
    if (r.result == FetchResult::missing) {
      what = r.station + " missing";
      if (r.status != 0) what += " (HTTP " + std::to_string(r.status) + ")";
    } else if ((r.result == FetchResult::new_file || r.result == FetchResult::unchanged) &&
               r.readings == 0) {
      what = r.station + " without readings";
    }
    if (what.empty()) continue;
    if (!out.empty()) out += ", ";
    out += what;
  }
  return out;
}

}  // namespace

std::string entry_not_added_text(const TodayEntry& target, const RunState& state) {
  return "wscfetch: today's entry " + target.entry + " was not added to " + state.config_name +
         " (see above): add it as its last line";
}

long long utc_seconds(const LocalTime& now) {
  std::tm tm{};
  tm.tm_year = now.year - 1900;
  tm.tm_mon = now.month - 1;
  tm.tm_mday = now.day;
  tm.tm_hour = now.hour;
  tm.tm_min = now.minute;
  tm.tm_sec = now.second;
  tm.tm_isdst = -1;
  return static_cast<long long>(platform::from_local_time(tm));
}

Ending report(const Plan& plan, const TodayEntry& target, const Options& opt, const RunState& state,
              long long now, bool entry_added, std::ostream& out, std::ostream& err) {
  const std::vector<StationReport>& reports = plan.reports;
  std::size_t counts[4] = {0, 0, 0, 0};
  for (const StationReport& r : reports) {
    ++counts[static_cast<int>(r.result)];
    if (!opt.quiet || r.result == FetchResult::failed) out << summary_line(r) << '\n';
  }
  out.flush();
  for (const StationReport& r : reports) {
    // Stored all the same: the run takes what there is, and the forecaster decides.
    if ((r.result == FetchResult::new_file || r.result == FetchResult::unchanged) &&
        stale_reading(r.latest, now)) {
      err << "wscfetch: warning: " << r.station << ": latest reading " << r.latest
          << ": gauge not reporting?\n";
    } else if (r.result == FetchResult::new_file || r.result == FetchResult::unchanged) {
      if (const std::string w = no_level_warning(r, now); !w.empty()) {
        err << "wscfetch: warning: " << w << '\n';
      }
    }
  }
  if (!opt.quiet) {
    err << "wscfetch: " << reports.size() << " stations into " << target.folder << ": " << counts[0]
        << " new, " << counts[1] << " unchanged, " << counts[2] << " missing, " << counts[3]
        << " failed\n";
  }
  Ending end{Outcome::normal, {}};
  if (counts[static_cast<int>(FetchResult::failed)] > 0) end.outcome = Outcome::station_failed;
  // Every station missing is rarely the provider's doing: say where it was asked for.
  const auto first_job = std::find_if(plan.job_of.begin(), plan.job_of.end(),
                                      [](std::size_t j) { return j != std::string::npos; });
  if (first_job != plan.job_of.end() &&
      counts[static_cast<int>(FetchResult::missing)] == plan.jobs.size()) {
    const std::size_t k = static_cast<std::size_t>(first_job - plan.job_of.begin());
    end.outcome = Outcome::nothing_found;
    end.last_words =
        "wscfetch: no station has a file at the provider: " + plan.jobs[*first_job].url +
        " (asked for " + reports[k].station + ") gave " + reports[k].reason +
        "; check the base address (--base-url) and the province "
        "prefix " +
        target.prefix + " of the last entry of " + state.config_name;
  }
  // --strict: a day that the run cannot use whole says so, in one line, and
  // only where the status would have been 0.
  const std::string not_clean = opt.strict ? not_clean_stations(reports) : std::string();
  if (!not_clean.empty() && end.outcome == Outcome::normal) {
    end.outcome = Outcome::not_clean;
    end.last_words = "wscfetch: not clean: " + not_clean + ": status 4 (--strict)";
  }
  // A configuration that does not read today's folder matters more than an
  // unclean day: 3 wins over 4, and the unclean stations are still named.
  if (!entry_added) {
    if (end.outcome == Outcome::not_clean) end.last_words = "wscfetch: not clean: " + not_clean;
    if (!end.last_words.empty()) end.last_words += '\n';
    end.outcome = Outcome::entry_not_added;
    end.last_words += entry_not_added_text(target, state);
  }
  return end;
}

}  // namespace quellix::wscfetch::detail
