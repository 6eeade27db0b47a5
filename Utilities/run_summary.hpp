// The run summary: what a run found, told on standard error when it ends
// normally, so that data lost to a wrong folder, year, station number or a
// failed download never hides behind "Normal ending".
//
// It is a reporter of the intake (csv_intake.hpp) and reads what the other
// phases left in the run state. It prints one line per station (files found,
// hours with data, latest reading, yearly record) and one warning per finding,
// each naming the file or folder and the likely fix.
#pragma once

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Utilities/csv_intake.hpp"
#include "Utilities/run_state.hpp"

namespace quellix {

class RunSummary : public IntakeReporter {
 public:
  // `listing` says where the lines passed over are kept (the debug files'
  // reporter tells it).
  RunSummary(const RunState& state, PassedOverListing listing);

  void file_missing(int download, int station, const std::string& name) override;
  void file_refused(int download, int station, const std::string& name, int error) override;
  void file_opened(int download, int station, const std::string& name,
                   std::string_view bytes) override;
  // A warning of the run's own (a wait for the download folder that ended
  // with wscfetch still downloading), told first.
  void add_warning(std::string text) {
    in_progress_ = true;
    run_warnings_.push_back(std::move(text));
  }
  void line_passed_over(int download, int station, const std::string& name, long line_number,
                        LineFault fault, std::string_view line) override;
  void reading_placed(int station, int row, const CsvReading& reading) override;
  // Tells what a run would do (--check), not what this one did.
  void dry_run() { dry_run_ = true; }
  void file_read(int download, int station, const std::string& name,
                 const FileCounts& counts) override;

  // True when the dated product's rows (at least one) hold no value of any
  // station: the run ends with exit status 3.
  bool no_reading_written() const;

  // What the run tells: the verdict line, whether the day is clean, and the
  // warnings in the order a forecaster acts on them (the latest download and
  // the last 24 hours, then each kind of problem of earlier downloads once,
  // then the configuration and the station list, then the products).
  struct Judgement {
    std::string verdict;  // one line, "verdict: ..."
    bool clean = true;    // every station read in the last 24 hours, nothing passed over
                          // that hides readings
    std::vector<std::string> warnings;
    // One line per station at or above one of its levels (level_thresholds.hpp),
    // told after the verdict: news, never a warning, and never weighed in `clean`.
    std::vector<std::string> levels;
  };
  Judgement judge() const;

  // Prints the verdict line, the stations at or above a level, the station
  // lines (unless `quiet`) and the warnings to `err`. Returns whether the
  // verdict is clean.
  bool print(std::ostream& err, bool quiet) const;

  // What the dated product's rows hold that the verdict judges, each a
  // warning's text ("" when none): holes of readings not read, holes the
  // provider left (shown, not judged), values taken away from the product
  // being replaced.
  struct ProductRows {
    std::string run_holes, provider_holes, taken_away;
  };
  ProductRows product_rows() const;

  // What the morning page shows of a station, in list order: files read, the
  // latest reading as its station line gives it ("" when none) and its
  // instant in UTC minutes, and why it has no reading in the last 24 hours
  // ("" when it has one).
  struct StationFacts {
    int files = 0;
    std::string latest;
    long long latest_utc = 0;
    std::string silent_cause;
    // The latest reading's level (the no-data value when it had none) and
    // its time as a product row dates it ("2026-12-14 09:05").
    float latest_level = -999.0f;
    std::string latest_row_time;
    // What the product holds of it: holes of the last 7 days and values
    // taken away, each told as the summary tells it ("" when none).
    std::vector<std::string> holes;
    bool hole_of_run = false;  // one of them is of readings not read
    std::string taken_away;
  };
  std::vector<StationFacts> station_facts() const;
  // The lines passed over, in how many files, and where they are listed.
  long passed_over() const { return passed_over_; }
  int files_passed_over() const { return files_passed_over_; }
  const PassedOverListing& listing() const { return listing_; }

 private:
  // A reading's date and time as written, and its instant in UTC minutes.
  struct Stamp {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    long long utc = std::numeric_limits<long long>::min();  // none yet
    bool set() const { return utc != std::numeric_limits<long long>::min(); }
    std::string text() const;  // "2026-12-09 08:00"
  };
  struct Station {
    int files = 0;
    long readings = 0;
    long in_year = 0;
    int latest_row = 0;
    CsvReading latest;
    // Names looked for in downloads whose folder exists, with their download.
    std::vector<std::pair<int, std::string>> missing;
    bool latest_file = false;  // a file of the latest download was read
    long latest_readings = 0;  // the readings of that file
    int refused = 0;           // files there but not read (not a file, no permission): not found
    Stamp current;             // the latest reading placed that is not dated after the run's clock
    long ahead = 0;            // hours filled by readings dated after the run's clock
    Stamp ahead_last;          // the latest of them
    Stamp no_level;            // the newest reading without a level, not dated after the clock
    // Files that hold only another station's readings (misnamed): opened but
    // not read for this station; the other station of the latest download's.
    int foreign_files = 0;
    std::string latest_foreign;
    // Hours filled per offset from UTC (minutes, -300 for -05:00), few.
    std::vector<std::pair<int, long>> offsets;
    // The provider's hours (from 00:00 on 1 January of the run's year) of
    // lines passed over in the product's last 7 days, and the newest file
    // that held such a line: a hole there is the run's, not the provider's.
    std::vector<int> passed_hours;
    std::string passed_file;
    // The downloads whose file of the station was read, in order.
    std::vector<int> read_in;
    // The downloads whose file of the station is empty, not the provider's or
    // cannot be read.
    std::vector<int> unusable_in;
    // Downloads whose file of the station holds only its heading.
    std::vector<int> heading_only_in;
  };

  // Why a stretch of a station's product rows holds no value, and whether
  // the run's own findings explain it (readings that were there and were not
  // read) or the provider sent none.
  struct EmptyCause {
    std::string text;
    bool explained = false;
  };
  EmptyCause empty_cause(int station, int first_hour, int last_hour, bool taken) const;
  std::optional<EmptyCause> configuration_cause(int first_hour, int last_hour) const;
  std::optional<EmptyCause> download_cause(const Station& s, int first_hour, int last_hour) const;
  std::string hole_text(const ProductReview::Hole& h) const;
  std::string taken_text(const ProductReview::TakenAway& t) const;
  void warn_product_rows(std::vector<std::string>& out, bool& explained_hole) const;

  // A problem of one file: which download, which kind (for the grouping of
  // earlier downloads), its line and its name.
  enum class FileProblem {
    refused,
    empty,
    not_provider,
    heading_only,
    other_station,
    cut,
    recoded,  // UTF-16 or CR-only line ends, read all the same
  };
  struct FileWarning {
    int download;
    FileProblem kind;
    std::string text;
    std::string name;
  };
  void file_warning(int download, FileProblem kind, const std::string& name, std::string text);
  void widen_download_span(std::size_t download_index, std::string_view bytes);
  void warn_file_start(int download, Station& st, const std::string& name, std::string_view bytes);

  // What the warnings found that keeps the day from being clean.
  struct Signs {
    bool some_folder = false;     // some download folder exists
    bool file_fault = false;      // a file of some download is not the provider's whole
    bool moved = false;           // an entry moved by the date rule needs a look
    bool not_reporting = false;   // gauges not reporting at once
    bool offsets = false;         // a station's readings carry another offset
    bool explained_hole = false;  // a hole that readings not read explain
  };
  void warn_latest_day(std::vector<std::string>& out, std::vector<std::string>& earlier_folders,
                       Signs& signs) const;
  void warn_inputs(std::vector<std::string>& out, Signs& signs) const;
  void warn_products(std::vector<std::string>& out, Signs& signs) const;
  std::string verdict_line(bool clean, const std::vector<int>& silent) const;
  std::string year_end_verdict(bool clean, const std::vector<int>& silent) const;
  std::string product_findings() const;
  // True when the products were looked at and the run's year has ended.
  bool year_ended() const;
  std::string silent_cause(int station) const;
  std::vector<int> silent_stations() const;
  long long verdict_reference() const;
  bool warn_missing_folders(std::vector<std::string>& latest,
                            std::vector<std::string>& earlier) const;
  void warn_earlier_files(std::vector<std::string>& out) const;
  void warn_station(int i, bool some_folder, std::vector<std::string>& out) const;
  void warn_passed_over(std::vector<std::string>& out) const;
  void warn_not_reporting(std::vector<std::string>& out) const;
  void warn_other_prefixes(std::vector<std::string>& out) const;
  void warn_offsets(std::vector<std::string>& out) const;

  const RunState& state_;
  PassedOverListing listing_;
  long long clock_utc_;  // the run's clock, in UTC minutes
  std::vector<Station> stations_;
  std::vector<int> files_in_download_;
  // Per download: the provider's hours its files span, first and last.
  std::vector<std::pair<int, int>> download_spans_;
  std::vector<FileWarning> file_warnings_;
  std::vector<std::string> run_warnings_;
  bool in_progress_ = false;  // the wait for wscfetch ended with it still downloading
  long passed_over_ = 0;
  int files_passed_over_ = 0;
  bool dry_run_ = false;
  long latest_passed_over_ = 0;  // lines passed over in files of the latest download
  int window_first_hour_ = 0;  // the provider's hour of the product's first row of its last 7 days
};

}  // namespace quellix
