#include "Utilities/program.hpp"

#include <future>
#include <new>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "Utilities/morning_page.hpp"
#include "Utilities/outcome.hpp"
#include "Utilities/run_check.hpp"
#include "Utilities/run_frame.hpp"
#include "Utilities/run_inputs.hpp"
#include "Utilities/run_record.hpp"
#include "common/command_line.hpp"
#include "common/console.hpp"
#include "common/interrupt.hpp"
#include "common/ordered_work.hpp"
#include "common/platform.hpp"
#include "common/stop.hpp"
#include "common/version.hpp"

namespace quellix {
namespace {

constexpr const char* kUsage =
    "usage: quellix [-q|--quiet] [--strict] [--check] [--report FILE] CONFIG\n"
    "  CONFIG      the run configuration file of a watershed, whose name begins with the\n"
    "              year of the run (for example 2020_level.cfg); run it in the watershed's\n"
    "              working directory. It may be named with its folder\n"
    "              (D:\\floods\\basin\\grand\\2026_level.cfg): the run then takes place in\n"
    "              that folder.\n"
    "  -q, --quiet standard output carries only a stop's lines and text, standard error\n"
    "              only the verdict line and the warnings (for scheduled runs)\n"
    "  --strict    a run that wrote its products ends with status 4 when its verdict\n"
    "              is not clean (a station without a value in the product's last 24\n"
    "              hours, a hole of readings not read, a value the last product held\n"
    "              taken away, a file or line passed over, another time offset, a past\n"
    "              year)\n"
    "  --check     a dry run: reads the configuration, the station list and the yearly\n"
    "              record list, tells which download folders and station files exist and\n"
    "              whether the products can be written, and the verdict a run would give;\n"
    "              writes nothing\n"
    "  --report FILE\n"
    "              after the run, also after a stop, writes FILE: one HTML page with\n"
    "              the verdict, each station's newest value and reading and its last\n"
    "              7 days of levels, the warnings and the products (not with --check); a\n"
    "              file of that name that is not an HTML page is never replaced\n"
    "  quellix --help | -h     this text (on Windows also quellix /?)\n"
    "  quellix --version       the version\n"
    "Exit status: 0 normal ending, 1 a stop or an error, 2 a usage error, 3 normal ending\n"
    "but the dated product holds no reading at all, 4 with --strict: normal ending but\n"
    "the verdict is not clean (--check: 0 a run would find station files and could write\n"
    "its products, 1 otherwise).\n";

enum class Mode { run, check };

// What the command line asks for.
struct Request {
  Mode mode = Mode::run;
  bool quiet = false;
  bool strict = false;
  std::string report;  // --report FILE: the morning page
  std::string config;
};

// Options come before the configuration's name; the first other argument is
// the name and the rest are ignored, as they always were. Returns an ending
// when the command line is answered without a run.
bool parse_options(const std::vector<std::string>& args, std::ostream& out, Request& request,
                   Ending& ending) {
  std::size_t k = 0;
  for (; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "--") {
      ++k;
      break;
    }
    // On Windows "/q" is an option written by habit (unknown), "/?" the usage.
    if ((a.size() < 2 || a[0] != '-') && !windows_option(a)) break;
    if (a == "-q" || a == "--quiet") {
      request.quiet = true;
    } else if (a == "--strict") {
      request.strict = true;
    } else if (a == "--check") {
      request.mode = Mode::check;
    } else if (a == "--report" || a.starts_with("--report=")) {
      request.report = a == "--report" ? (k + 1 < args.size() ? args[++k] : "") : a.substr(9);
      if (request.report.empty()) {
        ending = {Outcome::usage, "--report needs the page's file name"};
        return false;
      }
    } else if (a == "--help" || a == "-h" || windows_help(a)) {
      out << "quellix " << kVersion
          << ": hourly water-level tables (tb0) from the provider's real-time CSV files\n"
          << kUsage;
      ending = {Outcome::answered, {}};
      return false;
    } else if (a == "--version") {
      out << "quellix " << kVersion << '\n';
      ending = {Outcome::answered, {}};
      return false;
    } else {
      // Never taken for a configuration name: that would start a run and write files.
      ending = {Outcome::usage, "unknown option " + a};
      return false;
    }
  }
  if (!request.report.empty() && request.mode == Mode::check) {
    // A dry run writes nothing, a page neither.
    ending = {Outcome::usage, "--report is not taken with --check, which writes nothing"};
    return false;
  }
  if (k >= args.size()) {
    ending = {Outcome::usage, {}};
    return false;
  }
  request.config = args[k];
  return true;
}

// A standard output or error that could not be written (a pipe closed early,
// as `| head` does, a full disk) never ends the run: it is named on standard
// error, while that works, and in the record and the page, which say what the
// lines that were lost cannot.
void name_broken_outputs(RunConsole& console) {
  const RunConsole::Broken broken = console.broken();
  if (broken.out) {
    console.warnings() << "warning: standard output could not be written (a pipe closed early, or "
                          "a full disk): the run went on, and its console lines are lost\n";
  }
  if (broken.err) {
    console.warnings() << "warning: standard error could not be written (a pipe closed early, or "
                          "a full disk): the run went on, and its warnings are kept here\n";
  }
}

void say_record_problem(const std::string& problem, RunConsole& console) {
  if (problem.empty()) return;
  console.warnings_untold() << "quellix: " << problem << '\n';
  console.warnings_untold().flush();
}

// A run that reached its watershed folder leaves what it told on standard
// error in debug\run_summary.txt, with its last line and status, for a person
// who did not see its window. A record that cannot be written is said once.
void end_record(RunRecord& record, const RunConsole& console, const std::string& last_line,
                int status) {
  record.told = console.told();
  record.last_line = last_line;
  record.status = status;
}

void leave_record(RunRecord& record, RunConsole& console, const std::string& last_line,
                  int status) {
  end_record(record, console, last_line, status);
  say_record_problem(write_run_record(record), console);
}

// The record, ended (end_record), made beside the page on a thread of its
// own (after it, with one thread asked for); it is put in place after the
// page (put_run_record).
std::future<RecordDraft> draft_record(const RunRecord& record) {
  const auto launch = worth_threads(2, 1) >= 2 ? std::launch::async : std::launch::deferred;
  try {
    return std::async(launch, [&record] { return draft_run_record(record); });
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, [&record] { return draft_run_record(record); });
  }
}

// The morning page, written after the last line: a page that cannot be
// written is said in one line on standard error and changes nothing else.
void leave_page(const std::string& path, PageNotes& page, const RunState& state,
                const RunRecord& record, const std::string& argument, const Ending& ending,
                const RunConsole& console, const std::string& last_line, int status,
                std::ostream& err) {
  take_run_end(page, state);
  page.config = record.config.empty() ? argument : record.config;
  page.clock = record.clock;
  page.told = console.told();
  page.outcome = ending.outcome;
  page.last_line = last_line;
  page.status = status;
  if (const std::string problem = write_morning_page(path, page, interrupt::settle);
      !problem.empty()) {
    err << "quellix: " << problem << '\n';
    err.flush();
  }
}

// The exit map: the one place where an outcome becomes the last line and the
// exit status. A run's last line goes where the stop lines go (standard output,
// also under --quiet); --check's to standard output; a usage error's to
// standard error, or the usage alone to standard output when no configuration
// was named.
int finish(const Ending& ending, Mode mode, RunConsole& console, std::ostream& out,
           std::ostream& err, std::string* said = nullptr) {
  std::ostream& last = mode == Mode::check ? out : console.stop_lines();
  std::string last_line;
  switch (ending.outcome) {
    case Outcome::normal:
    case Outcome::no_reading:
    case Outcome::not_clean:
      last << (last_line = stops::normal_ending.text) << '\n';
      break;
    case Outcome::stopped:
      last << (mode == Mode::check ? "check: a run would stop: " : "")
           << (last_line = ending.last_words) << '\n';
      break;
    case Outcome::failed:
      last << (last_line = "Quellix: " + ending.last_words) << '\n';
      break;
    case Outcome::usage:
      if (ending.last_words.empty()) {
        out << kUsage;
      } else {
        err << "quellix: " << ending.last_words << '\n' << kUsage;
      }
      break;
    case Outcome::answered:
      break;
    case Outcome::check_usable:
      out << "check: a run would find its station files and write its products\n";
      break;
    case Outcome::check_findings:
      out << "check: a run would find station files and write its products, with the findings "
             "above\n";
      break;
    case Outcome::check_unusable:
      out << "check: a run would not give usable products\n";
      break;
    case Outcome::check_first_day:
      out << "check: a run today has no row to write; tomorrow's run writes its first rows\n";
      break;
  }
  console.flush();
  out.flush();
  err.flush();
  const int status = exit_status(ending.outcome);
  if (said != nullptr) *said = last_line;
  return status;
}

}  // namespace

int exit_status(Outcome outcome) noexcept {
  switch (outcome) {
    case Outcome::normal:
    case Outcome::answered:
    case Outcome::check_usable:
    case Outcome::check_findings:
    case Outcome::check_first_day:
      return 0;
    case Outcome::stopped:
    case Outcome::failed:
    case Outcome::check_unusable:
      return 1;
    case Outcome::usage:
      return 2;
    case Outcome::no_reading:
      return 3;
    case Outcome::not_clean:
      return 4;
  }
  return 1;
}

bool quiet_requested(const std::vector<std::string>& args) {
  Request request;
  Ending ending{Outcome::failed, {}};
  std::ostringstream answer;  // --help's text, not wanted here
  parse_options(args, answer, request, ending);
  return request.quiet;
}

namespace {

// Runs the request in the configuration's folder: `ending` gets its outcome,
// or the stop or the failure that ended it.
void run_request(const Request& request, RunState& state, RunConsole& console, RunRecord& record,
                 Ending& ending) {
  try {
    // Nothing is written before the run is in the configuration's folder.
    // A quiet run's standard error is its verdict and warnings only; its
    // record keeps every line.
    record.config = enter_config_folder(
        request.config, request.quiet ? console.told_only() : console.warnings(), "quellix");
    state.strict = request.strict;
    ending.outcome = request.mode == Mode::check ? run_check(state, console, record.config)
                                                 : run_level(state, console, record.config);
  } catch (const RunStop& stop) {
    ending = {Outcome::stopped, stop.text()};
  } catch (const std::bad_alloc&) {
    ending = {Outcome::failed, "out of memory"};
  } catch (const std::exception& e) {
    ending = {Outcome::failed, e.what()};
  }
}

}  // namespace

int run_main(const std::vector<std::string>& args, std::ostream& out, const Clock& clock,
             std::ostream& err) {
  Request request;
  Ending ending{Outcome::failed, {}};
  if (!parse_options(args, out, request, ending)) {
    RunConsole console(out, err, true);
    return finish(ending, Mode::run, console, out, err);
  }
  // --check shows a stop's lines but not the readers' own lines.
  const bool quiet = request.quiet || request.mode == Mode::check;
  RunConsole console(out, err, quiet);
  // One instant for the whole run, taken when the run first asks for it (after
  // its start record): its date rule, its summary and its record agree.
  RunRecord record;
  RunState state;
  // --report: the page's name from the folder the program was started in.
  PageNotes page;
  const std::string page_file = request.report.empty()
                                    ? std::string()
                                    : page_path(request.report, platform::current_directory());
  if (!page_file.empty()) state.page = &page;
  if (!page_file.empty()) page.file = page_file;
  state.clock = [&record, &clock, &request, &state] {
    if (!record.clock) {
      record.clock = clock();
      // From the moment the run has a clock in its folder, an interrupt
      // leaves the record saying so, in place of the last run's.
      if (request.mode == Mode::run && state.config_here) {
        record_interrupts(record, false,
                          " before its end (its products are put in place together: all "
                          "of this run or all of an earlier one)");
      }
    }
    return *record.clock;
  };
  run_request(request, state, console, record, ending);
  // --check writes nothing; a run in a folder without its configuration
  // leaves nothing behind there.
  const bool recorded = request.mode == Mode::run && state.config_here;
  std::string last_line;
  const int status = finish(ending, request.mode, console, out, err, &last_line);
  if (request.mode == Mode::run) name_broken_outputs(console);
  // The page and the record say the status the process ends with: an
  // interrupt while the page is written leaves the record saying so, and
  // from the page's rename on (interrupt::settle) none ends the run.
  if (state.page != nullptr) {
    std::future<RecordDraft> draft;
    if (recorded) {
      // Its text is known once the last line is: an interrupt from here on
      // leaves it with the page said to be an earlier run's.
      end_record(record, console, last_line, status);
      record_interrupts(record, true,
                        " while its morning page was written (the page is an earlier run's)");
      draft = draft_record(record);
    }
    leave_page(page_file, page, state, record, request.config, ending, console, last_line, status,
               err);
    interrupt::settle();
    if (draft.valid()) {
      RecordDraft made = draft.get();
      say_record_problem(put_run_record(made), console);
    }
    return status;
  }
  interrupt::settle();
  if (recorded) leave_record(record, console, last_line, status);
  return status;
}

}  // namespace quellix
