// What the dated product holds, looked at once its rows are made and before
// it replaces the product of the last run: each station's newest value, the
// holes of the last 7 days, and the values the product being replaced held
// that these rows do not. The verdict is judged on this, not on the inputs
// alone: a forecaster reads "clean" as "the model's input is whole".
#pragma once

#include <string>
#include <vector>

namespace quellix {

struct RunState;

struct ProductReview {
  // False until review_products ran (a run that stopped before its products).
  bool done = false;
  // The dated product's rows, and how many of the last make its last 24
  // hours and its last 7 days (fewer early in January).
  int rows = 0;
  int recent_rows = 0;
  int window_rows = 0;

  // Per station: the newest row holding a value (0: none) and that value.
  std::vector<int> newest_row;
  std::vector<float> newest_value;
  // Per station: rows of the last 7 days that hold a value.
  std::vector<int> window_values;

  // A run of at least kHoleRows empty rows of one station in the last 7 days,
  // after the station's first value in the product. A run that reaches the
  // product's last row is one too, unless the station has no value in the
  // last 24 hours (then it is not reporting, which says more).
  struct Hole {
    int station = 0;  // 1-based
    int first_row = 0, last_row = 0;
  };
  static constexpr int kHoleRows = 3;
  std::vector<Hole> holes;

  // The product this run replaces, compared row by row: a station's rows
  // where it held a value and this run writes none.
  struct TakenAway {
    int station = 0;  // 1-based
    long rows = 0;
    int first_row = 0, last_row = 0;
  };
  std::vector<TakenAway> taken_away;
  // True when a product was there and was compared; `not_compared` says why
  // one that is there was not ("" when it was, or none is there).
  bool compared = false;
  std::string not_compared;
  // Per station, the newest value of the product replaced, found in its
  // last kPreviousRows rows (the no-data value: none there, or none compared):
  // how much a river rose since the last run.
  static constexpr int kPreviousRows = 48;
  std::vector<float> previous_newest;
  // The dated product's name, as the configuration gives it ("" for an nc name).
  std::string product;

  bool reporting(int station) const {
    const int r = newest_row[static_cast<std::size_t>(station - 1)];
    return r > 0 && r > rows - recent_rows;
  }
};

// Fills state.review from outarray's dated rows (after count_rows_with_data,
// before the placeholders reuse outarray) and from the dated product on disk,
// which is read as a stream, a block at a time, and never changed: the two
// steps below, one after the other.
void review_products(RunState& state);

// The review of the dated rows alone: each station's newest row and value,
// its values of the last 7 days, its holes. Quick: it reads only memory.
void review_new_rows(RunState& state);

// The comparison with the dated product this run replaces (values taken
// away, each station's newest value there), after review_new_rows. It writes
// only the review's fields of that comparison, and reads outarray's rows.
void compare_with_replaced_product(RunState& state);

// The provider's clock hour that product row `row` holds, in hours from 00:00
// on 1 January of the run's year (negative before it).
int provider_hour_of_row(const RunState& state, int row);

// "2026-12-09 10:00": the date of product row `row` (the header's time base).
std::string row_date_text(const RunState& state, int row);

// "2026-12-09 10:00" for the hour `hours` after 00:00 on 1 January of `year`,
// by the run's leap rule (every fourth year, 2100 too), as the products count rows.
std::string hour_text(int year, long long hours);

}  // namespace quellix
