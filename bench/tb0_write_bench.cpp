// Throughput of the tb0 data lines: a year of hourly levels (8784 rows) for
// 1500 stations, in the layouts of the level products (format codes 14 and 13).
//
// BM_DataLines writes to /dev/null (written in place, nothing to replace), so
// it measures building and writing the lines. BM_WholeProduct writes a real
// file in a temporary folder, header to rename, fsync included.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "common/write_tb0.hpp"

namespace {

constexpr int kRows = quellix::kYearHours;
constexpr int kColumns = 1500;

void fill(quellix::Tb0State& st, const std::string& name) {
  st.fln[999] = name;
  st.num_columns = kColumns;
  st.num_rows = kRows;
  st.outarray.assign(kRows, kColumns, quellix::kNoData);
  // Levels of a few hundred metres with millimetres, one cell in ten missing.
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> level(150.0f, 400.0f);
  for (float& v : st.outarray.cells) {
    if (rng() % 10 != 0) v = level(rng);
  }
}

double line_bytes(int code) {
  const int width = code == 14 ? 11 : 9;
  return static_cast<double>(kRows) * (20.0 + kColumns * (1.0 + width) + 1.0);
}

void BM_DataLines(benchmark::State& bs) {
  const int code = static_cast<int>(bs.range(0));
  quellix::Tb0State st;
  fill(st, "/dev/null");
  quellix::RunConsole console;
  quellix::write_tb0(st, console, 99, 999, 1, 0, code);
  for (auto _ : bs) {
    quellix::write_tb0(st, console, 99, 999, 0, 0, code);
  }
  quellix::close_tb0(st, 99);
  bs.SetBytesProcessed(
      static_cast<std::int64_t>(line_bytes(code) * static_cast<double>(bs.iterations())));
  bs.SetItemsProcessed(static_cast<std::int64_t>(kRows) * kColumns * bs.iterations());
}
BENCHMARK(BM_DataLines)->Arg(14)->Arg(13)->Unit(benchmark::kMillisecond);

void BM_WholeProduct(benchmark::State& bs) {
  const int code = static_cast<int>(bs.range(0));
  std::string tmpl = (std::filesystem::temp_directory_path() / "tb0_bench_XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    bs.SkipWithError("no temporary folder");
    return;
  }
  quellix::Tb0State st;
  fill(st, tmpl + "/bench.tb0");
  quellix::RunConsole console;
  for (auto _ : bs) {
    quellix::write_tb0(st, console, 99, 999, 1, 0, code);
    quellix::write_tb0(st, console, 99, 999, 0, 0, code);
    quellix::close_tb0(st, 99);
  }
  std::filesystem::remove_all(tmpl);
  bs.SetBytesProcessed(
      static_cast<std::int64_t>(line_bytes(code) * static_cast<double>(bs.iterations())));
}
BENCHMARK(BM_WholeProduct)->Arg(14)->Arg(13)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
