// Hour-by-station matrices: contiguous, 1-based, in the layout their hot path walks.
//
// Writing a tb0 line walks one hour across all stations, so the matrix the
// writer reads is hour-major; placing readings walks one station's file in time
// order, so the series built from the CSV files are station-major.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "common/platform.hpp"

namespace quellix {

// Allocates large blocks on 2 MB boundaries and asks the kernel for huge
// pages: a year of hourly values for a thousand stations is tens of MB, and
// filling it page by page in 4 KB pages costs more than the filling itself.
template <typename T>
struct BigAllocator {
  using value_type = T;
  static constexpr std::size_t kHuge = std::size_t{2} << 20;

  BigAllocator() noexcept = default;
  template <typename U>
  BigAllocator(const BigAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHuge) return static_cast<T*>(::operator new(bytes));
    const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
    void* p = platform::allocate_aligned(kHuge, rounded);
    if (p == nullptr) throw std::bad_alloc();
    platform::advise_huge_pages(p, rounded);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kHuge) {
      ::operator delete(p);
    } else {
      platform::free_aligned(p);
    }
  }
  template <typename U>
  bool operator==(const BigAllocator<U>&) const noexcept {
    return true;
  }
};

enum class Layout { hour_major, station_major };

template <typename T, Layout L>
struct Matrix {
  int rows = 0;
  int cols = 0;
  std::vector<T, BigAllocator<T>> cells;

  void assign(int nrows, int ncols, T fill) {
    rows = nrows;
    cols = ncols;
    cells.assign(static_cast<std::size_t>(nrows) * static_cast<std::size_t>(ncols), fill);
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

}  // namespace quellix
