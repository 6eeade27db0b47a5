// Hour-by-station matrices: contiguous, 1-based, in the layout their hot path walks.
//
// Writing a tb0 line walks one hour across all stations, so the matrix the
// writer reads is hour-major; placing readings walks one station's file in time
// order, so the series built from the CSV files are station-major.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "common/platform.hpp"

namespace quellix {

// Blocks at least this large come from the operating system as pages; smaller
// ones from the heap, zeroed: for a few stations a mapping and its removal
// cost more than zeroing the block (a fuzz target makes matrices per input).
inline constexpr std::size_t kPagedBlockBytes = std::size_t{256} << 10;

// The cells of a matrix: a block of plain numbers that starts as zero bytes.
// A large block is taken from the operating system as pages that read as zero
// until first touched (platform::allocate_zeroed): a year of hourly values for
// a thousand stations is tens of MB, and a matrix is filled once, by what it
// is for, or not at all where the run never looks. A block under
// kPagedBlockBytes comes zeroed from the heap. No pass over the cells makes
// or unmakes them.
template <typename T>
class ZeroedCells {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  ZeroedCells() noexcept = default;
  ~ZeroedCells() { release(); }
  ZeroedCells(const ZeroedCells& other) : ZeroedCells() {
    assign_zeroed(other.size_);
    if (size_ > 0) std::memcpy(data_, other.data_, size_ * sizeof(T));
  }
  ZeroedCells(ZeroedCells&& other) noexcept { swap(other); }
  ZeroedCells& operator=(ZeroedCells other) noexcept {
    swap(other);
    return *this;
  }
  void swap(ZeroedCells& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }

  // `n` cells of zero bytes in a fresh block; the old block is given back
  // first. Throws std::bad_alloc when the block cannot be had.
  void assign_zeroed(std::size_t n) {
    release();
    if (n == 0) return;
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    void* p =
        bytes < kPagedBlockBytes ? std::calloc(n, sizeof(T)) : platform::allocate_zeroed(bytes);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(p);
    size_ = n;
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  T* begin() noexcept { return data_; }
  T* end() noexcept { return data_ + size_; }
  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + size_; }
  T& operator[](std::size_t k) noexcept { return data_[k]; }
  const T& operator[](std::size_t k) const noexcept { return data_[k]; }

 private:
  void release() noexcept {
    if (data_ == nullptr) return;
    const std::size_t bytes = size_ * sizeof(T);
    if (bytes < kPagedBlockBytes) {
      std::free(data_);
    } else {
      platform::free_zeroed(data_, bytes);
    }
    data_ = nullptr;
    size_ = 0;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
};

enum class Layout { hour_major, station_major };

// The pages of a matrix: huge ones suit a matrix that is filled whole (fewer
// faults), small ones a sparse one (only the touched pages are taken).
enum class Pages { small, huge };

template <typename T, Layout L>
struct Matrix {
  int rows = 0;
  int cols = 0;
  ZeroedCells<T> cells;

  // Every cell set to `fill`, in one pass (on huge pages where there are).
  void assign(int nrows, int ncols, T fill) {
    assign_zeroed(nrows, ncols, Pages::huge);
    std::fill(cells.begin(), cells.end(), fill);
  }
  // Every cell zero bytes, in fresh pages that cost nothing until touched:
  // for a matrix that is filled sparsely or later, row by row.
  void assign_zeroed(int nrows, int ncols, Pages pages = Pages::small) {
    rows = nrows;
    cols = ncols;
    cells.assign_zeroed(static_cast<std::size_t>(nrows) * static_cast<std::size_t>(ncols));
    if (pages == Pages::huge && cells.size() * sizeof(T) >= kPagedBlockBytes) {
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
  ZeroedCells<std::uint64_t> cells;

  // No hour of any station set, in fresh pages that cost nothing until touched.
  void assign_zeroed(int nrows, int ncols) {
    rows = nrows;
    cols = ncols;
    cells.assign_zeroed(words_per_station() * static_cast<std::size_t>(ncols));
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
