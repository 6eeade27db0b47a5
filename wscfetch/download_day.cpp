// The day's download: today's folder made and held, what a killed run left
// removed, today's entry added when asked, the warnings of a configuration
// that would not read today's folder, the stations planned and fetched, and
// the last words of a download stopped by a signal.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Utilities/config_warnings.hpp"
#include "common/files.hpp"
#include "common/interrupt.hpp"
#include "common/platform.hpp"
#include "common/replace_file.hpp"
#include "common/text.hpp"
#include "common/version.hpp"
#include "wscfetch/fetch_rules.hpp"
#include "wscfetch/wscfetch_steps.hpp"

namespace quellix::wscfetch::detail {
namespace {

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

}  // namespace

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

}  // namespace quellix::wscfetch::detail
