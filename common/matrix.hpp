// Hour-by-station matrices: contiguous, 1-based, in the layout their hot path walks.
//
// Writing a tb0 line walks one hour across all stations, so the matrix the
// writer reads is hour-major; placing readings walks one station's file in time
// order, so the series built from the CSV files are station-major.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "common/platform.hpp"

namespace quellix {

// Takes its blocks from the operating system as pages that read as zero until first
// touched (platform::allocate_zeroed), and leaves new cells as they come:
// a year of hourly values for a thousand stations is tens of MB, and a matrix
// is filled once, by what it is for, or not at all where the run never looks.
template <typename T>
struct BigAllocator {
  using value_type = T;

  BigAllocator() noexcept = default;
  template <typename U>
  BigAllocator(const BigAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = platform::allocate_zeroed(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept { platform::free_zeroed(p, n * sizeof(T)); }
  // A new cell is left as the block gives it (zero bytes): no pass over the pages.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const BigAllocator<U>&) const noexcept {
    return true;
  }
};

enum class Layout { hour_major, station_major };

// The pages of a matrix: huge ones suit a matrix that is filled whole (fewer
// faults), small ones a sparse one (only the touched pages are taken).
enum class Pages { small, huge };

template <typename T, Layout L>
struct Matrix {
  int rows = 0;
  int cols = 0;
  std::vector<T, BigAllocator<T>> cells;

  // Every cell set to `fill`, in one pass (on huge pages where there are).
  void assign(int nrows, int ncols, T fill) {
    assign_zeroed(nrows, ncols, Pages::huge);
    std::fill(cells.begin(), cells.end(), fill);
  }
  // Every cell zero bytes, in fresh pages that cost nothing until touched:
  // for a matrix that is filled sparsely or later, row by row.
  void assign_zeroed(int nrows, int ncols, Pages pages = Pages::small) {
    std::vector<T, BigAllocator<T>>().swap(cells);
    rows = nrows;
    cols = ncols;
    cells.resize(static_cast<std::size_t>(nrows) * static_cast<std::size_t>(ncols));
    if (pages == Pages::huge && !cells.empty()) {
      platform::advise_huge_pages(cells.data(), cells.size() * sizeof(T));
    }
  }
  // REQUIRES: 1 <= row <= rows, 1 <= col <= cols.
  T& at(int row, int col) { return cells[index(row, col)]; }
  T at(int row, int col) const { return cells[index(row, col)]; }

  // The cells of one row (hour-major) or one column (station-major), side by side.
  const T* line(int k) const {
    const std::size_t n =
        L == Layout::hour_major ? static_cast<std::size_t>(cols) : static_cast<std::size_t>(rows);
    return cells.data() + static_cast<std::size_t>(k - 1) * n;
  }
  T* line(int k) { return const_cast<T*>(static_cast<const Matrix&>(*this).line(k)); }

 private:
  std::size_t index(int row, int col) const {
    const auto r = static_cast<std::size_t>(row - 1);
    const auto c = static_cast<std::size_t>(col - 1);
    return L == Layout::hour_major ? r * static_cast<std::size_t>(cols) + c
                                   : c * static_cast<std::size_t>(rows) + r;
  }
};

using HourMatrix = Matrix<float, Layout::hour_major>;

template <typename T>
using StationSeries = Matrix<T, Layout::station_major>;

// One bit per hour and station, station-major: which hours a reading filled.
// A bit instead of a byte keeps the pages a run takes to a few per thousand
// stations. Each station's bits begin a word of their own, so threads that
// fill different stations never write the same word.
struct HourFlags {
  int rows = 0;
  int cols = 0;
  std::vector<std::uint64_t, BigAllocator<std::uint64_t>> cells;

  // No hour of any station set, in fresh pages that cost nothing until touched.
  void assign_zeroed(int nrows, int ncols) {
    std::vector<std::uint64_t, BigAllocator<std::uint64_t>>().swap(cells);
    rows = nrows;
    cols = ncols;
    cells.resize(words_per_station() * static_cast<std::size_t>(ncols));
  }
  // No hour of any station set, in the pages already taken.
  void clear() { std::fill(cells.begin(), cells.end(), std::uint64_t{0}); }

  // REQUIRES: 1 <= row <= rows, 1 <= col <= cols.
  bool test(int row, int col) const { return (cells[word(row, col)] & bit(row)) != 0; }
  void set(int row, int col) { cells[word(row, col)] |= bit(row); }

 private:
  std::size_t words_per_station() const { return (static_cast<std::size_t>(rows) + 63) / 64; }
  std::size_t word(int row, int col) const {
    return static_cast<std::size_t>(col - 1) * words_per_station() +
           static_cast<std::size_t>(row - 1) / 64;
  }
  static std::uint64_t bit(int row) {
    return std::uint64_t{1} << (static_cast<unsigned>(row - 1) % 64);
  }
};

}  // namespace quellix
