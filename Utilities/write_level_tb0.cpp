/*
 * Takes one level run from its command line to its exit status. run_main handles the options,
 * answers help and version itself, hands a dry run to run_check, and otherwise gives a fresh
 * RunState to write_level_tb0, whose phases fill and read that shared state in a fixed order.
 * Stops and errors travel up as exceptions, and run_main turns them into a text and a status. The
 * run log gets one record at the start and another after the last phase, so a start without an
 * ending marks a run that did not finish.
 */
#include "Utilities/write_level_tb0.hpp"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "Utilities/banners.hpp"
#include "Utilities/debug_reporter.hpp"
#include "Utilities/phases.hpp"
#include "Utilities/run_check.hpp"
#include "Utilities/run_summary.hpp"
#include "common/console.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/stop.hpp"

namespace quellix {
namespace {

constexpr const char* kRunLog = "runReport.txt";

constexpr const char* kUsage =
    "usage: quellix [-q|--quiet] [--check] CONFIG\n"
    "  CONFIG      the run configuration file of a watershed, whose name begins with the\n"
    "              year of the run (for example 2020_level.cfg); run it in the watershed's\n"
    "              working directory.\n"
    "  -q, --quiet standard output carries only a stop's lines and text, standard error\n"
    "              only the warnings (for scheduled runs)\n"
    "  --check     a dry run: reads the configuration, the station list and the yearly\n"
    "              record list, tells which download folders and station files exist and\n"
    "              whether the products can be written; reads no CSV file, writes nothing\n"
    "  quellix --help | -h     this text\n"
    "  quellix --version       the version\n"
    "Exit status: 0 normal ending, 1 a stop or an error, 2 a usage error, 3 normal ending\n"
    "but the dated product holds no reading at all (--check: 0 a run would find station\n"
    "files and could write its products, 1 otherwise).\n";

// Appends one record to the run log. Earlier lines are never changed; a last
// line without its line end is ended first, so the new record stands on its own.
void append_run_log(const char* record) {
  int error = 0;
  const int fd = platform::open_append(kRunLog, error);
  if (fd < 0) {
    raise_error(std::string("Cannot open the run log runReport.txt: ") + std::strerror(error));
  }
  std::string text;
  // Starts as a line end, so when last_byte yields no byte nothing is put before the record.
  char last = '\n';
  if (platform::last_byte(fd, last) && last != '\n') text.append(platform::kLineEnd);
  text.append(record);
  text.append(platform::kLineEnd);
  const int write_error = platform::write_all(fd, text.data(), text.size());
  // Closed even after a failed write, so the descriptor is not leaked; the write's error is
  // reported in preference to the close's.
  const int close_error = platform::close(fd);
  if (write_error != 0 || close_error != 0) {
    raise_error(std::string("Cannot write to the run log runReport.txt: ") +
                std::strerror(write_error != 0 ? write_error : close_error));
  }
}

}  // namespace

int read_run_year(const std::string& argument) {
  std::string field = argument.substr(0, 4);
  field.resize(4, ' ');
  int value = 0;
  bool negative = false;
  bool seen_sign = false;
  bool seen_digit = false;
  for (char c : field) {
    // Blanks are skipped wherever they stand: "20 0" reads 200.
    if (c == ' ') continue;
    // One sign, and only ahead of the digits: "-202" reads -202, while "2-20" falls through to the
    // error.
    if ((c == '-' || c == '+') && !seen_sign && !seen_digit) {
      negative = c == '-';
      seen_sign = true;
    } else if (c >= '0' && c <= '9') {
      // "2020" builds 2, 20, 202, 2020. Four characters keep the value within 9999, so it cannot
      // overflow.
      value = value * 10 + (c - '0');
      seen_digit = true;
    } else {
      raise_error("The first four characters of the argument, \"" + field +
                  "\", must be the year of the run (for example 2020_level.cfg)");
    }
  }
  // A sign alone would otherwise pass as year 0, as an all-blank field does.
  if (seen_sign && !seen_digit) {
    raise_error("The first four characters of the argument, \"" + field +
                "\", must be the year of the run (for example 2020_level.cfg)");
  }
  return negative ? -value : value;
}

void take_config_argument(RunState& state, const std::string& argument) {
  // The argument as an 80-character line: longer names are cut to 80.
  std::string line = argument.substr(0, 80);
  line.resize(80, ' ');
  // Only trailing blanks go; leading ones stay in the name and count among the year's four
  // characters.
  state.cfgfile = std::string(trim_right(line));
  state.year_run = read_run_year(line);
}

namespace {

bool can_open_for_reading(const std::string& name) {
  const std::string path = native_path(name);
  return !path.empty() && platform::readable_file(path);
}

}  // namespace

void write_level_tb0(RunState& state, std::ostream& console, const std::string& argument) {
  // Logged before the argument is looked at, so a run refused for its name or year still leaves a
  // start record.
  append_run_log(" Quellix.exe - started");
  print_start_banner(console);

  std::string time;
  date_time(state.clock, state.cday, time);

  take_config_argument(state, argument);

  // Tested before the debug files are opened, so a mistyped name stops the run without touching
  // them.
  if (!can_open_for_reading(state.cfgfile)) {
    raise_stop(console, stops::config_not_opened, state.cfgfile);
  }

  state.info_file.open_at_start();
  state.problems_file.open_at_start();
  say_empty(console);

  run_calendar(state, console);
  read_station_list(state, console);
  read_run_config(state, console);
  // Before any CSV file is read: a folder the products cannot go to would
  // otherwise be found only after the whole intake.
  warn_product_folders(state, warning_stream(console));

  // The intake takes a single reporter, so the tee passes what it is told to both. The summary
  // must outlive the products: it is questioned again at the end.
  DebugFilesReporter debug(state.info_file, state.problems_file);
  RunSummary summary(state);
  TeeReporter reporters(debug, summary);
  read_csv_files(state, console, reporters);
  merge_and_shift(state, console);
  write_level_products(state, console);

  say(console, std::string(57, '~'));
  say_empty(console);
  print_closing_banner(console);
  print_disclaimer(console);
  append_run_log(" Quellix.exe - normal ending");

  // Carried out in the state because the summary ends with this function, and run_main derives
  // exit status 3 from it.
  state.no_reading_written = summary.no_reading_written();
  summary.print(warning_stream(console), is_quiet(console));
}

int run_main(const std::vector<std::string>& args, std::ostream& out, const Clock& clock,
             std::ostream& err) {
  // Options come before the configuration's name; the first other argument is
  // the name and the rest are ignored, as they always were.
  bool quiet = false;
  bool check = false;
  std::size_t k = 0;
  for (; k < args.size(); ++k) {
    const std::string& a = args[k];
    // Lets a configuration name begin with a dash, as in "-- -2020.cfg".
    if (a == "--") {
      ++k;
      break;
    }
    // An empty argument or a lone "-" counts as the name, not as an option.
    if (a.size() < 2 || a[0] != '-') break;
    if (a == "-q" || a == "--quiet") {
      quiet = true;
    } else if (a == "--check") {
      check = true;
    } else if (a == "--help" || a == "-h") {
      out << "quellix " << kVersion
          << ": hourly water-level tables (tb0) from the provider's real-time CSV files\n"
          << kUsage;
      return 0;
    } else if (a == "--version") {
      out << "quellix " << kVersion << '\n';
      return 0;
    } else {
      // Never taken for a configuration name: that would start a run and write files.
      err << "quellix: unknown option " << a << '\n' << kUsage;
      err.flush();
      return 2;
    }
  }
  // Also reached when only options were given, such as "-q" alone.
  if (k >= args.size()) {
    out << kUsage;
    out.flush();
    return 2;
  }
  if (check) return run_check(args[k], out, err, clock);

  // Declared outside the try block so that the handlers below can still write through it.
  RunConsole console(out, err, quiet);
  int status = 0;
  try {
    RunState state;
    state.clock = clock;
    write_level_tb0(state, console, args[k]);
    stop_stream(console) << stops::normal_ending.text << '\n';
    status = state.no_reading_written ? 3 : stops::normal_ending.exit_status;
  } catch (const RunStop& stop) {
    stop_stream(console) << stop.text() << '\n';
    status = stop.exit_status();
  } catch (const std::bad_alloc&) {
    // Must come before the std::exception handler, which would also match bad_alloc.
    stop_stream(console) << "Quellix: out of memory\n";
    status = 1;
  } catch (const std::exception& e) {
    stop_stream(console) << "Quellix: " << e.what() << '\n';
    status = 1;
  }
  console.flush();
  out.flush();
  return status;
}

}  // namespace quellix
