#include "Utilities/intake_feed.hpp"

#include <algorithm>

namespace quellix {
namespace {

// Files a thread reads ahead of the order they are handed back in, at most:
// enough to keep it busy while the others catch up, few enough that the
// files held for their turn stay a few MB.
constexpr std::size_t kAheadPerThread = 4;
// Below this many files the threads' start costs more than they share.
constexpr std::size_t kFilesPerThread = 4;

}  // namespace

std::vector<IntakeItem> intake_order(const RunState& state) {
  std::vector<IntakeItem> items;
  for (int j = 1; j <= state.download_count; ++j) {
    const auto k = static_cast<std::size_t>(j - 1);
    if (k >= state.entries.size() || state.entries[k].empty()) continue;
    for (int i = 1; i <= state.station_count; ++i) items.push_back({j, i});
  }
  return items;
}

FileEvents::Text FileEvents::keep(std::string_view text) {
  const Text t{text_.size(), text.size()};
  text_.append(text);
  return t;
}

void FileEvents::clear() noexcept {
  events_.clear();
  text_.clear();
}

void FileEvents::line_passed_over(int, int, const std::string&, long line_number, LineFault fault,
                                  std::string_view line) {
  events_.push_back({false, 0, line_number, fault, keep(line), {}, {}, {}, {}});
}

void FileEvents::reading_placed(int, int row, const CsvReading& reading) {
  Event e{true, row, 0, LineFault::none, {}, reading, keep(reading.station), keep(reading.pending),
          {}};
  if (reading.zone != nullptr) e.zone = keep(std::string_view(reading.zone, 5));
  e.reading.station = {};
  e.reading.pending = {};
  e.reading.zone = nullptr;
  events_.push_back(e);
}

void FileEvents::replay(IntakeReporter& reporter, int download, int station,
                        const std::string& name) const {
  for (const Event& e : events_) {
    if (!e.placed) {
      reporter.line_passed_over(download, station, name, e.line_number, e.fault, text_of(e.line));
      continue;
    }
    CsvReading reading = e.reading;
    reading.station = text_of(e.station);
    reading.pending = text_of(e.pending);
    if (e.zone.size != 0) reading.zone = text_of(e.zone).data();
    reporter.reading_placed(station, e.row, reading);
  }
}

int intake_threads(std::size_t files, int stations) {
  // Each station stays on one thread: more threads than stations share nothing.
  return std::min(worth_threads(files, kFilesPerThread), std::max(stations, 1));
}

StationFeed::StationFeed(RunState& state) : state_(state), items_(intake_order(state)) {
  const int threads = intake_threads(items_.size(), state.station_count);
  const std::size_t slots = threads > 1 ? kAheadPerThread * static_cast<std::size_t>(threads) : 1;
  for (std::size_t s = 0; s < slots; ++s) slots_.push_back(std::make_unique<ReadStationFile>());
  scratch_.resize(static_cast<std::size_t>(threads));
  work_ = std::make_unique<OrderedWork>(
      items_.size(), threads, slots,
      [this, threads](std::size_t item) { return (items_[item].station - 1) % threads; },
      [this](std::size_t item, std::size_t slot, int thread) { read_item(item, slot, thread); });
}

StationFeed::~StationFeed() { work_.reset(); }

void StationFeed::read_item(std::size_t item, std::size_t slot, int thread) {
  ReadStationFile& file = *slots_[slot];
  file.item = items_[item];
  file.name = station_file_name(
      state_, state_.entries[static_cast<std::size_t>(file.item.download - 1)], file.item.station);
  file.events.clear();
  file.counts = {};
  file.opened = file.view.read(file.name);
  file.recoded = Recoded::none;
  if (file.opened) {
    file.recoded = recode_station_file(file.view.bytes(), file.text);
    const std::string_view bytes =
        file.recoded == Recoded::none ? file.view.bytes() : std::string_view(file.text);
    file.counts =
        read_station_file(StationCells(state_, file.item.station), file.events, file.item.download,
                          file.name, bytes, scratch_[static_cast<std::size_t>(thread)]);
  }
}

const ReadStationFile& StationFeed::next() {
  // The file handed back before this one gives its pages back before its
  // slot takes a file further on.
  if (taken_ > 0) slots_[last_slot_]->view.release();
  ++taken_;
  last_slot_ = work_->next();
  return *slots_[last_slot_];
}

}  // namespace quellix
