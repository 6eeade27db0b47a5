// The station files of the intake, read on as many threads as pay, handed
// back in the single-threaded order.
//
// Each station's files are read on one thread, in the order of the download
// entries, so the first reading of an hour still wins as it would on one
// thread: the threads share no hour of any series. What a file's reading
// tells its reporter is recorded, and the intake replays it, with the file's
// console lines, in the order of the downloads, then the stations. At most a
// few files are read ahead of that order, so memory stays small.
//
// QUELLIX_THREADS=1 in the environment reads on one thread (any number caps
// the threads); the results are the same.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Utilities/csv_intake.hpp"
#include "Utilities/run_state.hpp"
#include "common/file_bytes.hpp"
#include "common/ordered_work.hpp"

namespace quellix {

// What reading one station file told its reporter, kept to be told again.
class FileEvents : public IntakeReporter {
 public:
  void line_passed_over(int download, int station, const std::string& name, long line_number,
                        LineFault fault, std::string_view line) override;
  void reading_placed(int station, int row, const CsvReading& reading) override;
  void clear() noexcept { events_.clear(); }
  // Tells `reporter` what was recorded, in the same order.
  void replay(IntakeReporter& reporter, int download, int station, const std::string& name) const;

 private:
  struct Event {
    bool placed;  // reading_placed, else line_passed_over
    int row;
    long line_number;
    LineFault fault;
    std::string_view line;
    CsvReading reading;
  };
  std::vector<Event> events_;
};

// One station file of one download, read into its station's series.
struct ReadStationFile {
  bool opened = false;  // false: missing or unreadable (view.error() says which)
  FileBytes view;       // the file's bytes (the recorded lines point into them)
  FileCounts counts;
  FileEvents events;
};

// The threads the intake reads on: QUELLIX_THREADS when set (at least 1),
// else the processor's cores; one when there are too few files to share.
int intake_threads(const RunState& state);

class StationFeed {
 public:
  // Reads on `threads` threads (one when the operating system refuses the others).
  StationFeed(RunState& state, int threads);

  // The next file in the single-threaded order, which must be station
  // `station` of download `download`: read here, or waited for. Valid until
  // the next call. Rethrows what its reading threw.
  const ReadStationFile& next(int download, int station);

 private:
  struct Item {
    int download, station;
  };
  void read_item(std::size_t item, std::size_t slot, int thread);

  RunState& state_;
  std::vector<Item> items_;
  std::vector<std::unique_ptr<ReadStationFile>> slots_;
  std::vector<std::string> scratch_;  // each thread's line buffer
  std::size_t taken_ = 0;             // files handed back so far
  std::size_t last_slot_ = 0;
  std::unique_ptr<OrderedWork> work_;
};

}  // namespace quellix
