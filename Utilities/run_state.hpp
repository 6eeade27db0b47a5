// The run state of one level run: everything the phases leave for each other.
//
// Phases are free functions over this struct, called once each in a fixed
// order by the run frame. The tb0 header fields, per-column tables and
// `outarray` come from `Tb0State`, which the tb0 writer reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Utilities/debug_file.hpp"
#include "Utilities/level_thresholds.hpp"
#include "Utilities/output_name.hpp"
#include "Utilities/product_review.hpp"
#include "common/calendar.hpp"
#include "common/console.hpp"
#include "common/tb0_state.hpp"

namespace quellix {

struct PageNotes;

struct RunState : Tb0State {
  RunState();

  // Run scalars.
  std::string config_name;  // configuration file name, trailing blanks removed
  // The configuration's projection line as read, 10 characters blank-padded
  // (LATLONG, UTM, ...): the products' header takes it at the writer's door.
  std::string projection = std::string(10, ' ');
  int year_run = 0;
  int utc_shift = 4;  // the provider's local standard time to Universal Time
  std::string today_yyyymmdd = "00000000";
  int year_now = 0, month_now = 0, day_now = 0;
  int today_day_of_year = 0;
  int hours_to_write = 0;
  int start_day_of_year = 1;
  int step_hours = 0;
  int station_count = 0;
  int download_count = 0;
  bool station_list_read = false;
  // --strict: a run whose verdict is not clean ends with status 4.
  bool strict = false;
  // The configuration is in the working folder: the run leaves its logs there.
  bool config_here = false;
  // --report: what the morning page needs, kept as the run goes (none without it).
  PageNotes* page = nullptr;

  // Per-station: the provider's station number, 7 characters.
  std::vector<std::string> station_ids;
  // Per-station: the line of level_station_list.xyz that gave its number.
  std::vector<int> station_lines;
  // Stations whose number in level_station_list.xyz is longer than 7
  // characters (read as its first 7): the station (1-based) and the number as
  // written. The verdict is not clean while any is listed.
  std::vector<std::pair<int, std::string>> long_station_numbers;

  // Download entries of the configuration, after the date rule; the file of
  // station i in entry j is entry + station_ids(i) + "_daily_hydrometric.csv".
  // An entry that could not be read is empty and names no file.
  std::vector<std::string> entries;
  // The same entries as the configuration writes them, before the date rule.
  std::vector<std::string> entries_written;
  // True when the date rule moved the last entry to today's folder.
  bool last_entry_redated = false;
  // Configuration lines that look like a download entry but are not counted
  // as one (they do not begin with ..\..\): line number and first item.
  std::vector<std::pair<int, std::string>> uncounted_entries;
  // The product the :outputFile line names, its type and its line (the
  // name reaches fln[999] only when the dated product is written).
  OutputName output;

  // What the configuration's lines held beyond the values taken from them, for
  // the warnings about them (run_summary.hpp: config_warnings).
  // - Each header line read: its line number, the label the projection calls
  //   for there, the label written and the value read, as text.
  struct HeaderLineRead {
    int line = 0;
    std::string expected;  // ":Projection", ":Ellipsoid", ":Zone" or ":deltaT"
    std::string label;     // the first item as written (at most 20 characters)
    std::string value;     // what was read from it ("" when nothing)
  };
  std::vector<HeaderLineRead> header_lines_read;
  // - The time step's item as written when it is not a whole number.
  std::string deltat_item;
  // - The line number of each download entry, in the order of `entries`.
  std::vector<int> entry_lines;
  // - Lines after the output-file line that are neither an entry nor look
  //   like one (uncounted_entries): line number and the line, trimmed.
  std::vector<std::pair<int, std::string>> other_lines;
  // - Entry lines whose second item holds a backslash, the rest of a folder
  //   name cut at a blank: line number and the line's items up to the second.
  std::vector<std::pair<int, std::string>> cut_entries;
  // - Entries that hold a slash, which ends the items of a line: line number
  //   and the entry as written.
  std::vector<std::pair<int, std::string>> slashed_entries;

  // Per station: 1 when the yearly record replaced its series.
  std::vector<std::uint8_t> record_replaced;

  // The dated product's rows (hours_to_write / step_hours) and, per station, how many of
  // them hold a value: counted before the placeholders reuse outarray.
  int dated_rows = 0;
  // The last row of the dated product that holds a value of some station (0: none).
  int newest_data_row = 0;
  std::vector<int> rows_with_data;
  // Products that this run did not replace because its rows hold no reading
  // and the product held some (level_products).
  std::vector<std::string> products_kept;
  // What the dated product holds and what it takes away from the product it
  // replaces (product_review), looked at before the placeholders reuse outarray.
  ProductReview review;

  // level_thresholds.txt (read_level_thresholds, after the station list):
  // per station, by index from 0 as the tables, its named levels in the
  // file's order (none for most); and the file's problems, each a warning's
  // text without "warning: ". Neither ever changes the verdict or a status.
  std::vector<std::vector<NamedLevel>> station_levels;
  std::vector<std::string> level_problems;
  // The stations whose newest value in the dated product is at or above one
  // of their levels, in list order (find_above_levels, beside review_products).
  std::vector<AboveLevel> above_levels;

  // Hourly series in the provider's local time (filled from the CSV files).
  StationSeries<float> hourly_levels;
  HourFlags data_flag;
  // The last utc_shift clock hours before row 1 (31 December of the year
  // before from 21:00, and 1 January from 00:00 to 00:59): the shift to
  // Universal Time carries them into the products' first rows, so that no
  // hour of the downloads falls between two years' products. Station i's slot
  // k (1..utc_shift) is the series' row k - utc_shift, at (i - 1) * utc_shift
  // + k - 1: station-major, so a station's thread writes its own cells only.
  std::vector<float> eve_levels;
  std::vector<std::uint8_t> eve_filled;
  // Per station: the first and the last row a reading filled (first above
  // last while none has). Hours outside them are known to be empty without
  // a look at their flags, whose untouched pages then stay untaken.
  std::vector<int> first_filled, last_filled;
  // True when the matrices were created empty (MatrixStart::sparse): then
  // hourly_levels holds a level only where data_flag is set or the yearly
  // record replaced the station, and outarray only the rows written to it
  // (series_level in hourly_series.hpp reads the series either way).
  bool sparse_series = false;

  DebugFile info_file{"debug\\quellix_info.txt"};
  DebugFile problems_file{"debug\\wsc_problems reading.txt"};
};

// The number of station `station` (1 to station_count) as listed, without trailing blanks.
std::string station_id(const RunState& state, int station);

// How the hour-by-station matrices start.
enum class MatrixStart {
  sparse,  // nothing is written: pages are taken from the operating system as the
           // phases first write them (a run, --check and wscfetch)
  filled,  // outarray and hourly_levels hold the no-data value, data_flag 0
           // (for tests that look at the cells themselves)
};

// Creates the run state's tables for `station_count` stations, in four steps, each
// stopping the run with its own text when its tables cannot be created.
// Sparse unless told otherwise: the run's own start.
void allocate_tables(RunState& state, int station_count, MatrixStart start = MatrixStart::sparse);

}  // namespace quellix
