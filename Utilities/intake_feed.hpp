// The station files of the intake in the order their readings count, read
// on as many threads as pay and handed back in that order.
//
// The order is written once (intake_order): the download entries in
// configuration order, within each the stations in list order. Each
// station's files are read on one thread, in that order, so the first
// reading of an hour still wins as it would on one thread: the threads share
// no hour of any series. What a file's reading tells its reporter is recorded
// with copies of the text it borrows (FileEvents), and the intake replays it,
// with the file's console lines, in the same order. At most a few files are
// read ahead of that order, so memory stays small.
//
// QUELLIX_THREADS=1 in the environment reads on one thread (any number caps
// the threads); the results are the same.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Utilities/run_state.hpp"
#include "Utilities/station_file.hpp"
#include "common/file_bytes.hpp"
#include "common/ordered_work.hpp"

namespace quellix {

// One station file of the intake: station `station` (1-based) of download
// `download` (1-based).
struct IntakeItem {
  int download, station;
};

// Every station file the intake reads, in the order their readings count.
// A download whose entry the configuration could not give (the file ended
// first) or left empty names no file.
std::vector<IntakeItem> intake_order(const RunState& state);

// What reading one station file told its reporter, kept to be told again.
// Owns all it replays: the texts a reading or a line borrows (from the
// file's bytes or the reader's scratch buffer) are copied as they are told.
class FileEvents : public IntakeReporter {
 public:
  void line_passed_over(int download, int station, const std::string& name, long line_number,
                        LineFault fault, std::string_view line) override;
  void reading_placed(int station, int row, const CsvReading& reading) override;
  void clear() noexcept;
  // Tells `reporter` what was recorded, in the same order.
  void replay(IntakeReporter& reporter, int download, int station, const std::string& name) const;

 private:
  // A piece of `text_`, kept as a place: the text grows as events come.
  struct Text {
    std::size_t at = 0, size = 0;
  };
  struct Event {
    bool placed;  // reading_placed, else line_passed_over
    int row;
    long line_number;
    LineFault fault;
    Text line;
    CsvReading reading;  // its borrowed views emptied: the texts below stand for them
    Text station, pending;
    Text zone;  // "hh:mm" when the reading's offset was still text
  };
  Text keep(std::string_view text);
  std::string_view text_of(Text t) const { return std::string_view(text_).substr(t.at, t.size); }

  std::vector<Event> events_;
  std::string text_;
};

// One station file of one download, read into its station's series.
struct ReadStationFile {
  IntakeItem item{};
  std::string name;
  bool opened = false;  // false: missing or unreadable (view.error() says which)
  FileBytes view;       // the file's bytes
  Recoded recoded = Recoded::none;
  std::string text;  // the file's text when `recoded` (recode_station_file)
  FileCounts counts;
  FileEvents events;
};

// The threads the intake reads `files` files on: QUELLIX_THREADS when set (at
// least 1), else the processor's cores; one when there are too few files to
// share, and never more than the `stations` (each station stays on one thread).
int intake_threads(std::size_t files, int stations);

class StationFeed {
 public:
  // Reads the files of intake_order(state) on intake_threads' threads (one
  // when the operating system refuses the others).
  explicit StationFeed(RunState& state);
  // Stops and joins the threads before any member they use goes, so that the
  // order of the members below does not matter.
  ~StationFeed();
  StationFeed(const StationFeed&) = delete;
  StationFeed& operator=(const StationFeed&) = delete;

  // The files left to hand back, the next of them first.
  std::size_t left() const noexcept { return items_.size() - taken_; }
  const IntakeItem& upcoming() const { return items_[taken_]; }
  // The next file in the order: read here, or waited for. Valid until the
  // next call. Rethrows what its reading threw. REQUIRES: left() > 0.
  const ReadStationFile& next();

 private:
  void read_item(std::size_t item, std::size_t slot, int thread);

  RunState& state_;
  std::vector<IntakeItem> items_;
  std::vector<std::unique_ptr<ReadStationFile>> slots_;
  std::vector<std::string> scratch_;  // each thread's line buffer
  std::size_t taken_ = 0;             // files handed back so far
  std::size_t last_slot_ = 0;
  std::unique_ptr<OrderedWork> work_;
};

}  // namespace quellix
