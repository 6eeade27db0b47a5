#include "wscfetch/wscfetch.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <set>
#include <sstream>
#include <string_view>

#include "Utilities/run_inputs.hpp"
#include "Utilities/run_state.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/replace_file.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "common/version.hpp"
#include "wscfetch/fetch_rules.hpp"
#include "wscfetch/fetch_run.hpp"
#include "wscfetch/today_entry.hpp"

namespace quellix::wscfetch {
namespace {

constexpr const char* kUsage =
    "usage: wscfetch [options] CONFIG\n"
    "  Downloads today's file of every station of level_station_list.xyz from the\n"
    "  provider into today's folder of CONFIG's last download entry (for example\n"
    "  ..\\..\\wsc\\20261213\\ for the entry ..\\..\\wsc\\20261201\\ON_). Run it in the\n"
    "  watershed's working directory, before quellix CONFIG.\n"
    "options:\n"
    "  --add-entry      add today's download entry to CONFIG when its last entry is\n"
    "                   not today's (the file is replaced whole, its line ends kept)\n"
    "  --base-url URL   where the provider's files are (default\n"
    "                   https://dd.weather.gc.ca/today/hydrometric/csv)\n"
    "  --jobs N         transfers at a time, 1 to 32 (default 4)\n"
    "  --retries N      further attempts after a connection error, a timeout, a\n"
    "                   response cut short, 408, 429 or 5xx; 0 to 10 (default 3)\n"
    "  --timeout S      seconds one attempt may take, 1 to 3600 (default 60)\n"
    "  --quiet          only warnings and failures\n"
    "  --help, -h       this text\n"
    "  --version        the version\n"
    "exit status: 0 every station new, unchanged or missing; 1 a station failed, or\n"
    "  the configuration, the station list or today's folder could not be used;\n"
    "  2 usage error (nothing read or written)\n";

// How a run of wscfetch ends. end_run turns each into the exit status.
enum class RunOutcome {
  answered,         // --help or --version
  stations_done,    // every station ended new, unchanged or missing
  station_failed,   // a station failed: its line says why
  entry_not_added,  // --add-entry could not rewrite CONFIG (the stations were fetched)
  inputs_unusable,  // a reader stopped, no dated last entry, today's folder not made
  usage,            // a wrong command line: nothing read or written
  failed,           // anything else: no HTTP client, out of memory
};

// The one place where a run's outcome becomes its exit status. The run's last
// words (may be empty) go to `err` first, and the usage text after a usage
// error.
int end_run(RunOutcome outcome, const std::string& last_words, std::ostream& err) {
  if (!last_words.empty()) err << last_words << '\n';
  if (outcome == RunOutcome::usage) err << kUsage;
  err.flush();
  switch (outcome) {
    case RunOutcome::answered:
    case RunOutcome::stations_done:
      return 0;
    case RunOutcome::usage:
      return 2;
    case RunOutcome::station_failed:
    case RunOutcome::entry_not_added:
    case RunOutcome::inputs_unusable:
    case RunOutcome::failed:
      break;
  }
  return 1;
}

// A step that ends the run before any station is reported: how, and its last words.
struct EarlyEnd {
  RunOutcome outcome;
  std::string last_words;
};

bool parse_int(std::string_view text, int low, int high, int& out) {
  int value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// The options that are flags, and those that take a whole number in a range
// (`range` as the error message says it).
struct FlagOption {
  std::string_view name;
  bool Options::*target;
};
constexpr FlagOption kFlagOptions[] = {{"--help", &Options::help},
                                       {"-h", &Options::help},
                                       {"--version", &Options::version},
                                       {"--quiet", &Options::quiet},
                                       {"--add-entry", &Options::add_entry}};
struct NumberOption {
  std::string_view name;
  int low, high;
  int Options::*target;
  std::string_view range;
};
constexpr NumberOption kNumberOptions[] = {
    {"--jobs", 1, 32, &Options::jobs, "a whole number from 1 to 32"},
    {"--retries", 0, 10, &Options::retries, "a whole number from 0 to 10"},
    {"--timeout", 1, 3600, &Options::timeout_s, "a whole number of seconds from 1 to 3600"}};

// Takes args[i], and the next argument too when it is args[i]'s value.
bool take_argument(const std::vector<std::string>& args, std::size_t& i, Options& out,
                   std::string& error) {
  std::string arg = args[i];
  std::string value;
  bool has_value = false;
  if (arg.starts_with("--")) {
    if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      has_value = true;
    }
  }
  for (const FlagOption& flag : kFlagOptions) {
    if (arg != flag.name) continue;
    if (has_value) {
      error = arg + " takes no value";
      return false;
    }
    out.*flag.target = true;
    return true;
  }
  const bool takes_value =
      arg == "--base-url" || std::any_of(std::begin(kNumberOptions), std::end(kNumberOptions),
                                         [&arg](const NumberOption& n) { return arg == n.name; });
  if (takes_value && !has_value) {
    if (i + 1 >= args.size()) {
      error = arg + " needs a value";
      return false;
    }
    value = args[++i];
  }
  for (const NumberOption& number : kNumberOptions) {
    if (arg != number.name) continue;
    if (parse_int(value, number.low, number.high, out.*number.target)) return true;
    error = arg + " must be " + std::string(number.range) + ", not \"" + value + "\"";
    return false;
  }
  if (arg == "--base-url") {
    if (valid_base_url(value)) {
      out.base_url = value;
      return true;
    }
    error = "--base-url must be an http:// or https:// address, not \"" + value + "\"";
    return false;
  }
  if (arg.size() > 1 && arg.front() == '-') {
    error = "unknown option " + arg;
    return false;
  }
  if (!out.config.empty()) {
    error = "one CONFIG only; \"" + arg + "\" is a second one";
    return false;
  }
  out.config = arg;
  return true;
}

// Replaces the configuration with `bytes`, whole. 0 or an errno value.
int rewrite_config(const std::string& name, const std::string& bytes) {
  int error = 0;
  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(native_path(name), error);
  if (!file) return error;
  if ((error = file->write(bytes.data(), bytes.size())) != 0) return error;
  bool held = false;
  return file->commit(held);
}

std::string without_trailing_separator(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// The configuration and the station list through the run's own preamble
// (without the calendar, which a download does not need), their console lines
// into `console`. A reader that stops throws its RunStop. Leaves today's date
// in `state.cday` and the entries both as written and after the date rule.
// A configuration named with its folder is read in that folder, and today's
// files go where its entries lead from there.
void read_inputs(const Options& opt, const Clock& clock, RunConsole& console, RunState& state,
                 std::ostream& err) {
  state.clock = clock;
  const std::string config = enter_config_folder(opt.config, err, "wscfetch");
  PreambleSteps steps;
  steps.calendar = false;
  open_run_inputs(state, console, config, steps);
}

// Today's entry and folder, from CONFIG's last download entry.
TodayEntry today_target(const RunState& state, const std::string& cday) {
  const std::string& cfg = state.cfgfile;
  if (state.entries.empty() || trim_right(state.entries.back()).empty()) {
    throw EarlyEnd{RunOutcome::inputs_unusable,
                   "wscfetch: " + cfg +
                       " has no download entry to take today's folder from (a line such as "
                       "..\\..\\wsc\\" +
                       cday + "\\ON_ after the :outputFile line)"};
  }
  TodayEntry target;
  std::string error;
  if (!today_entry(state.entries.back(), cday, target, error)) {
    throw EarlyEnd{RunOutcome::inputs_unusable, "wscfetch: " + cfg + ": " + error};
  }
  return target;
}

// Today's folder only: an earlier download's folder is never written.
void make_today_folder(const TodayEntry& target) {
  const std::string folder = native_path(without_trailing_separator(target.folder));
  if (const int e = platform::make_folder(folder); e != 0) {
    throw EarlyEnd{RunOutcome::inputs_unusable, "wscfetch: cannot create today's folder " +
                                                    target.folder + ": " + std::strerror(e)};
  }
}

// With --add-entry, adds today's entry to CONFIG when its last entry as
// written is another, and says so. False when CONFIG could not be read again
// or rewritten (said on `err`); `reads_today` is set when the entry was added.
bool add_today_entry(const Options& opt, const RunState& state, const TodayEntry& target,
                     bool& reads_today, std::ostream& err) {
  if (!opt.add_entry || state.entries_written.empty() ||
      trim_right(state.entries_written.back()) == target.entry) {
    return true;
  }
  const std::string& cfg = state.cfgfile;
  std::string bytes;
  if (!read_file(cfg, bytes)) {
    err << "wscfetch: cannot read " << cfg << " again to add today's entry\n";
    return false;
  }
  if (const int e = rewrite_config(cfg, with_entry_added(bytes, target.entry)); e != 0) {
    err << "wscfetch: cannot rewrite " << cfg << " to add today's entry " << target.entry << ": "
        << std::strerror(e) << '\n';
    return false;
  }
  reads_today = true;
  if (!opt.quiet) err << "wscfetch: " << cfg << ": added the entry " << target.entry << '\n';
  return true;
}

// A configuration whose run would not read today's folder gets the line to add.
void warn_unless_read(const RunState& state, const TodayEntry& target, std::ostream& err) {
  err << "wscfetch: warning: " << state.cfgfile << " does not read today's folder " << target.folder
      << " (its last entry is " << trim_right(state.entries.back())
      << "); add this line at its end, or run wscfetch with --add-entry:\n"
      << target.entry << '\n';
}

// The stations to fetch: one job per distinct listed station. A listed number
// that is not a station number gets its failed report here, and no job.
struct Plan {
  std::vector<StationReport> reports;  // one per distinct station, in the list's order
  std::vector<StationJob> jobs;
  std::vector<std::size_t> job_of;  // report index -> job index, or npos
};

Plan plan_jobs(const std::vector<std::string>& stations, const std::string& base_url,
               const TodayEntry& target) {
  Plan plan;
  std::set<std::string> seen;
  for (const std::string& id : stations) {
    if (!seen.insert(id).second) continue;
    StationReport r;
    r.station = id;
    if (!valid_station(id)) {
      r.outcome = Outcome::failed;
      r.reason = "not a station number (seven digits and capital letters)";
      plan.job_of.push_back(std::string::npos);
    } else {
      plan.job_of.push_back(plan.jobs.size());
      plan.jobs.push_back({id, source_url(base_url, target.province, id),
                           native_path(target.folder + daily_file_name(target.province, id))});
    }
    plan.reports.push_back(std::move(r));
  }
  return plan;
}

std::unique_ptr<HttpClient> make_client(const Options& opt, const Environment& env) {
  HttpSettings settings;
  settings.user_agent = std::string("wscfetch/") + kVersion;
  settings.total_timeout_s = opt.timeout_s;
  settings.connect_timeout_s = std::min(opt.timeout_s, 10);
  std::string error;
  std::unique_ptr<HttpClient> client = env.make_client(settings, error);
  if (!client) throw EarlyEnd{RunOutcome::failed, "wscfetch: " + error};
  return client;
}

// Fetches the plan's jobs and puts each job's report in its station's place.
// On a terminal, and not --quiet, standard error counts the stations done.
void fetch_jobs(Plan& plan, const Options& opt, const Environment& env, std::ostream& err) {
  if (plan.jobs.empty()) return;
  std::unique_ptr<HttpClient> client = make_client(opt, env);
  FetchSettings fetch;
  fetch.jobs = opt.jobs;
  fetch.retry.retries = opt.retries;
  fetch.retry.base_delay_ms = env.retry_base_ms;
  const bool show_progress = env.terminal && !opt.quiet;
  ProgressFn progress;
  if (show_progress) {
    progress = [&err](std::size_t done, std::size_t total) {
      err << "\rwscfetch: " << done << " of " << total << " stations" << std::flush;
    };
    progress(0, plan.jobs.size());
  }
  const WarningFn warn = [&err, show_progress](const std::string& text) {
    if (show_progress) err << '\r' << std::string(40, ' ') << '\r';
    err << "wscfetch: warning: " << text << '\n' << std::flush;
  };
  std::vector<StationReport> fetched = fetch_stations(*client, plan.jobs, fetch, progress, warn);
  if (show_progress) err << '\r' << std::string(40, ' ') << '\r' << std::flush;
  for (std::size_t k = 0; k < plan.reports.size(); ++k) {
    if (plan.job_of[k] != std::string::npos) plan.reports[k] = std::move(fetched[plan.job_of[k]]);
  }
}

// One line per station on `out` (--quiet: failures only), the total on `err`.
RunOutcome report(const std::vector<StationReport>& reports, const TodayEntry& target,
                  const Options& opt, bool entry_added, std::ostream& out, std::ostream& err) {
  std::size_t counts[4] = {0, 0, 0, 0};
  for (const StationReport& r : reports) {
    ++counts[static_cast<int>(r.outcome)];
    if (!opt.quiet || r.outcome == Outcome::failed) out << summary_line(r) << '\n';
  }
  out.flush();
  if (!opt.quiet) {
    err << "wscfetch: " << reports.size() << " stations into " << target.folder << ": " << counts[0]
        << " new, " << counts[1] << " unchanged, " << counts[2] << " missing, " << counts[3]
        << " failed\n";
  }
  if (counts[static_cast<int>(Outcome::failed)] > 0) return RunOutcome::station_failed;
  return entry_added ? RunOutcome::stations_done : RunOutcome::entry_not_added;
}

// The run after its command line: the inputs, today's folder and entry, the
// stations, the report. `console` receives the readers' console lines.
RunOutcome fetch_today(const Options& opt, const Environment& env, RunConsole& console,
                       std::ostream& out, std::ostream& err) {
  RunState state;
  read_inputs(opt, env.clock, console, state, err);
  const std::string& cday = state.cday;
  const TodayEntry target = today_target(state, cday);
  make_today_folder(target);
  bool reads_today = target.date == cday;
  const bool entry_added = add_today_entry(opt, state, target, reads_today, err);
  if (!reads_today) warn_unless_read(state, target, err);
  Plan plan = plan_jobs(state.idsta, opt.base_url, target);
  fetch_jobs(plan, opt, env, err);
  return report(plan.reports, target, opt, entry_added, out, err);
}

}  // namespace

bool parse_options(const std::vector<std::string>& args, Options& out, std::string& error) {
  out = Options{};
  out.base_url = std::string(kDefaultBaseUrl);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!take_argument(args, i, out, error)) return false;
  }
  if (out.config.empty() && !out.help && !out.version) {
    error = "CONFIG is missing";
    return false;
  }
  return true;
}

int run_wscfetch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const Environment& env) {
  Options opt;
  std::string error;
  if (!parse_options(args, opt, error))
    return end_run(RunOutcome::usage, "wscfetch: " + error, err);
  if (opt.help) {
    out << "wscfetch " << kVersion << ": today's provider files of a watershed, before its run\n"
        << kUsage;
    return end_run(RunOutcome::answered, {}, err);
  }
  if (opt.version) {
    out << "wscfetch " << kVersion << '\n';
    return end_run(RunOutcome::answered, {}, err);
  }
  // The readers' console lines are shown only when one of them stops.
  RunConsole console;
  try {
    return end_run(fetch_today(opt, env, console, out, err), {}, err);
  } catch (const EarlyEnd& end) {
    return end_run(end.outcome, end.last_words, err);
  } catch (const RunStop& stop) {
    return end_run(RunOutcome::inputs_unusable,
                   console.warnings_str() + console.str() + stop.text(), err);
  } catch (const std::bad_alloc&) {
    return end_run(RunOutcome::failed, "wscfetch: out of memory", err);
  } catch (const std::exception& e) {
    return end_run(RunOutcome::failed, std::string("wscfetch: ") + e.what(), err);
  }
}

}  // namespace quellix::wscfetch
