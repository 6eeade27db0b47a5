#include "Utilities/utc_shift.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "Utilities/hourly_series.hpp"

namespace quellix {
namespace {

// A value that tells its hour and station apart from every other.
float series_value(int hour, int station) { return static_cast<float>(station * 10000 + hour); }

// Row r of the product, dated (r - 1) * step_hours hours after the start, takes the
// series' row (r - 1) * step_hours + 1 - 4: the shift is 4 hours whatever the step.
// The first rows take the rows before 1 January 01:00 (-3 to 0: 31 December
// of the year before from 21:00, and 1 January 00:xx); one of them left
// empty stays the no-data value.
TEST(UtcShift, RowsMoveByTheShiftInHoursAndStepByTheTimeStep) {
  constexpr float kUntouched = 7.0f;
  constexpr int kRows = kYearHours;
  struct Case {
    int hours_to_write, step_hours;
    int eve_rows;                                    // rows 1.. that take the rows -3..0
    int first_dest, last_dest, first_src, src_step;  // outarray(first_dest + i) =
                                                     //   temp(first_src + src_step * i)
  };
  const Case cases[] = {
      {48, 1, 4, 5, 48, 1, 1},  // temp rows 1 to 44
      {0, 1, 4, 0, -1, 1, 1},   // a run on 1 January copies nothing
      {3, 1, 4, 0, -1, 1, 1},   // fewer rows than the shift
      {48, 2, 2, 3, 24, 1, 2},  // temp rows 1, 3, ..., 43
      {48, 3, 2, 3, 16, 3, 3},  // temp rows 3, 6, ..., 42
      {49, 3, 2, 3, 16, 3, 3},  // the last, incomplete step gives no row
      {kRows, 1, 4, 5, kRows, 1, 1},
      // A daily step: row 2 takes hour 21 of 1 January, not hour 48.
      {8760, 24, 1, 2, 365, 21, 24},
      {50, 24, 1, 2, 2, 21, 24},
      {168, 7, 1, 2, 24, 4, 7},  // row 2 takes hour 4 of 1 January, not hour 7
      {48, 4, 1, 2, 12, 1, 4},   // a step of the shift itself
      {48, 5, 1, 2, 9, 2, 5},
  };
  for (const auto& c : cases) {
    RunState state;
    allocate_tables(state, 2, MatrixStart::filled);  // the series set below, cell by cell
    state.station_count = 2;
    state.hours_to_write = c.hours_to_write;
    state.step_hours = c.step_hours;
    for (int m = 1; m <= 2; ++m) {
      for (int k = 1; k <= kRows; ++k) state.hourly_levels.at(k, m) = series_value(k, m);
      for (int k = -3; k <= 0; ++k) {
        if (m == 2 && k == -2) continue;  // 31 December 22:00 of station 2: no reading
        const auto at = static_cast<std::size_t>(eve_index(state, k, m));
        state.eve_filled[at] = 1;
        state.eve_levels[at] = series_value(k, m);
      }
    }
    std::fill(state.outarray.cells.begin(), state.outarray.cells.end(), kUntouched);
    shift_to_utc(state);
    for (int m = 1; m <= 2; ++m) {
      for (int r = 1; r <= kRows; ++r) {
        float want = kUntouched;
        if (r <= c.eve_rows) {
          const int k = (r - 1) * c.step_hours - 3;
          want = m == 2 && k == -2 ? kNoData : series_value(k, m);
        } else if (r >= c.first_dest && r <= c.last_dest) {
          want = series_value(c.first_src + c.src_step * (r - c.first_dest), m);
        }
        ASSERT_EQ(state.outarray.at(r, m), want)
            << "hours_to_write " << c.hours_to_write << " step_hours " << c.step_hours << " row "
            << r << " station " << m;
      }
    }
  }
}

TEST(UtcShift, SparseMatricesGiveTheRowsFilledOnesGive) {
  // A run's matrices start empty: only the hours readings filled, and the
  // stations the yearly record replaced, hold levels; every other hour of
  // the products, the top rows the shift leaves too, is no data.
  for (const int step_hours : {1, 2, 3}) {
    for (const int hours_to_write : {0, 2, 48, 240}) {
      RunState filled, sparse;
      allocate_tables(filled, 3, MatrixStart::filled);
      allocate_tables(sparse, 3, MatrixStart::sparse);
      for (RunState* st : {&filled, &sparse}) {
        init_hourly_series(*st);
        st->station_count = 3;
        st->year_run = 2020;
        st->hours_to_write = hours_to_write;
        st->step_hours = step_hours;
        st->record_replaced.assign(3, 0);
        for (int h = 0; h < 24; h += 2) {  // station 1: every other hour of 3 January
          CsvReading r;
          r.year = 2020;
          r.month = 1;
          r.day = 3;
          r.hour = h;
          r.level = static_cast<float>(h) + 0.5f;
          if (h == 10) r.level = kNoData;  // no level: the hour stays open
          int row = 0;
          place_reading(*st, 1, r, row);
        }
        // Station 2 replaced by the record, every hour; station 3 has nothing.
        st->record_replaced[1] = 1;
        for (int k = 1; k <= 8784; ++k) st->hourly_levels.at(k, 2) = series_value(k, 2);
        shift_to_utc(*st);
      }
      for (int r = 1; r <= hours_to_write / step_hours; ++r) {
        for (int m = 1; m <= 3; ++m) {
          ASSERT_EQ(sparse.outarray.at(r, m), filled.outarray.at(r, m))
              << "step_hours " << step_hours << " hours_to_write " << hours_to_write << " row " << r
              << " station " << m;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quellix
