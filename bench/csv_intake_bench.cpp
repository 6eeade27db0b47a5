// Intake of the provider's CSV files: the program's hot path.
//
// Generates a realistic watershed (real station identifiers, 5-minute
// readings over 30 days per file, daily downloads that overlap) with wscgen,
// then measures the whole intake phase (every file read, every line checked,
// the first reading of each hour kept) and, for comparison, `cat` of the same
// files from a warm cache. Also measures single lines: a reading that fills an
// hour and one whose hour is already filled.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Utilities/csv_line.hpp"
#include "Utilities/debug_reporter.hpp"
#include "Utilities/hourly_series.hpp"
#include "Utilities/phases.hpp"
#include "Utilities/run_summary.hpp"
#include "common/stop.hpp"

namespace {

namespace fs = std::filesystem;
using quellix::RunConsole;
using quellix::RunState;

struct Scenario {
  fs::path root;
  fs::path work;
  std::uintmax_t bytes = 0;
  std::uintmax_t lines = 0;
  std::string files;  // for cat
};

// Generated once per process under a temporary folder, removed at exit.
const Scenario& scenario() {
  static Scenario s = [] {
    Scenario sc;
    std::string pattern = (fs::temp_directory_path() / "quellix-bench-XXXXXX").string();
    sc.root = ::mkdtemp(pattern.data());
    const std::string cmd = std::string(WSCGEN) + " --out " + sc.root.string() +
                            " --stations 20 --downloads 20 --days 30 --first-download 2020-03-01"
                            " --quiet > /dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
    sc.work = sc.root / "basin" / "watershed";
    for (const auto& e : fs::recursive_directory_iterator(sc.root / "wsc")) {
      if (!e.is_regular_file()) continue;
      sc.bytes += e.file_size();
      sc.files.append(1, ' ').append(e.path().string());
    }
    std::atexit([] { fs::remove_all(scenario().root); });
    return sc;
  }();
  return s;
}

// A run state ready for the intake: station list and configuration read.
void prepare(RunState& state) {
  const Scenario& sc = scenario();
  fs::current_path(sc.work);
  state.config_name = "2020_level.cfg";
  state.today_yyyymmdd = "20200501";  // after the downloads: no entry is redated
  state.year_run = 2020;
  RunConsole console;
  quellix::run_calendar(state, console);
  quellix::read_station_list(state, console);
  quellix::read_run_config(state, console);
}

// The whole intake phase, told to `reporter` (the run tells its debug files
// and its summary; the bare reporter shows the reading alone).
void intake(benchmark::State& bs, RunState& state, quellix::IntakeReporter& reporter) {
  const Scenario& sc = scenario();
  for (auto _ : bs) {
    RunConsole console;
    quellix::read_csv_files(state, console, reporter);
    benchmark::DoNotOptimize(state.hourly_levels.cells.data());
  }
  bs.SetBytesProcessed(static_cast<int64_t>(sc.bytes) * bs.iterations());
  // 5-minute readings: count the lines once, outside the timing.
  static const std::uintmax_t lines = [&] {
    std::uintmax_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(sc.root / "wsc")) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      n += static_cast<std::uintmax_t>(
          std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    }
    return n;
  }();
  bs.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Intake(benchmark::State& bs) {
  RunState state;
  prepare(state);
  quellix::IntakeReporter none;
  intake(bs, state, none);
}
BENCHMARK(BM_Intake)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// As a run reads: the debug files (no debug folder here) and the run summary told.
void BM_IntakeAsRun(benchmark::State& bs) {
  RunState state;
  prepare(state);
  quellix::DebugFilesReporter debug(state.info_file, state.problems_file);
  quellix::RunSummary summary(state, debug.listing());
  quellix::TeeReporter reporters(debug, summary);
  intake(bs, state, reporters);
}
BENCHMARK(BM_IntakeAsRun)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The floor: reading the same bytes with cat from a warm cache.
void BM_CatFloor(benchmark::State& bs) {
  const Scenario& sc = scenario();
  const std::string cmd = "cat" + sc.files + " > /dev/null";
  for (auto _ : bs) {
    if (std::system(cmd.c_str()) != 0) bs.SkipWithError("cat failed");
  }
  bs.SetBytesProcessed(static_cast<int64_t>(sc.bytes) * bs.iterations());
}
BENCHMARK(BM_CatFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_LineReading(benchmark::State& bs) {
  const std::string line = "02GA003,2020-03-15T14:05:00-05:00,175.321,,,1,12.5,,,1";
  std::string scratch;
  quellix::CsvReading r;
  for (auto _ : bs) {
    benchmark::DoNotOptimize(quellix::read_csv_line(line, scratch, r));
    benchmark::DoNotOptimize(quellix::level_of(r));
  }
  bs.SetBytesProcessed(static_cast<int64_t>(line.size() + 1) * bs.iterations());
}
BENCHMARK(BM_LineReading);

void BM_LineReadingGeneral(benchmark::State& bs) {
  const std::string line = "02GA003,2020-03-15T14:05:00-05:00,175.321,,,1,12.5,,,1";
  std::string scratch;
  quellix::CsvReading r;
  for (auto _ : bs) {
    benchmark::DoNotOptimize(quellix::read_csv_line(line, scratch, r, false));
  }
  bs.SetBytesProcessed(static_cast<int64_t>(line.size() + 1) * bs.iterations());
}
BENCHMARK(BM_LineReadingGeneral);

}  // namespace

// Placement alone: the hour of a reading and the first-reading-wins test, for
// a month of 5-minute readings of one station (11 of 12 find their hour
// filled), through the same placement the intake calls for every reading.
void BM_Placement(benchmark::State& bs) {
  RunState state;
  quellix::allocate_tables(state, 1);
  state.year_run = 2020;
  std::vector<quellix::CsvReading> readings;
  for (int d = 1; d <= 31; ++d) {
    for (int h = 0; h < 24; ++h) {
      for (int m = 0; m < 60; m += 5) {
        quellix::CsvReading r;
        r.year = 2020;
        r.month = 3;
        r.day = d;
        r.hour = h;
        r.level = static_cast<float>(m);
        readings.push_back(r);
      }
    }
  }
  for (auto _ : bs) {
    quellix::init_hourly_series(state);
    for (const quellix::CsvReading& r : readings) {
      benchmark::DoNotOptimize(r);
      int row = 0;
      benchmark::DoNotOptimize(quellix::place_reading(state, 1, r, row));
    }
    benchmark::DoNotOptimize(state.hourly_levels.cells.data());
  }
  bs.counters["readings/s"] = benchmark::Counter(static_cast<double>(readings.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Placement);

BENCHMARK_MAIN();
