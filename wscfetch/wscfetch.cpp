#include "wscfetch/wscfetch.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <set>
#include <sstream>

#include "Utilities/phases.hpp"
#include "Utilities/run_state.hpp"
#include "Utilities/write_level_tb0.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/replace_file.hpp"
#include "common/stop.hpp"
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

bool parse_int(std::string_view text, int low, int high, int& out) {
  int value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// Today's date as 8 digits, as the run takes it.
std::string today(const Clock& clock) {
  std::string cday, time;
  date_time(clock, cday, time);
  return cday;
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

}  // namespace

const char* usage_text() { return kUsage; }

bool parse_options(const std::vector<std::string>& args, Options& out, std::string& error) {
  out = Options{};
  out.base_url = std::string(kDefaultBaseUrl);
  for (std::size_t i = 0; i < args.size(); ++i) {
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
    const auto take_value = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    const auto flag = [&](bool& target) {
      if (has_value) {
        error = arg + " takes no value";
        return false;
      }
      target = true;
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      if (!flag(out.help)) return false;
    } else if (arg == "--version") {
      if (!flag(out.version)) return false;
    } else if (arg == "--quiet") {
      if (!flag(out.quiet)) return false;
    } else if (arg == "--add-entry") {
      if (!flag(out.add_entry)) return false;
    } else if (arg == "--jobs") {
      if (!take_value()) return false;
      if (!parse_int(value, 1, 32, out.jobs)) {
        error = "--jobs must be a whole number from 1 to 32, not \"" + value + "\"";
        return false;
      }
    } else if (arg == "--retries") {
      if (!take_value()) return false;
      if (!parse_int(value, 0, 10, out.retries)) {
        error = "--retries must be a whole number from 0 to 10, not \"" + value + "\"";
        return false;
      }
    } else if (arg == "--timeout") {
      if (!take_value()) return false;
      if (!parse_int(value, 1, 3600, out.timeout_s)) {
        error = "--timeout must be a whole number of seconds from 1 to 3600, not \"" + value + "\"";
        return false;
      }
    } else if (arg == "--base-url") {
      if (!take_value()) return false;
      if (!valid_base_url(value)) {
        error = "--base-url must be an http:// or https:// address, not \"" + value + "\"";
        return false;
      }
      out.base_url = value;
    } else if (arg.size() > 1 && arg.front() == '-') {
      error = "unknown option " + arg;
      return false;
    } else if (!out.config.empty()) {
      error = "one CONFIG only; \"" + arg + "\" is a second one";
      return false;
    } else {
      out.config = arg;
    }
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
  if (!parse_options(args, opt, error)) {
    err << "wscfetch: " << error << '\n' << kUsage;
    err.flush();
    return 2;
  }
  if (opt.help) {
    out << "wscfetch " << kVersion << ": today's provider files of a watershed, before its run\n"
        << kUsage;
    return 0;
  }
  if (opt.version) {
    out << "wscfetch " << kVersion << '\n';
    return 0;
  }

  try {
    // The configuration and the station list through the run's own readers.
    // Their console lines are shown only when one of them stops.
    RunState state;
    state.clock = env.clock;
    std::ostringstream console;
    const std::string cday = today(env.clock);
    try {
      state.cday = cday;
      take_config_argument(state, opt.config);
      // A configuration that cannot be opened stops as the run itself stops.
      if (!platform::readable_file(native_path(state.cfgfile))) {
        raise_stop(console, stops::config_not_opened, state.cfgfile);
      }
      read_station_list(state, console);
      read_run_config(state, console);
    } catch (const RunStop& stop) {
      err << console.str() << stop.text() << '\n';
      err.flush();
      return 1;
    }
    const std::string& cfg = state.cfgfile;
    if (state.entries.empty() || trim_right(state.entries.back()).empty()) {
      err << "wscfetch: " << cfg
          << " has no download entry to take today's folder from (a line such as ..\\..\\wsc\\"
          << cday << "\\ON_ after the :outputFile line)\n";
      return 1;
    }
    TodayEntry target;
    if (!today_entry(state.entries.back(), cday, target, error)) {
      err << "wscfetch: " << cfg << ": " << error << '\n';
      return 1;
    }

    // Today's folder only: an earlier download's folder is never written.
    const std::string folder = native_path(without_trailing_separator(target.folder));
    if (const int e = platform::make_folder(folder); e != 0) {
      err << "wscfetch: cannot create today's folder " << target.folder << ": " << std::strerror(e)
          << '\n';
      return 1;
    }

    int status = 0;
    bool run_reads_today = target.date == cday;
    if (opt.add_entry) {
      // The configuration's own last entry, before the date rule moved it: a
      // cday that matches no entry's year and month leaves every entry as written.
      const std::vector<std::string> ruled = state.entries;
      std::ostringstream scratch;
      state.cday = "00000000";
      read_run_config(state, scratch);
      const std::string written(trim_right(state.entries.back()));
      state.cday = cday;
      state.entries = ruled;
      if (written != target.entry) {
        std::string bytes;
        if (!read_file(cfg, bytes)) {
          err << "wscfetch: cannot read " << cfg << " again to add today's entry\n";
          status = 1;
        } else if (const int e = rewrite_config(cfg, with_entry_added(bytes, target.entry));
                   e != 0) {
          err << "wscfetch: cannot rewrite " << cfg << " to add today's entry " << target.entry
              << ": " << std::strerror(e) << '\n';
          status = 1;
        } else {
          run_reads_today = true;
          if (!opt.quiet)
            err << "wscfetch: " << cfg << ": added the entry " << target.entry << '\n';
        }
      }
    }
    if (!run_reads_today) {
      err << "wscfetch: warning: " << cfg << " does not read today's folder " << target.folder
          << " (its last entry is " << trim_right(state.entries.back())
          << "); add this line at its end, or run wscfetch with --add-entry:\n"
          << target.entry << '\n';
    }

    // One job per distinct station; a listed number that is not one is reported, not fetched.
    std::vector<StationReport> reports;
    std::vector<StationJob> jobs;
    std::vector<std::size_t> job_of;  // report index -> job index, or npos
    std::set<std::string> seen;
    for (const std::string& id : state.idsta) {
      if (!seen.insert(id).second) continue;
      StationReport r;
      r.station = id;
      if (!valid_station(id)) {
        r.outcome = Outcome::failed;
        r.reason = "not a station number (seven digits and capital letters)";
        job_of.push_back(std::string::npos);
      } else {
        job_of.push_back(jobs.size());
        jobs.push_back({id, source_url(opt.base_url, target.province, id),
                        native_path(target.folder + daily_file_name(target.province, id))});
      }
      reports.push_back(std::move(r));
    }

    if (!jobs.empty()) {
      HttpSettings settings;
      settings.user_agent = std::string("wscfetch/") + kVersion;
      settings.total_timeout_s = opt.timeout_s;
      settings.connect_timeout_s = std::min(opt.timeout_s, 10);
      std::unique_ptr<HttpClient> client = env.make_client(settings, error);
      if (!client) {
        err << "wscfetch: " << error << '\n';
        return 1;
      }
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
        progress(0, jobs.size());
      }
      const WarningFn warn = [&err, show_progress](const std::string& text) {
        if (show_progress) err << '\r' << std::string(40, ' ') << '\r';
        err << "wscfetch: warning: " << text << '\n' << std::flush;
      };
      std::vector<StationReport> fetched = fetch_stations(*client, jobs, fetch, progress, warn);
      if (show_progress) err << '\r' << std::string(40, ' ') << '\r' << std::flush;
      for (std::size_t k = 0; k < reports.size(); ++k) {
        if (job_of[k] != std::string::npos) reports[k] = std::move(fetched[job_of[k]]);
      }
    }

    std::size_t counts[4] = {0, 0, 0, 0};
    for (const StationReport& r : reports) {
      ++counts[static_cast<int>(r.outcome)];
      if (!opt.quiet || r.outcome == Outcome::failed) out << summary_line(r) << '\n';
    }
    out.flush();
    if (!opt.quiet) {
      err << "wscfetch: " << reports.size() << " stations into " << target.folder << ": "
          << counts[0] << " new, " << counts[1] << " unchanged, " << counts[2] << " missing, "
          << counts[3] << " failed\n";
    }
    err.flush();
    return counts[static_cast<int>(Outcome::failed)] > 0 ? 1 : status;
  } catch (const RunStop& stop) {
    err << "wscfetch: " << stop.text() << '\n';
  } catch (const std::bad_alloc&) {
    err << "wscfetch: out of memory\n";
  } catch (const std::exception& e) {
    err << "wscfetch: " << e.what() << '\n';
  }
  err.flush();
  return 1;
}

}  // namespace quellix::wscfetch
