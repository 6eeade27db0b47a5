// One station file of a download read into its station's series: what the
// intake tells about a file (`IntakeReporter`, `FileCounts`), the name of a
// station's file, and the reader. Most lines of a day's downloads fall in
// hours an earlier download filled: such a line is only looked at (by the
// rules of usual_line.hpp) instead of read in full.
#pragma once

#include <string>
#include <string_view>

#include "Utilities/csv_line.hpp"
#include "Utilities/hourly_series.hpp"
#include "Utilities/run_state.hpp"

namespace quellix {

// What one station file held, told when the file has been read.
struct FileCounts {
  long data_lines = 0;   // lines after the heading, blank ones included
  long passed_over = 0;  // lines outside the layout (blank lines are not counted)
  long readings = 0;     // lines read as readings, whatever their year
  long in_year = 0;      // readings of the run's year (or the first hour of the next)
  long placed = 0;       // readings that filled their hour
  // The first item of the first line that names another station than the
  // file's (passed over as another station's line); empty when none does.
  std::string other_station;
  bool cut = false;  // the last line has no line end and was cut short (passed over)
  // Readings without a level (an empty level column) in hours still open,
  // and the newest of them (by its instant), so that a gauge whose newest
  // readings have no level is told as such rather than as silent.
  long no_level = 0;
  CsvReading newest_no_level;  // its date, time and offset_minutes only
  long long newest_no_level_utc = 0;
};

// How a station file's bytes were taken as the provider's text.
enum class Recoded {
  none,     // as they are
  utf16,    // saved as UTF-16 ("Unicode") with its byte-order mark, one byte per character now
  cr_only,  // lines ended by CR alone (old Mac line ends), now by LF
};

// A station file an editor or an old tool re-saved, read all the same when
// nothing can be mistaken: UTF-16 with its byte-order mark whose every
// character fits one byte (the heading's accents included), or lines ended
// by CR alone with no LF anywhere in the file (a CR in a CRLF file or a line
// is left alone). `text` then receives the provider's text and the kind is
// returned; else none, and `text` is left empty. The last line keeps whatever
// end it had, so a cut file is still found cut.
Recoded recode_station_file(std::string_view bytes, std::string& text);

// Told about what the intake sees. Every call is optional; `download` and
// `station` are 1-based, `name` is the file's name as Quellix writes it.
class IntakeReporter {
 public:
  virtual ~IntakeReporter() = default;
  // A station file of a download that does not exist or cannot be opened.
  virtual void file_missing(int /*download*/, int /*station*/, const std::string& /*name*/) {}
  // A station file that is there but is not read: not a regular file (a
  // folder, a pipe, a device: platform::kNotAFile), or refused by the operating system
  // (`error` an errno value, no read permission).
  virtual void file_refused(int /*download*/, int /*station*/, const std::string& /*name*/,
                            int /*error*/) {}
  // A station file opened; `bytes` is its whole content.
  virtual void file_opened(int /*download*/, int /*station*/, const std::string& /*name*/,
                           std::string_view /*bytes*/) {}
  // A data line passed over; `line_number` counts the heading as line 1.
  virtual void line_passed_over(int /*download*/, int /*station*/, const std::string& /*name*/,
                                long /*line_number*/, LineFault /*fault*/,
                                std::string_view /*line*/) {}
  // A reading that filled hour `row` of the station's series.
  virtual void reading_placed(int /*station*/, int /*row*/, const CsvReading& /*reading*/) {}
  // The station file has been read.
  virtual void file_read(int /*download*/, int /*station*/, const std::string& /*name*/,
                         const FileCounts& /*counts*/) {}
};

// Where a reporter keeps the lines the intake passed over: `listed` is false
// when they are kept nowhere (no debug folder).
struct PassedOverListing {
  bool listed = false;
  std::string file;
  long per_file = 0;  // at most this many lines of one file are listed
};

// Tells two reporters the same things, in order.
class TeeReporter : public IntakeReporter {
 public:
  TeeReporter(IntakeReporter& a, IntakeReporter& b) : a_(a), b_(b) {}
  void file_missing(int d, int s, const std::string& n) override {
    a_.file_missing(d, s, n);
    b_.file_missing(d, s, n);
  }
  void file_refused(int d, int s, const std::string& n, int error) override {
    a_.file_refused(d, s, n, error);
    b_.file_refused(d, s, n, error);
  }
  void file_opened(int d, int s, const std::string& n, std::string_view bytes) override {
    a_.file_opened(d, s, n, bytes);
    b_.file_opened(d, s, n, bytes);
  }
  void line_passed_over(int d, int s, const std::string& n, long line_number, LineFault f,
                        std::string_view line) override {
    a_.line_passed_over(d, s, n, line_number, f, line);
    b_.line_passed_over(d, s, n, line_number, f, line);
  }
  void reading_placed(int s, int row, const CsvReading& r) override {
    a_.reading_placed(s, row, r);
    b_.reading_placed(s, row, r);
  }
  void file_read(int d, int s, const std::string& n, const FileCounts& c) override {
    a_.file_read(d, s, n, c);
    b_.file_read(d, s, n, c);
  }

 private:
  IntakeReporter& a_;
  IntakeReporter& b_;
};

// The name of station `station`'s file in download `entry`.
std::string station_file_name(const RunState& state, const std::string& entry, int station);

// Reads one station file's data lines (`bytes`, its heading included) into
// the series of its station, telling `reporter` each line passed over and
// each reading placed. Writes only through `cells`: files of different
// stations may be read at the same time. `scratch` is the thread's line
// buffer; the readings told point into it or into `bytes` (csv_line.hpp).
// `line_shortcut` false reads every line in full (tests compare the two ways).
FileCounts read_station_file(StationCells cells, IntakeReporter& reporter, int download,
                             const std::string& name, std::string_view bytes, std::string& scratch,
                             bool line_shortcut = true);

}  // namespace quellix
