#include "Utilities/csv_intake.hpp"

#include <string>

#include "Utilities/hourly_series.hpp"
#include "Utilities/intake_feed.hpp"
#include "common/console.hpp"
#include "common/files.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

// Tells `reporter` and the console what reading `file` found.
void tell_file(RunConsole& console, IntakeReporter& reporter, const ReadStationFile& file) {
  const int j = file.item.download, i = file.item.station;
  const std::string& name = file.name;
  if (!file.opened) {  // a download may lack a station: no console line
    if (is_absent(file.view.error())) {
      reporter.file_missing(j, i, name);
    } else {
      reporter.file_refused(j, i, name, file.view.error());
    }
    return;
  }
  reporter.file_opened(j, i, name, file.view.bytes());
  // The name padded to a 72-character field, so every file's console line has
  // the same width and the station column lines up.
  say(console, fixed_text(name, 72));

  file.events.replay(reporter, j, i, name);
  const FileCounts& counts = file.counts;
  if (counts.passed_over > 0) {
    say(console,
        "lines passed over, listed in debug\\wsc_problems reading.txt:", counts.passed_over);
  }
  reporter.file_read(j, i, name, counts);
}

}  // namespace

void read_csv_files(RunState& state, RunConsole& console, IntakeReporter& reporter) {
  init_hourly_series(state);

  say(console, "Loop through stations:", state.download_count, state.station_count);
  say(console, "# downloads =", state.download_count);
  say(console, "# stations =", state.station_count);

  // The files are read on the feed's threads, in the feed's order; what each
  // told is told again here, in that order.
  StationFeed feed(state);
  for (int j = 1; j <= state.download_count; ++j) {
    while (feed.left() > 0 && feed.upcoming().download == j)
      tell_file(console, reporter, feed.next());
    say(console, "last Jul. day ", state.hours_to_write / 24, "  # hours =", state.hours_to_write);
  }
}

}  // namespace quellix
