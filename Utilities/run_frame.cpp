#include "Utilities/run_frame.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Utilities/banners.hpp"
#include "Utilities/csv_intake.hpp"
#include "Utilities/debug_file.hpp"
#include "Utilities/debug_reporter.hpp"
#include "Utilities/level_products.hpp"
#include "Utilities/morning_page.hpp"
#include "Utilities/product_checks.hpp"
#include "Utilities/run_inputs.hpp"
#include "Utilities/run_record.hpp"
#include "Utilities/run_summary.hpp"
#include "Utilities/utc_shift.hpp"
#include "Utilities/yearly_record.hpp"
#include "common/console.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/stop.hpp"
#include "common/tb0_output.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

constexpr const char* kRunLog = "runReport.txt";

// Appends one record to the run log. Earlier lines are never changed; a last
// line without its line end is ended first, so the new record stands on its own.
void append_run_log(const char* record) {
  int error = 0;
  const int fd = platform::open_append(kRunLog, error);
  if (fd < 0) {
    raise_error(std::string("Cannot open the run log runReport.txt: ") + std::strerror(error));
  }
  std::string text;
  char last = '\n';
  if (platform::last_byte(fd, last) && last != '\n') text.append(platform::kLineEnd);
  text.append(record);
  text.append(platform::kLineEnd);
  const int write_error = platform::write_all(fd, text.data(), text.size());
  const int close_error = platform::close(fd);
  if (write_error != 0 || close_error != 0) {
    raise_error(std::string("Cannot write to the run log runReport.txt: ") +
                std::strerror(write_error != 0 ? write_error : close_error));
  }
}

// What the configuration names is looked at before any CSV file is read: a
// fault found there after the whole intake would cost the intake's time.
void check_before_reading(const RunState& state, RunConsole& console) {
  // A product named as a device would be written to the device and lost:
  // refused before anything is read.
  if (const std::string device = device_product(state); !device.empty()) raise_error(device);
  // A folder the products cannot go to.
  warn_product_folders(state, console.warnings());
  if (const std::string debug = debug_folder_problem(); !debug.empty()) {
    console.warnings() << "warning: " << debug << '\n';
  }
  // A new year's configuration still naming last year's product would
  // replace a whole year with its first days.
  if (const std::string other_year = other_year_product(state); !other_year.empty()) {
    raise_error(other_year);
  }
}

void write_products(RunState& state, RunConsole& console) {
  try {
    write_level_products(state, console);
  } catch (const ProductNotWritten& stop) {
    // The verdict is the line a forecaster reads first: a run whose
    // products were not written says so there too.
    console.warnings() << "verdict: products not written: " << stop.product << " could not be "
                       << "written (" << stop.reason
                       << "); the products are those of the last good run\n";
    throw;
  }
}

// The run's summary after its last line, and the outcome it gives.
Outcome tell_summary(const RunState& state, RunConsole& console, const RunSummary& summary) {
  bool clean = true;
  if (console.quiet()) {
    // The record keeps the whole summary, with the station lines --quiet
    // does not show: a person reading it afterwards wants them.
    summary.print(console.told_only(), false);
    clean = summary.print(console.warnings_untold(), true);
  } else {
    clean = summary.print(console.warnings(), false);
  }
  if (summary.no_reading_written()) return Outcome::no_reading;
  return state.strict && !clean ? Outcome::not_clean : Outcome::normal;
}

}  // namespace

Outcome run_level(RunState& state, RunConsole& console, const std::string& argument) {
  // A run started in the wrong folder, whose configuration is not there,
  // leaves nothing behind; any other stop still shows in the log as a start
  // line without an end.
  const std::string config_name(trim_right(std::string_view(argument).substr(0, 80)));
  if (platform::file_info(native_path(config_name)).kind != platform::Kind::missing) {
    state.config_here = true;
    append_run_log(" Quellix.exe - started");
  }
  print_start_banner(console);

  PreambleSteps steps;
  steps.config_found = [&] {
    state.info_file.open_at_start();
    state.problems_file.open_at_start();
    // The record's and the page's temporary files that a killed run left: this
    // run writes both again.
    if (state.config_here) {
      remove_end_temporaries(state.page != nullptr ? state.page->file : std::string(),
                             console.warnings());
    }
    say_empty(console);
  };
  open_run_inputs(state, console, argument, steps);
  check_before_reading(state, console);

  // The list of lines passed over is this run's, also when it lists none: a
  // list left from an earlier run would blame files since corrected.
  state.problems_file.start_afresh();
  DebugFilesReporter debug(state.info_file, state.problems_file);
  RunSummary summary(state, debug.listing());
  PageFactsTaker page_facts(state.page, state, summary);
  TeeReporter reporters(debug, summary);
  {
    // Only the reading of the downloads waits for wscfetch: the products are
    // written without the lock.
    const DownloadReading reading(state, console);
    if (!reading.warning().empty()) summary.add_warning(reading.warning());
    // temp.txt is created and never written: other programs of the toolset look for it.
    if (std::FILE* temp = std::fopen("temp.txt", "a")) std::fclose(temp);
    read_csv_files(state, console, reporters);
  }
  merge_yearly_record(state, console);
  shift_to_utc(state);
  if (state.page != nullptr) take_chart_rows(*state.page, state);
  review_level_rows(state);
  // The charts need the dated rows and their holes only: they are drawn
  // while the product being replaced is read and compared, on one core.
  if (state.page != nullptr) start_drawing(*state.page, state);
  review_replaced_product(state);
  write_products(state, console);
  page_facts.make_parts_ahead();

  say(console, std::string(57, '~'));
  say_empty(console);
  print_closing_banner(console);
  print_disclaimer(console);
  append_run_log(" Quellix.exe - normal ending");

  return tell_summary(state, console, summary);
}

}  // namespace quellix
