#include "Utilities/product_review.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "Utilities/run_state.hpp"
#include "common/calendar.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/tb0_reader.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

// The newest row of each station and the rows of the last 7 days.
void review_rows(const RunState& state, ProductReview& review) {
  const auto n = static_cast<std::size_t>(std::max(state.station_count, 0));
  const int rows = std::min(review.rows, state.outarray.rows);
  review.newest_row.assign(n, 0);
  review.newest_value.assign(n, kNoData);
  review.window_values.assign(n, 0);
  std::size_t left = n;
  for (int r = rows; r >= 1 && left > 0; --r) {
    const float* line = state.outarray.line(r);
    for (std::size_t j = 0; j < n; ++j) {
      if (review.newest_row[j] == 0 && line[j] != kNoData) {
        review.newest_row[j] = r;
        review.newest_value[j] = line[j];
        --left;
      }
    }
  }
  const int first = rows - review.window_rows + 1;
  for (int r = first; r <= rows; ++r) {
    const float* line = state.outarray.line(r);
    for (std::size_t j = 0; j < n; ++j) review.window_values[j] += line[j] != kNoData ? 1 : 0;
  }
  // Runs of empty rows. One that starts the window counts only when the
  // station held a value before it: empty rows before a station's first value
  // are not a hole but where its record begins.
  std::vector<int> run_start(n, 0);
  for (std::size_t j = 0; j < n; ++j) {
    const int before = state.rows_with_data[j] - review.window_values[j];
    run_start[j] = before > 0 ? first : -1;  // -1: not yet after a value
  }
  auto close_run = [&](std::size_t j, int last) {
    if (run_start[j] > 0 && last - run_start[j] + 1 >= ProductReview::kHoleRows) {
      review.holes.push_back({static_cast<int>(j) + 1, run_start[j], last});
    }
  };
  for (int r = first; r <= rows; ++r) {
    const float* line = state.outarray.line(r);
    for (std::size_t j = 0; j < n; ++j) {
      if (line[j] != kNoData) {
        close_run(j, r - 1);
        run_start[j] = 0;
      } else if (run_start[j] == 0) {
        run_start[j] = r;
      }
    }
  }
  // Empty rows at the end of a year that has ended are told as the rows
  // missing at its end, not as a hole as well.
  const bool ended = state.year_now > state.year_run;
  for (std::size_t j = 0; j < n; ++j) {
    if (!ended && review.reporting(static_cast<int>(j) + 1)) close_run(j, rows);
  }
  std::stable_sort(review.holes.begin(), review.holes.end(),
                   [](const auto& a, const auto& b) { return a.station < b.station; });
}

// Reads the product being replaced as a stream of lines, a block at a time:
// a national product is over a hundred MB, and nothing of it is kept.
class LineStream {
 public:
  explicit LineStream(std::FILE* f) : f_(f) {}
  // The next line without its line end; false at the end of the file.
  bool next(std::string_view& line) {
    for (;;) {
      const std::size_t nl = buffer_.find('\n', at_);
      if (nl != std::string::npos) {
        line = std::string_view(buffer_).substr(at_, nl - at_);
        at_ = nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return true;
      }
      if (eof_) {
        if (at_ >= buffer_.size()) return false;
        line = std::string_view(buffer_).substr(at_);
        at_ = buffer_.size();
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return true;
      }
      buffer_.erase(0, at_);
      at_ = 0;
      const std::size_t had = buffer_.size();
      buffer_.resize(had + kBlock);
      const std::size_t got = std::fread(buffer_.data() + had, 1, kBlock, f_);
      buffer_.resize(had + got);
      if (got < kBlock) eof_ = true;
    }
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::FILE* f_;
  std::string buffer_;
  std::size_t at_ = 0;
  bool eof_ = false;
};

bool is_end_header(std::string_view line) {
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  constexpr std::string_view kEnd = ":endheader";
  return line.size() >= kEnd.size() &&
         std::equal(kEnd.begin(), kEnd.end(), line.begin(), [](char a, char b) {
           return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
         });
}

// Each station's newest value in the last rows of a product (`rows` kept in a
// ring of which `read` lines were read), by its columns' stations: the
// no-data value where none holds one.
void newest_of_last_rows(const std::vector<std::string>& rows, std::size_t read,
                         const std::vector<int>& column_station, float nodata,
                         std::vector<float>& newest) {
  std::size_t open = 0;
  for (const int station : column_station) open += station > 0 ? 1 : 0;
  std::vector<bool> found(column_station.size(), false);
  const std::size_t kept = std::min(read, rows.size());
  for (std::size_t back = 0; back < kept && open > 0; ++back) {
    const std::string_view line = rows[(read - 1 - back) % rows.size()];
    std::size_t at = 0;
    for (std::size_t c = 0; c < column_station.size(); ++c) {
      const std::size_t start = line.find_first_not_of(" \t", at);
      if (start == std::string_view::npos) break;
      std::size_t end = line.find_first_of(" \t", start);
      if (end == std::string_view::npos) end = line.size();
      at = end;
      const int station = column_station[c];
      if (station == 0 || found[c]) continue;
      float value = nodata;
      const auto [p, ec] = std::from_chars(line.data() + start, line.data() + end, value);
      if (ec != std::errc() || p != line.data() + end || !std::isfinite(value) || value == nodata ||
          value == kNoData) {
        continue;
      }
      found[c] = true;
      --open;
      newest[static_cast<std::size_t>(station - 1)] = value;
    }
  }
}

// Compares the product at `path` with the rows about to replace it.
// The replaced product's header, read from `lines` up to its end: the table
// when it is a tb0 table of this run's year and step, else why it is not
// compared, in `review`.
std::optional<Tb0Table> replaced_header(const RunState& state, LineStream& lines,
                                        ProductReview& review) {
  std::string header;
  std::string_view line;
  bool ended = false;
  while (!ended && lines.next(line)) {
    header.append(line).push_back('\n');
    ended = is_end_header(line);
  }
  Tb0Table table;
  std::string error;
  if (!ended || !read_tb0(header, table, error)) {
    review.not_compared = "it is not a tb0 table that Quellix can read";
    return std::nullopt;
  }
  if (!table.start_date || table.start_date->year != state.year_run ||
      table.start_date->month != 1 || table.start_date->day != 1 || table.start_date->hour != 0 ||
      table.delta_t.value_or(1) != state.step_hours) {
    review.not_compared = "it does not start on 1 January of " + std::to_string(state.year_run) +
                          " with a step of " + std::to_string(state.step_hours) + " h";
    return std::nullopt;
  }
  return table;
}

// Its columns, by station number: a station added to or removed from the
// list since keeps its own column. 0: a column of no station of the list.
std::vector<int> column_stations(const RunState& state, const Tb0Table& table) {
  std::unordered_map<std::string, int> station_of;
  for (int i = 1; i <= state.station_count; ++i) station_of.emplace(station_id(state, i), i);
  std::vector<int> column_station(table.num_columns, 0);
  for (std::size_t c = 0; c < table.num_columns && c < table.column_names.size(); ++c) {
    const auto at = station_of.find(std::string(trim_right(table.column_names[c])));
    if (at != station_of.end()) column_station[c] = at->second;
  }
  return column_station;
}

// Reads the replaced product's data rows from `lines`: each station's values
// that this run's rows do not hold (`taken`, by station from 0), and its last
// rows, kept to find each station's newest value in them.
void compare_rows(const RunState& state, LineStream& lines, const std::vector<int>& column_station,
                  float nodata, int rows, std::vector<ProductReview::TakenAway>& taken,
                  ProductReview& review) {
  const std::size_t ncols = column_station.size();
  // A row that holds no value at all, as the writer lays it out: most rows
  // of a wide product early in a download's life; compared whole.
  std::string empty_row(20, ' ');
  for (std::size_t c = 0; c < ncols; ++c) empty_row += "    -999.000";
  std::size_t k = 0;  // values read so far
  // The copies of the last rows reuse their memory, so the stream stays a stream.
  std::vector<std::string> last_rows(ProductReview::kPreviousRows);
  std::size_t lines_read = 0;
  std::string_view line;
  while (lines.next(line)) {
    last_rows[lines_read++ % last_rows.size()].assign(line);
    if (k % ncols == 0 && line.size() == empty_row.size() && line == empty_row) {
      k += ncols;
      continue;
    }
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t start = line.find_first_not_of(" \t", at);
      if (start == std::string_view::npos) break;
      std::size_t end = line.find_first_of(" \t", start);
      if (end == std::string_view::npos) end = line.size();
      at = end;
      const std::size_t c = k % ncols;
      const int row = static_cast<int>(k / ncols) + 1;
      ++k;
      const int station = column_station[c];
      if (station == 0) continue;
      const bool written = row <= rows && state.outarray.at(row, station) != kNoData;
      if (written) continue;
      const std::string_view token = line.substr(start, end - start);
      float old = nodata;
      const auto [p, ec] = std::from_chars(token.data(), token.data() + token.size(), old);
      if (ec != std::errc() || p != token.data() + token.size() || !std::isfinite(old) ||
          old == nodata || old == kNoData) {
        continue;
      }
      ProductReview::TakenAway& t = taken[static_cast<std::size_t>(station - 1)];
      if (t.rows++ == 0) t.first_row = row;
      t.last_row = row;
    }
  }
  newest_of_last_rows(last_rows, lines_read, column_station, nodata, review.previous_newest);
}

void compare_with_replaced(const RunState& state, const std::string& path, ProductReview& review) {
  std::FILE* f = platform::open_stream(path, "rb");
  if (f == nullptr) {
    review.not_compared = std::string("it cannot be read: ") + std::strerror(errno);
    return;
  }
  LineStream lines(f);
  const std::optional<Tb0Table> table = replaced_header(state, lines, review);
  if (!table) {
    std::fclose(f);
    return;
  }
  const std::vector<int> column_station = column_stations(state, *table);
  review.compared = true;
  if (column_station.empty()) {
    std::fclose(f);
    return;
  }
  std::vector<ProductReview::TakenAway> taken(static_cast<std::size_t>(state.station_count));
  compare_rows(state, lines, column_station, table->no_data_value.value_or(kNoData),
               std::min(review.rows, state.outarray.rows), taken, review);
  std::fclose(f);
  for (int i = 1; i <= state.station_count; ++i) {
    ProductReview::TakenAway& t = taken[static_cast<std::size_t>(i - 1)];
    if (t.rows == 0) continue;
    t.station = i;
    review.taken_away.push_back(t);
  }
}

}  // namespace

void review_products(RunState& state) {
  review_new_rows(state);
  compare_with_replaced_product(state);
}

void review_new_rows(RunState& state) {
  ProductReview& review = state.review;
  review = ProductReview{};
  review.done = true;
  review.rows = state.dated_rows;
  review.previous_newest.assign(static_cast<std::size_t>(std::max(state.station_count, 0)),
                                kNoData);
  const int step = std::max(state.step_hours, 1);
  review.recent_rows = std::min(review.rows, std::max(1, 24 / step));
  review.window_rows = std::min(review.rows, std::max(1, 168 / step));
  review_rows(state, review);
}

void compare_with_replaced_product(RunState& state) {
  ProductReview& review = state.review;
  if (!state.output.tb0()) return;
  review.product = state.output.name();
  const std::string path = native_path(review.product);
  // Only a regular file was a product: a device or a pipe under its name holds none.
  if (platform::file_info(path).kind != platform::Kind::regular) return;
  compare_with_replaced(state, path, review);
}

int provider_hour_of_row(const RunState& state, int row) {
  return (row - 1) * state.step_hours - (state.utc_shift - 1);
}

std::string hour_text(int year, long long hours) {
  int y = year, m = 1;
  long long day = hours / 24;
  long long h = hours % 24;
  if (h < 0) h += 24, --day;
  while (day < 0) {
    if (--m == 0) m = 12, --y;
    day += days_in_month_every_fourth(y, m);
  }
  while (day >= days_in_month_every_fourth(y, m)) {
    day -= days_in_month_every_fourth(y, m);
    if (++m == 13) m = 1, ++y;
  }
  return std::to_string(y) + "-" + two_digits(m) + "-" + two_digits(static_cast<int>(day) + 1) +
         " " + two_digits(static_cast<int>(h)) + ":00";
}

std::string row_date_text(const RunState& state, int row) {
  return hour_text(state.year_run, static_cast<long long>(row - 1) * state.step_hours);
}

}  // namespace quellix
