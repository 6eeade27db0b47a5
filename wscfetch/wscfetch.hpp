// wscfetch: today's download of a watershed's provider files, the step before
// a level run. Run in the watershed's working directory with the run's
// configuration, it reads the configuration and the station list with the
// run's own readers, downloads each station's daily file into today's folder
// of the last download entry, and reports one line per station.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/calendar.hpp"
#include "common/download_lock.hpp"
#include "wscfetch/http_client.hpp"

namespace quellix::wscfetch {

struct Options {
  std::string config;
  std::string base_url;
  bool base_url_given = false;  // --base-url was on the command line
  std::string ca_file;          // trusted in place of the operating system's certificates (POSIX)
  int jobs = 4;
  int retries = 3;
  int timeout_s = 60;
  bool add_entry = false;
  bool entry_only = false;  // add today's entry as --add-entry does, and download nothing
  bool new_year = false;    // write the next year's configuration, and download nothing
  std::string product;      // --new-year: the next year's product, when given
  bool strict = false;      // status 4 for a day that is not clean
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// Reads the command line (without the program's name). True with `out` set;
// false with `error` saying what is wrong (an unknown option, a missing or
// second CONFIG, a number that is not a whole number in its range, a base
// address that is not http or https, --product without --new-year or naming
// its folder with a slash, --new-year with --add-entry or --entry-only).
// Options take their value as the next argument or after '='.
bool parse_options(const std::vector<std::string>& args, Options& out, std::string& error);

using ClientFactory =
    std::function<std::unique_ptr<HttpClient>(const HttpSettings& settings, std::string& error)>;

// What the program takes from its surroundings; tests replace each part.
struct Environment {
  Clock clock = system_local_time;
  ClientFactory make_client = make_http_client;
  bool terminal = false;     // standard error is a terminal: show progress
  int retry_base_ms = 1000;  // the first backoff wait
  // How long a run waits for another wscfetch (or a run reading the
  // downloads) to leave the download folder.
  int lock_wait_ms = kDownloadLockWaitMs;
  // WSCFETCH_BASE_URL, when it is set: where the provider's files are when
  // --base-url is not given (a mirror, or a test server for a script that runs
  // as written). Set but empty is a usage error.
  std::optional<std::string> base_url;
};

// Runs wscfetch in the current folder. Each step returns how the run ends or
// throws it; one map turns that into the exit status: 0 when every station
// ended new, unchanged or missing (and after --help, --version); 1 when a
// station failed, every station was missing, a reader stopped, CONFIG has no
// dated last entry, today's folder could not be made or stayed in use by
// another wscfetch, or the HTTP client could not be set up; 2 for a usage
// error (then nothing is read or written); 3 when --add-entry could not add
// today's entry to CONFIG (whatever the stations did); with --strict, 4 in
// place of 0 when the day is not clean (a station missing today, or today's
// file of a station without readings). --entry-only ends as --add-entry
// would without the stations: 0, 1 or 3. --new-year ends with 0 when it wrote
// the next year's files or found them there, 1 when it could not (today not
// past CONFIG's year, no dated last entry, a file not written), and 2 when
// CONFIG's product is not of the form it renames and --product is not given.
// The per-station lines and what --new-year wrote go to `out`; warnings,
// stops, the last words and progress to `err`.
int run_wscfetch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const Environment& env = {});

}  // namespace quellix::wscfetch
