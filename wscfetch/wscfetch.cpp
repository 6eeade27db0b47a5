#include "wscfetch/wscfetch.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <new>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "Utilities/config_warnings.hpp"
#include "Utilities/run_inputs.hpp"
#include "Utilities/run_state.hpp"
#include "common/command_line.hpp"
#include "common/download_lock.hpp"
#include "common/files.hpp"
#include "common/interrupt.hpp"
#include "common/platform.hpp"
#include "common/replace_file.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "common/version.hpp"
#include "wscfetch/fetch_rules.hpp"
#include "wscfetch/fetch_run.hpp"
#include "wscfetch/new_year.hpp"
#include "wscfetch/today_entry.hpp"

namespace quellix::wscfetch {
namespace {

// The usage in three parts: the --ca-file option is shown only where a
// certificate file can be named.
constexpr const char* kUsageHead =
    "usage: wscfetch [options] CONFIG\n"
    "  Downloads today's file of every station of level_station_list.xyz from the\n"
    "  provider into today's folder of CONFIG's last download entry (for example\n"
    "  ..\\..\\wsc\\20261213\\ for the entry ..\\..\\wsc\\20261201\\ON_). Run it in the\n"
    "  watershed's working directory, before quellix CONFIG.\n"
    "options:\n"
    "  --add-entry      add today's download entry to CONFIG when its last entry is\n"
    "                   not today's (CONFIG is replaced whole, its encoding, line\n"
    "                   ends and quotes kept; one that cannot be kept is left alone)\n"
    "  --entry-only     add today's entry as --add-entry does, and download nothing\n"
    "                   (today's folder filled by another configuration's download)\n"
    "  --new-year       download nothing; write next year's configuration from\n"
    "                   CONFIG (2027_level.cfg from 2026_level.cfg): its header\n"
    "                   lines, its product of 1 January, today's entry as its only\n"
    "                   entry; and next year's yearly record list when CONFIG's\n"
    "                   year has one. A file already there is left as it is\n"
    "  --product NAME   with --new-year: next year's product, for a CONFIG whose\n"
    "                   product's name does not begin with its year's 0101\n"
    "  --base-url URL   where the provider's files are (default: the environment's\n"
    "                   WSCFETCH_BASE_URL, else\n"
    "                   https://dd.weather.gc.ca/today/hydrometric/csv)\n";
constexpr const char* kUsageCaFile =
    "  --ca-file FILE   trust the certificates in FILE (PEM) in place of the\n"
    "                   system's\n";
constexpr const char* kUsageTail =
    "  --jobs N         transfers at a time, 1 to 32 (default 4)\n"
    "  --retries N      further attempts after a connection error, a timeout, a\n"
    "                   response cut short, 408, 429 or 5xx; 0 to 10 (default 3)\n"
    "  --timeout S      seconds one attempt may take, 1 to 3600 (default 60)\n"
    "  --strict         end with status 4, not 0, when the day is not clean: a\n"
    "                   station missing today (HTTP 404 or 410) or today's file of a\n"
    "                   station without readings\n"
    "  --quiet          only warnings and failures\n"
    "  --help, -h       this text\n"
    "  --version        the version\n"
    "exit status: 0 every station new, unchanged or missing; 1 a station failed, no\n"
    "  station had a file, or the configuration, the station list or today's folder\n"
    "  could not be used; 2 usage error (nothing read or written); 3 today's entry\n"
    "  could not be added to CONFIG (the last line says so; it wins over 4); 4 with\n"
    "  --strict: all fetched, but a station is missing or without readings today\n"
    "  (the last line names them). --new-year: 0 written or already there; 1 not\n"
    "  written (CONFIG's year not ended, no dated last entry, a file not written);\n"
    "  2 also when next year's product must be named with --product\n";
const std::string kUsage =
    std::string(kUsageHead) + (platform::kCertificateFileAccepted ? kUsageCaFile : "") + kUsageTail;

// How a run of wscfetch ends. finish turns each into the exit status.
enum class Outcome {
  answered,         // --help or --version
  normal,           // every station ended new, unchanged or missing
  station_failed,   // a station failed: its line says why
  nothing_found,    // every station missing: most likely a wrong address or prefix
  not_clean,        // --strict: all done, but a station missing or without readings today
  entry_not_added,  // --add-entry could not rewrite CONFIG (the stations were fetched)
  inputs_unusable,  // a reader stopped, no dated last entry, today's folder not made
  folder_busy,      // another wscfetch kept today's folder past the wait
  not_written,      // --new-year: a file of the next year could not be written
  usage,            // a wrong command line: nothing read or written
  product_unnamed,  // --new-year needs --product: nothing written, the line says what to run
  failed,           // anything else: no HTTP client, out of memory
};

// How the run ends and its last words (may be empty): thrown by a step that
// ends it before any station is reported, returned by the report.
struct Ending {
  Outcome outcome;
  std::string last_words;
};

// The exit map: the one place where a run's ending becomes its exit status.
// The last words go to `err` first, and the usage text after a usage error.
int finish(const Ending& ending, std::ostream& err) {
  if (!ending.last_words.empty()) err << ending.last_words << '\n';
  if (ending.outcome == Outcome::usage) err << kUsage;
  err.flush();
  switch (ending.outcome) {
    case Outcome::answered:
    case Outcome::normal:
      return 0;
    case Outcome::usage:
    case Outcome::product_unnamed:
      return 2;
    case Outcome::entry_not_added:
      return 3;
    case Outcome::not_clean:
      return 4;
    case Outcome::station_failed:
    case Outcome::nothing_found:
    case Outcome::inputs_unusable:
    case Outcome::folder_busy:
    case Outcome::not_written:
    case Outcome::failed:
      break;
  }
  return 1;
}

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
                                       {"--add-entry", &Options::add_entry},
                                       {"--strict", &Options::strict},
                                       {"--entry-only", &Options::entry_only},
                                       {"--new-year", &Options::new_year}};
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

// An option as written: its name, and its value when written "--name=value".
struct WrittenOption {
  std::string name;
  std::string value;
  bool has_value = false;
};

WrittenOption written_option(std::string arg) {
  if (windows_help(arg)) arg = "--help";
  WrittenOption o;
  if (arg.starts_with("--")) {
    if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
      o.value = arg.substr(eq + 1);
      o.has_value = true;
      arg.resize(eq);
    }
  }
  o.name = std::move(arg);
  return o;
}

bool takes_value(std::string_view name) {
  return name == "--base-url" || name == "--ca-file" || name == "--product" ||
         std::any_of(std::begin(kNumberOptions), std::end(kNumberOptions),
                     [name](const NumberOption& n) { return name == n.name; });
}

// Sets the option `name`, one that takes a value, to `value`; false with
// `error` when the value will not do.
bool take_value(const std::string& name, const std::string& value, Options& out,
                std::string& error) {
  for (const NumberOption& number : kNumberOptions) {
    if (name != number.name) continue;
    if (parse_int(value, number.low, number.high, out.*number.target)) return true;
    error = name + " must be " + std::string(number.range) + ", not \"" + value + "\"";
    return false;
  }
  if (name == "--base-url") {
    if (valid_base_url(value)) {
      out.base_url = value;
      out.base_url_given = true;
      return true;
    }
    error = "--base-url must be an http:// or https:// address, not \"" + value + "\"";
    return false;
  }
  if (name == "--product") {
    // A slash ends the items of a configuration line: the run would read
    // "level/20270101_lvl.tb0" as "level".
    if (value.find('/') != std::string::npos) {
      error = "--product names its folder with a backslash (level\\20270101_lvl.tb0), not \"" +
              value + "\": a slash ends a name in the configuration";
      return false;
    }
    if (trim_right(value).empty()) {
      error = "--product needs the next year's product's name";
      return false;
    }
    out.product = value;
    return true;
  }
  // --ca-file
  if (!platform::kCertificateFileAccepted) {
    error =
        "--ca-file is not for Windows: wscfetch.exe trusts the certificates of the Windows "
        "certificate store (add one with: certutil -user -addstore Root FILE)";
    return false;
  }
  if (value.empty()) {
    error = "--ca-file needs a file name";
    return false;
  }
  out.ca_file = value;
  return true;
}

// Takes args[i], and the next argument too when it is args[i]'s value.
bool take_argument(const std::vector<std::string>& args, std::size_t& i, Options& out,
                   std::string& error) {
  WrittenOption o = written_option(args[i]);
  for (const FlagOption& flag : kFlagOptions) {
    if (o.name != flag.name) continue;
    if (o.has_value) {
      error = o.name + " takes no value";
      return false;
    }
    out.*flag.target = true;
    return true;
  }
  if (takes_value(o.name)) {
    if (!o.has_value) {
      if (i + 1 >= args.size()) {
        error = o.name + " needs a value";
        return false;
      }
      o.value = args[++i];
    }
    return take_value(o.name, o.value, out, error);
  }
  // On Windows "/add-entry" is an option written by habit, never a CONFIG.
  if ((o.name.size() > 1 && o.name.front() == '-') || windows_option(o.name)) {
    error = "unknown option " + o.name;
    return false;
  }
  if (!out.config.empty()) {
    error = "one CONFIG only; \"" + o.name + "\" is a second one";
    return false;
  }
  out.config = o.name;
  return true;
}

// Writes `bytes` as the file `name`, whole: under a temporary name beside it,
// then renamed over it (a configuration rewritten, or a new one). 0 or an
// errno value.
int write_whole_file(const std::string& name, const std::string& bytes) {
  int error = 0;
  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(native_path(name), error);
  if (!file) return error;
  if ((error = file->write(bytes.data(), bytes.size())) != 0) return error;
  bool held = false;
  return file->commit(held);
}

// The configuration and the station list through the run's own preamble
// (without the calendar, which a download does not need), their console lines
// into `console`. A reader that stops throws its RunStop. Leaves today's date
// in `state.today_yyyymmdd` and the entries both as written and after the date rule.
// A configuration named with its folder is read in that folder, and today's
// files go where its entries lead from there.
void read_inputs(const Options& opt, const Clock& clock, RunConsole& console, RunState& state,
                 std::ostream& err) {
  state.clock = clock;
  const std::string config = enter_config_folder(opt.config, err, "wscfetch");
  PreambleSteps steps;
  steps.calendar = false;
  steps.level_thresholds = false;
  open_run_inputs(state, console, config, steps);
}

// Today's entry and folder, from CONFIG's last download entry.
TodayEntry today_target(const RunState& state, const std::string& today_yyyymmdd) {
  const std::string& cfg = state.config_name;
  if (state.entries.empty() || trim_right(state.entries.back()).empty()) {
    throw Ending{Outcome::inputs_unusable,
                 "wscfetch: " + cfg +
                     " has no download entry to take today's folder from (a line such as "
                     "..\\..\\wsc\\" +
                     today_yyyymmdd + "\\ON_ after the :outputFile line)"};
  }
  TodayEntry target;
  std::string error;
  if (!today_entry(state.entries.back(), today_yyyymmdd, target, error)) {
    throw Ending{Outcome::inputs_unusable, "wscfetch: " + cfg + ": " + error};
  }
  return target;
}

// Today's folder, and the folders that lead to it when they are missing (the
// first download of a new watershed has no download folder yet); nothing off
// that path. An earlier download's folder is never written. Says so on `err`
// when it made more than today's folder.
void make_today_folder(const TodayEntry& target, std::ostream& err) {
  const std::string& folder = target.folder;  // ends with its separator
  // Where a folder name may end: before each separator, but not inside a
  // root ("/", "D:\", "\\server\share\"), which is never made.
  std::size_t from = 0;
  while (from < folder.size() && is_separator(folder[from])) ++from;
  if (from >= 2) {  // a network share: its server and share name are the root
    for (int parts = 0; parts < 2 && from < folder.size(); ++parts) {
      while (from < folder.size() && !is_separator(folder[from])) ++from;
      while (from < folder.size() && is_separator(folder[from])) ++from;
    }
  }
  std::string first_made;
  for (std::size_t end = from; end < folder.size(); ++end) {
    if (!is_separator(folder[end]) || is_separator(folder[end - 1]) || folder[end - 1] == ':') {
      continue;
    }
    const std::string native = native_path(folder.substr(0, end));
    if (platform::file_info(native).kind == platform::Kind::directory) continue;
    if (const int e = platform::make_folder(native); e != 0) {
      throw Ending{Outcome::inputs_unusable,
                   "wscfetch: cannot create today's folder " + folder +
                       (end + 1 < folder.size() ? " (at " + folder.substr(0, end + 1) + ")" : "") +
                       ": " + std::strerror(e)};
    }
    if (first_made.empty()) first_made = folder.substr(0, end + 1);
  }
  if (!first_made.empty() && first_made != folder) {
    err << "wscfetch: created the missing folders from " << first_made << " down to today's folder "
        << folder << '\n';
  }
}

// What adding today's entry came to.
enum class EntryStep {
  not_wanted,    // no --add-entry (or no entry at all)
  already_last,  // CONFIG's last entry is today's
  added,         // today's entry added, and said
  not_added,     // CONFIG could not be read again, kept as written or rewritten: said
};

// With --add-entry, adds today's entry to CONFIG when its last entry as
// written is another, and says so. Called under the folder's lock. CONFIG
// keeps its encoding, line ends and quotes; one that cannot keep them is left
// as it was (not_added, said on `err`).
EntryStep add_today_entry(const Options& opt, const RunState& state, const TodayEntry& target,
                          std::ostream& err) {
  if (!opt.add_entry || state.entries_written.empty()) return EntryStep::not_wanted;
  if (trim_right(state.entries_written.back()) == target.entry) return EntryStep::already_last;
  const std::string& cfg = state.config_name;
  std::string bytes;
  if (!read_file(cfg, bytes)) {
    err << "wscfetch: cannot read " << cfg << " again to add today's entry\n";
    return EntryStep::not_added;
  }
  // Read again under the folder's lock: a run that held it before this one may
  // have added the entry since this run read the configuration.
  if (ends_with_entry(bytes, target.entry)) return EntryStep::already_last;
  const EntryAdded added = with_entry_added(bytes, target.entry);
  if (!added.added) {
    err << "wscfetch: " << cfg << " left as it was: " << added.why << '\n';
    return EntryStep::not_added;
  }
  if (const int e = write_whole_file(cfg, added.bytes); e != 0) {
    err << "wscfetch: cannot rewrite " << cfg << " to add today's entry " << target.entry << ": "
        << std::strerror(e) << '\n';
    return EntryStep::not_added;
  }
  if (!opt.quiet) err << "wscfetch: " << cfg << ": added the entry " << target.entry << '\n';
  return EntryStep::added;
}

// The last line of a run whose entry could not be added: status 3.
std::string entry_not_added_text(const TodayEntry& target, const RunState& state) {
  return "wscfetch: today's entry " + target.entry + " was not added to " + state.config_name +
         " (see above): add it as its last line";
}

// Temporary files that a wscfetch killed outright left beside what a run
// writes (today's station files, CONFIG) are removed, and named once.
void remove_left_temporaries(const RunState& state, const TodayEntry& target, std::ostream& err) {
  std::vector<std::string> names = {state.config_name};
  for (const std::string& id : state.station_ids) {
    if (valid_station(id)) names.push_back(target.folder + daily_file_name(target.province, id));
  }
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(native_path(name));
  std::vector<std::string> removed;
  for (const LeftTemporary& t : left_temporaries(paths)) {
    const std::string path = paths[t.target] + t.suffix;
    platform::remove_file(path);
    if (platform::file_info(path).kind == platform::Kind::missing) {
      removed.push_back(names[t.target] + t.suffix);
    }
  }
  if (!removed.empty())
    err << "wscfetch: warning: removed " << left_temporaries_text(removed) << '\n';
}

// Today's year, from the clock's date that the run's preamble keeps.
int today_year(const RunState& state) {
  int year = 0;
  std::from_chars(
      state.today_yyyymmdd.data(),
      state.today_yyyymmdd.data() + std::min<std::size_t>(4, state.today_yyyymmdd.size()), year);
  return year;
}

// A configuration whose run would not read today's folder gets the line to add.
// A configuration of a year that has ended reads its last entry as written
// (the date rule moves none of its entries): said, since the same
// configuration read today's folder during that year.
void warn_unless_read(const RunState& state, const TodayEntry& target, std::ostream& err) {
  const bool year_ended = today_year(state) > state.year_run;
  err << "wscfetch: warning: " << state.config_name << " does not read today's folder "
      << target.folder << " (its last entry is " << trim_right(state.entries.back())
      << (year_ended
              ? ", read as written: the run's year " + std::to_string(state.year_run) + " has ended"
              : std::string())
      << "); add this line at its end, or run wscfetch with --add-entry:\n"
      << target.entry << '\n';
}

// The configuration of the year before today's, fetched for today while the
// next year's configuration does not exist: its run puts today's readings
// in no product, so the new year is to be started (a forgotten step would
// otherwise read as a good day in the log).
void warn_new_year_not_started(const RunState& state, std::ostream& err) {
  const int year_now = today_year(state);
  if (year_now != state.year_run + 1) return;
  const std::string next = next_year_config(state);
  if (file_exists(next)) return;
  err << "wscfetch: warning: the year of " << state.config_name << " has ended: its run puts "
      << "today's readings in no product; start " << year_now << " with wscfetch --new-year "
      << state.config_name << " (it writes " << next << ")\n";
}

// The stations to fetch: one job per distinct listed station. A listed number
// that is not a station number gets its failed report here, and no job.
struct Plan {
  std::vector<StationReport> reports;  // one per distinct station, in the list's order
  std::vector<StationJob> jobs;
  std::vector<std::size_t> job_of;  // report index -> job index, or npos
};

// `id` with its small letters as capitals.
std::string in_capitals(std::string id) {
  for (char& c : id) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return id;
}

Plan plan_jobs(const std::vector<std::string>& stations, const std::string& base_url,
               const TodayEntry& target, std::ostream& err) {
  Plan plan;
  std::set<std::string> seen;
  for (const std::string& id : stations) {
    if (!seen.insert(id).second) continue;
    StationReport r;
    r.station = id;
    if (!valid_station(id)) {
      r.result = FetchResult::failed;
      r.reason = "not a station number (seven digits and capital letters)";
      // Only capitals reach the provider's names: a number written in small letters is not
      // fetched under another name, but named with the capitals it needs.
      if (const std::string upper = in_capitals(id); valid_station(upper)) {
        r.reason = "write station numbers in capitals: " + upper;
        err << "wscfetch: " << id << ": " << r.reason << '\n';
      }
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
  settings.ca_file = opt.ca_file;
  settings.total_timeout_s = opt.timeout_s;
  settings.connect_timeout_s = std::min(opt.timeout_s, 10);
  std::string error;
  std::unique_ptr<HttpClient> client = env.make_client(settings, error);
  if (!client) throw Ending{Outcome::failed, "wscfetch: " + error};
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

// The run's clock as seconds since 1970 UTC (the clock gives local time).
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

// One line per station on `out` (--quiet: failures only), each gauge that
// seems to have stopped reporting and the total on `err`; how the run ends.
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

// Holds the download folder (the one that holds the dated folders) for this
// run: one wscfetch at a time writes into it and rewrites its configuration,
// and no run reads it meanwhile (runs hold it shared while they read their
// downloads, download_lock.hpp). The lock file lies beside the dated folders,
// which hold only the provider's files; the operating system drops the lock when the
// process ends, however it ends.
class FolderLock {
 public:
  FolderLock(const TodayEntry& target, const Environment& env, std::ostream& err) {
    const std::string root = download_root(target.folder);
    const std::string file = native_path(download_lock_file(root));
    int error = 0;
    fd_ = wait_for_lock(
        file, false, env.lock_wait_ms,
        [&] {
          err << "wscfetch: another wscfetch is downloading into " << root
              << "; waiting for it to end (at most " << wait_text(env.lock_wait_ms) << ")\n"
              << std::flush;
        },
        error);
    if (fd_ >= 0) return;
    if (error != EWOULDBLOCK) {
      throw Ending{Outcome::inputs_unusable, "wscfetch: cannot lock the download folder " + root +
                                                 " (" + download_lock_file(root) +
                                                 "): " + std::strerror(error)};
    }
    throw Ending{Outcome::folder_busy, "wscfetch: another wscfetch is still downloading into " +
                                           root + " after " + wait_text(env.lock_wait_ms) +
                                           ": nothing was fetched; run again when it has ended"};
  }
  ~FolderLock() { platform::unlock_file(fd_); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// --ca-file names a file from where wscfetch was started, before CONFIG's folder is entered.
void resolve_ca_file(Options& opt) {
  if (opt.ca_file.empty()) return;
  opt.ca_file = platform::absolute_path(opt.ca_file);
  if (const int e = platform::input_status(opt.ca_file); e != 0) {
    throw Ending{Outcome::inputs_unusable,
                 "wscfetch: cannot read the --ca-file " + opt.ca_file + ": " +
                     (e == platform::kNotAFile ? "not a file" : std::strerror(e))};
  }
}

// What an interrupt leaves said: how many station files were stored and
// whether today's entry was added, so that a person knows what the stopped
// download left (the files stored are whole; the rest are as they were).
enum class StopEntry : int { none, added, not_added };
std::atomic<std::size_t> g_stop_stations{0};
std::atomic<StopEntry> g_stop_entry{StopEntry::none};

void put(char*& at, const char* end, std::string_view text) noexcept {
  for (const char c : text) {
    if (at != end) *at++ = c;
  }
}

void put_number(char*& at, const char* end, std::size_t n) noexcept {
  char digits[24];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0 && k < 24);
  while (k > 0) put(at, end, std::string_view(&digits[--k], 1));
}

void say_stopped(int code) noexcept {
  char line[256];
  char* at = line;
  const char* const end = line + sizeof line;
  put(at, end, "wscfetch: stopped by a signal (");
  put(at, end, platform::interrupt_name(code));
  put(at, end, "): ");
  put_number(at, end, files_stored());
  put(at, end, " of ");
  put_number(at, end, g_stop_stations.load());
  put(at, end, " station files stored");
  switch (g_stop_entry.load()) {
    case StopEntry::added:
      put(at, end, ", today's entry added");
      break;
    case StopEntry::not_added:
      put(at, end, ", today's entry not added");
      break;
    case StopEntry::none:
      break;
  }
  put(at, end, platform::kLineEnd);  // as the C runtime ends a console line
  platform::write_to_stderr(line, static_cast<std::size_t>(at - line));
}

void say_when_stopped(std::size_t stations, StopEntry entry) {
  g_stop_stations.store(stations);
  g_stop_entry.store(entry);
  interrupt::set_last_words(say_stopped);
}

// The run after its command line: the inputs, today's folder and entry, the
// stations, the report. `console` receives the readers' console lines.
Ending fetch_today(Options opt, const Environment& env, RunConsole& console, std::ostream& out,
                   std::ostream& err) {
  resolve_ca_file(opt);
  RunState state;
  read_inputs(opt, env.clock, console, state, err);
  const std::string& today_yyyymmdd = state.today_yyyymmdd;
  const TodayEntry target = today_target(state, today_yyyymmdd);
  const bool entry_wanted = opt.add_entry && !state.entries_written.empty() &&
                            trim_right(state.entries_written.back()) != target.entry;
  say_when_stopped(state.station_ids.size(), entry_wanted ? StopEntry::not_added : StopEntry::none);
  make_today_folder(target, err);
  const FolderLock lock(target, env, err);
  remove_left_temporaries(state, target, err);
  const EntryStep step = add_today_entry(opt, state, target, err);
  const bool reads_today =
      target.date == today_yyyymmdd || step == EntryStep::added || step == EntryStep::already_last;
  const bool entry_added = step != EntryStep::not_added;
  if (entry_wanted && entry_added && reads_today)
    say_when_stopped(state.station_ids.size(), StopEntry::added);
  if (!reads_today) warn_unless_read(state, target, err);
  warn_new_year_not_started(state, err);
  Plan plan = plan_jobs(state.station_ids, opt.base_url, target, err);
  say_when_stopped(plan.jobs.size(), g_stop_entry.load());
  fetch_jobs(plan, opt, env, err);
  return report(plan, target, opt, state, utc_seconds(env.clock()), entry_added, out, err);
}

// --entry-only: today's entry added to CONFIG as --add-entry adds it, under
// the same lock, and nothing downloaded: no HTTP client is made. In the first
// days of a year the new year's configuration downloads today's folder; the
// old year's configuration only needs the entry that reads it, whose files
// hold the old year's last hours.
Ending add_entry_only(Options opt, const Environment& env, RunConsole& console, std::ostream& err) {
  opt.add_entry = true;
  RunState state;
  read_inputs(opt, env.clock, console, state, err);
  const TodayEntry target = today_target(state, state.today_yyyymmdd);
  const FolderLock lock(target, env, err);
  switch (add_today_entry(opt, state, target, err)) {
    case EntryStep::not_added:
      return {Outcome::entry_not_added, entry_not_added_text(target, state)};
    case EntryStep::already_last:
      if (!opt.quiet) {
        err << "wscfetch: " << state.config_name << ": today's entry " << target.entry
            << " is already its last entry\n";
      }
      break;
    case EntryStep::added:
    case EntryStep::not_wanted:
      break;
  }
  if (!folder_exists(target.folder)) {
    err << "wscfetch: warning: today's folder " << target.folder
        << " is not there: a run reads nothing from it until a download fills it\n";
  }
  return {Outcome::normal, {}};
}

// "2026-12-13" for the clock's "20261213".
std::string iso_day(const std::string& today_yyyymmdd) {
  return today_yyyymmdd.substr(0, 4) + "-" + today_yyyymmdd.substr(4, 2) + "-" +
         today_yyyymmdd.substr(6, 2);
}

// The next year's configuration beside CONFIG, unless one is there: one line
// on `out` says which. Throws the ending of a configuration that cannot be
// made.
void write_next_config(const Options& opt, const RunState& state, const TodayEntry& target,
                       const std::string& next, std::ostream& out) {
  const std::string& cfg = state.config_name;
  if (file_exists(next)) {
    if (!opt.quiet) out << "wscfetch: " << next << " already exists: left as it is\n";
    return;
  }
  const std::string& old_product = state.output.name();
  const std::string next_year = std::to_string(state.year_run + 1);
  if (!opt.product.empty() && trim_right(opt.product) == old_product) {
    throw Ending{Outcome::product_unnamed,
                 "wscfetch: --product " + opt.product + " is the product of " + cfg + ", which " +
                     next_year + "'s rows never replace: name " + next_year + "'s own"};
  }
  std::string bytes;
  if (int e = 0; !read_file(cfg, bytes, e)) {
    throw Ending{Outcome::not_written,
                 "wscfetch: " + next + " not written: " + input_problem(cfg, e == 0 ? ENOENT : e)};
  }
  const NextYearConfig made =
      next_year_config(bytes, state.year_run, state.output.line(), target.entry, opt.product);
  if (made.result == NextYearConfig::Result::product_unnamed) {
    const std::string example = folder_of(made.product) + next_year + "0101_lvl.tb0";
    throw Ending{Outcome::product_unnamed,
                 "wscfetch: " + cfg + " names its product " + made.product +
                     ", which does not begin with " + std::to_string(state.year_run) +
                     "0101: name " + next_year + "'s product with --product, e.g. wscfetch " +
                     "--new-year --product " + platform::shell_word(example) + " " +
                     platform::shell_word(opt.config)};
  }
  if (made.result == NextYearConfig::Result::refused) {
    throw Ending{Outcome::not_written,
                 "wscfetch: " + next + " not written from " + cfg + ": " + made.why};
  }
  if (const int e = write_whole_file(next, made.bytes); e != 0) {
    throw Ending{Outcome::not_written,
                 "wscfetch: cannot write " + next + ": " + write_problem(e, false)};
  }
  if (!opt.quiet) {
    out << "wscfetch: " << next << " written from " << cfg << ": product " << made.product
        << ", entry " << target.entry << '\n';
  }
}

// The next year's yearly record list beside this year's, when this year has
// one, unless one is there: one line on `out` says which, or what to do when
// the record's name does not carry the year. Throws the ending of a list that
// cannot be written.
void write_next_record_list(const Options& opt, int year, std::ostream& out) {
  const std::string list = std::to_string(year) + "_PCdly.cfg";
  const std::string next = std::to_string(year + 1) + "_PCdly.cfg";
  if (!file_exists(list)) return;
  if (file_exists(next)) {
    if (!opt.quiet) out << "wscfetch: " << next << " already exists: left as it is\n";
    return;
  }
  const std::string to_do =
      "write " + next + " naming " + std::to_string(year + 1) + "'s record once that exists";
  std::string bytes;
  if (int e = 0; !read_file(list, bytes, e)) {
    out << "wscfetch: " << next << " not written: " << input_problem(list, e == 0 ? ENOENT : e)
        << "; " << to_do << '\n';
    return;
  }
  const NextYearList made = next_year_record_list(bytes, year);
  if (made.result == NextYearList::Result::no_year) {
    out << "wscfetch: " << list << " names the record " << made.record << ", without the year "
        << year << ": " << next << " not written; " << to_do << '\n';
    return;
  }
  if (made.result == NextYearList::Result::refused) {
    out << "wscfetch: " << next << " not written: " << list << ": " << made.why << "; " << to_do
        << '\n';
    return;
  }
  if (const int e = write_whole_file(next, made.bytes); e != 0) {
    throw Ending{Outcome::not_written,
                 "wscfetch: cannot write " + next + ": " + write_problem(e, false)};
  }
  if (!opt.quiet) {
    out << "wscfetch: " << next << " written from " << list << ": record " << made.record << '\n';
  }
}

// --new-year: the next year's configuration (and yearly record list) from
// CONFIG's, and nothing downloaded. Refused before anything is written while
// today is not past CONFIG's year: today's entry would then be a download of
// CONFIG's own year, and the new year's first rows come only with its own
// downloads. Files already there are never replaced, so a script may call it
// every morning of early January. Under the download folder's lock, as every
// wscfetch that writes a configuration.
Ending start_new_year(const Options& opt, const Environment& env, RunConsole& console,
                      std::ostream& out, std::ostream& err) {
  RunState state;
  read_inputs(opt, env.clock, console, state, err);
  const std::string& cfg = state.config_name;
  const int year = state.year_run;
  const std::string next = next_year_name(cfg, year);
  if (next.empty()) {
    throw Ending{Outcome::inputs_unusable,
                 "wscfetch: " + cfg +
                     ": --new-year needs a configuration whose name begins with its year's four "
                     "digits (2026_level.cfg)"};
  }
  const int year_now = today_year(state);
  if (year_now <= year) {
    throw Ending{Outcome::not_written,
                 "wscfetch: " + next + " not written: " + std::to_string(year + 1) +
                     " has not begun (today is " + iso_day(state.today_yyyymmdd) +
                     "); start it from 1 January " + std::to_string(year + 1)};
  }
  const TodayEntry target = today_target(state, state.today_yyyymmdd);
  const FolderLock lock(target, env, err);
  write_next_config(opt, state, target, next, out);
  write_next_record_list(opt, year, out);
  if (!opt.quiet) {
    const std::string shown = platform::shell_word(folder_of(opt.config) + next);
    out << "wscfetch: next: wscfetch --add-entry " << shown << ", then quellix " << shown << '\n';
  }
  out.flush();
  return {Outcome::normal, {}};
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
  if (out.new_year && (out.add_entry || out.entry_only)) {
    error = std::string("--new-year downloads nothing and leaves CONFIG as it is: not with ") +
            (out.add_entry ? "--add-entry" : "--entry-only");
    return false;
  }
  if (!out.product.empty() && !out.new_year) {
    error = "--product names the next year's product: only with --new-year";
    return false;
  }
  return true;
}

int run_wscfetch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const Environment& env) {
  Options opt;
  std::string error;
  if (!parse_options(args, opt, error)) return finish({Outcome::usage, "wscfetch: " + error}, err);
  if (!opt.base_url_given && env.base_url) {
    // Set but empty is a script's mistake (a variable left unfilled), not a
    // wish for the provider's address.
    if (env.base_url->empty()) {
      return finish({Outcome::usage,
                     "wscfetch: WSCFETCH_BASE_URL is set but empty: give it an http:// or "
                     "https:// address, or unset it for the provider's"},
                    err);
    }
    if (!valid_base_url(*env.base_url)) {
      return finish({Outcome::usage,
                     "wscfetch: WSCFETCH_BASE_URL must be an http:// or https:// address, not \"" +
                         *env.base_url + "\""},
                    err);
    }
    opt.base_url = *env.base_url;
  }
  if (opt.help) {
    out << "wscfetch " << kVersion << ": today's provider files of a watershed, before its run\n"
        << kUsage;
    return finish({Outcome::answered, {}}, err);
  }
  if (opt.version) {
    out << "wscfetch " << kVersion << '\n';
    return finish({Outcome::answered, {}}, err);
  }
  // The readers' console lines are shown only when one of them stops.
  RunConsole console;
  try {
    if (opt.new_year) return finish(start_new_year(opt, env, console, out, err), err);
    if (opt.entry_only) return finish(add_entry_only(opt, env, console, err), err);
    return finish(fetch_today(opt, env, console, out, err), err);
  } catch (const Ending& end) {
    return finish(end, err);
  } catch (const RunStop& stop) {
    return finish({Outcome::inputs_unusable, console.warnings_str() + console.str() + stop.text()},
                  err);
  } catch (const std::bad_alloc&) {
    return finish({Outcome::failed, "wscfetch: out of memory"}, err);
  } catch (const std::exception& e) {
    return finish({Outcome::failed, std::string("wscfetch: ") + e.what()}, err);
  }
}

}  // namespace quellix::wscfetch
