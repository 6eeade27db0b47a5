#include "Utilities/csv_intake.hpp"

#include <cstring>
#include <string>

#include "Utilities/hourly_series.hpp"
#include "Utilities/intake_feed.hpp"
#include "common/console.hpp"
#include "common/files.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

constexpr const char* kSuffix = "_daily_hydrometric.csv";

}  // namespace

FileCounts read_station_file(RunState& state, IntakeReporter& reporter, int download, int station,
                             const std::string& name, std::string_view bytes,
                             std::string& scratch) {
  FileCounts counts;
  const std::string_view id = trim_right(state.idsta[static_cast<std::size_t>(station - 1)]);
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  // The heading line is discarded whatever it holds.
  const char* nl = static_cast<const char*>(std::memchr(p, '\n', bytes.size()));
  if (nl == nullptr) return counts;
  p = nl + 1;
  long line_number = 1;
  // Only the rare outcomes are counted in the loop; the others follow from
  // them, which keeps the per-line work of the hot path as it was.
  long blank = 0, outside = 0;
  CsvReading reading;
  while (p < end) {
    nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* line_end = nl != nullptr ? nl : end;
    ++line_number;
    std::size_t len = static_cast<std::size_t>(line_end - p);
    if (len > 0 && p[len - 1] == '\r') --len;
    const std::string_view line(p, len);
    p = nl != nullptr ? nl + 1 : end;

    LineFault fault;
    if (nl == nullptr && is_cut_line(line)) {
      // A download cut mid-line leaves a number cut short ("289.27" as "28"):
      // only a last line can be cut, and only one without its line end.
      fault = LineFault::cut_line;
      counts.cut = true;
    } else {
      fault = read_csv_line(line, scratch, reading);
      if (fault == LineFault::none && !reading.station.empty() &&
          !same_station(reading.station, id)) {
        // Another station's reading would fill this station's hours.
        fault = LineFault::other_station;
        if (counts.other_station.empty()) counts.other_station = trim_right(reading.station);
      }
    }
    if (fault != LineFault::none) {
      if (all_blank(line)) {  // an empty line holds no reading to lose
        ++blank;
        continue;
      }
      ++counts.passed_over;
      reporter.line_passed_over(download, station, name, line_number, fault, line);
      continue;
    }
    int row = 0;
    const Placement placement = place_reading(state, station, reading, row);
    if (placement == Placement::outside_year) {
      ++outside;
      continue;
    }
    if (placement == Placement::placed) {
      ++counts.placed;
      reporter.reading_placed(station, row, reading);
    }
  }
  counts.data_lines = line_number - 1;
  counts.readings = counts.data_lines - counts.passed_over - blank;
  counts.in_year = counts.readings - outside;
  return counts;
}

std::string station_file_name(const RunState& state, const std::string& entry, int station) {
  std::string name = entry;
  name.append(state.idsta[static_cast<std::size_t>(station - 1)]).append(kSuffix);
  return name;
}

void read_csv_files(RunState& state, RunConsole& console, IntakeReporter& reporter) {
  // temp.txt is created and never written: other programs of the toolset look for it.
  if (std::FILE* temp = std::fopen("temp.txt", "a")) std::fclose(temp);

  init_hourly_series(state);

  say(console, "Loop through stations:", state.ndown, state.nsta);
  say(console, "# downloads =", state.ndown);
  say(console, "# stations =", state.nsta);

  // The files are read on the feed's threads; what each told is told again
  // here, in the order of the downloads, then the stations.
  StationFeed feed(state, intake_threads(state));
  for (int j = 1; j <= state.ndown; ++j) {
    // An entry the configuration could not give (the file ended first) names no file.
    static const std::string kNone;
    const auto k = static_cast<std::size_t>(j - 1);
    const std::string& entry = k < state.entries.size() ? state.entries[k] : kNone;
    for (int i = 1; i <= state.nsta && !entry.empty(); ++i) {
      const std::string name = station_file_name(state, entry, i);
      const ReadStationFile& file = feed.next(j, i);
      if (!file.opened) {  // a download may lack a station: no console line
        reporter.file_missing(j, i, name);
        continue;
      }
      reporter.file_opened(j, i, name, file.view.bytes());
      // The name as a 72-character field, as the toolset's logs show it.
      say(console, fixed_text(name, 72));

      file.events.replay(reporter, j, i, name);
      const FileCounts& counts = file.counts;
      if (counts.passed_over > 0) {
        say(console,
            "lines passed over, listed in debug\\wsc_problems reading.txt:", counts.passed_over);
      }
      reporter.file_read(j, i, name, counts);
    }
    say(console, "last Jul. day ", state.nhours / 24, "  # hours =", state.nhours);
  }
}

}  // namespace quellix
