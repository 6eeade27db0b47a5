#include "Utilities/intake_feed.hpp"

#include <algorithm>
#include <stdexcept>

namespace quellix {
namespace {

// Files a thread reads ahead of the order they are handed back in, at most:
// enough to keep it busy while the others catch up, few enough that the
// files held for their turn stay a few MB.
constexpr std::size_t kAheadPerThread = 4;
// Below this many files the threads' start costs more than they share.
constexpr std::size_t kFilesPerThread = 4;

}  // namespace

void FileEvents::line_passed_over(int, int, const std::string&, long line_number, LineFault fault,
                                  std::string_view line) {
  events_.push_back({false, 0, line_number, fault, line, {}});
}

void FileEvents::reading_placed(int, int row, const CsvReading& reading) {
  events_.push_back({true, row, 0, LineFault::none, {}, reading});
}

void FileEvents::replay(IntakeReporter& reporter, int download, int station,
                        const std::string& name) const {
  for (const Event& e : events_) {
    if (e.placed) {
      reporter.reading_placed(station, e.row, e.reading);
    } else {
      reporter.line_passed_over(download, station, name, e.line_number, e.fault, e.line);
    }
  }
}

int intake_threads(const RunState& state) {
  std::size_t files = 0;
  for (int j = 1; j <= state.ndown; ++j) {
    const auto k = static_cast<std::size_t>(j - 1);
    if (k < state.entries.size() && !state.entries[k].empty()) {
      files += static_cast<std::size_t>(state.nsta);
    }
  }
  // Each station stays on one thread: more threads than stations share nothing.
  return std::min(worth_threads(files, kFilesPerThread), std::max(state.nsta, 1));
}

StationFeed::StationFeed(RunState& state, int threads) : state_(state) {
  for (int j = 1; j <= state.ndown; ++j) {
    const auto k = static_cast<std::size_t>(j - 1);
    if (k >= state.entries.size() || state.entries[k].empty()) continue;
    for (int i = 1; i <= state.nsta; ++i) items_.push_back({j, i});
  }
  threads = std::max(threads, 1);
  const std::size_t slots = threads > 1 ? kAheadPerThread * static_cast<std::size_t>(threads) : 1;
  for (std::size_t s = 0; s < slots; ++s) slots_.push_back(std::make_unique<ReadStationFile>());
  scratch_.resize(static_cast<std::size_t>(threads));
  work_ = std::make_unique<OrderedWork>(
      items_.size(), threads, slots,
      [this, threads](std::size_t item) { return (items_[item].station - 1) % threads; },
      [this](std::size_t item, std::size_t slot, int thread) { read_item(item, slot, thread); });
}

void StationFeed::read_item(std::size_t item, std::size_t slot, int thread) {
  ReadStationFile& file = *slots_[slot];
  const Item& it = items_[item];
  const std::string name = station_file_name(
      state_, state_.entries[static_cast<std::size_t>(it.download - 1)], it.station);
  file.events.clear();
  file.counts = {};
  file.opened = file.view.read(name);
  if (file.opened) {
    file.counts = read_station_file(state_, file.events, it.download, it.station, name,
                                    file.view.bytes(), scratch_[static_cast<std::size_t>(thread)]);
  }
}

const ReadStationFile& StationFeed::next(int download, int station) {
  // The file handed back before this one gives its pages back before its
  // slot takes a file further on.
  if (taken_ > 0) slots_[last_slot_]->view.release();
  if (taken_ >= items_.size() || items_[taken_].download != download ||
      items_[taken_].station != station) {
    throw std::logic_error("the intake asked for its files out of order");
  }
  ++taken_;
  last_slot_ = work_->next();
  return *slots_[last_slot_];
}

}  // namespace quellix
