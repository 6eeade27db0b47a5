// tb0plot's selection of rows: --days, --from and --to, and the moments they take.
#include "tb0plot/tb0plot_select.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/civil_date.hpp"

namespace {

using tb0plot::Moment;
using tb0plot::Rows;
using tb0plot::Window;

// Checks how tb0plot turns a window of days or moments into a half-open range of rows. Moments are
// minutes counted from 1970-01-01 0:00, so the helpers below build the expected values with the
// same arithmetic and the tables place their rows on the same scale. parse_moment and minute_text
// are tested alone first; select_rows is then run on small synthetic tables whose rows without
// data lie at the end. Refused windows are checked through the returned false and the error text.
constexpr std::int64_t kDay = 1440;

// Moments before 1970 come out negative: 1969-12-31 23:59 is -1 * 1440 + 23 * 60 + 59 = -1.
std::int64_t at(int y, int m, int d, int hour = 0, int minute = 0) {
  return quellix::civil::days_from_civil(y, m, d) * kDay + hour * 60 + minute;
}

// Two columns of `rows` rows from 2020-01-30 0:00, every `step` hours. Column
// 0 holds values in rows [0, a_end), column 1 in rows [0, b_end); the rest
// is the no-data value.
quellix::Tb0Table table(std::size_t rows, std::size_t a_end, std::size_t b_end, int step = 1,
                        std::optional<float> no_data = std::nullopt) {
  quellix::Tb0Table t;
  t.start_date = quellix::Tb0StartDate{2020, 1, 30, 0};
  t.delta_t = step;
  t.no_data_value = no_data;
  t.num_columns = 2;
  t.column_names = {"A", "B"};
  t.num_rows = rows;
  // Without a header value the gaps hold -999 while no_data_value stays unset, so the tests that
  // expect trailing rows to be passed over also require -999 to count as missing by itself.
  const float gap = no_data.value_or(-999.0f);
  // Values lie row after row, A before B, so row r has its pair at indexes 2r and 2r + 1.
  for (std::size_t r = 0; r < rows; ++r) {
    t.values.push_back(r < a_end ? 100.0f : gap);
    t.values.push_back(r < b_end ? 200.0f : gap);
  }
  return t;
}

// The flag matters for the end of a window: a bare date given to --to takes in its whole day,
// while the minutes held here are those of its midnight.
Moment date(int y, int m, int d) { return {at(y, m, d), true}; }
// A time of 00:00 has the same minutes as the bare date and differs from it in the flag alone,
// which is why the parser test compares both fields.
Moment moment(int y, int m, int d, int hour, int minute) {
  return {at(y, m, d, hour, minute), false};
}

TEST(Tb0plotMoment, DatesAndTimes) {
  struct Case {
    std::string_view text;
    std::optional<Moment> want;
  };
  // The accepted forms have fixed widths and a T between date and time. The refusals cover values
  // out of range (24:00, minute 60, 30 February), missing digits, a blank for the T, a missing or
  // surplus part, and empty text.
  const Case cases[] = {
      {"2020-01-31", date(2020, 1, 31)},
      {"2020-01-31T06:30", moment(2020, 1, 31, 6, 30)},
      {"2020-01-31T00:00", moment(2020, 1, 31, 0, 0)},
      {"2020-01-31T23:59", moment(2020, 1, 31, 23, 59)},
      {"1969-12-31T23:00", moment(1969, 12, 31, 23, 0)},
      {"2020-01-31T24:00", std::nullopt},
      {"2020-01-31T06:60", std::nullopt},
      {"2020-01-31T6:30", std::nullopt},
      {"2020-01-31 06:30", std::nullopt},
      {"2020-01-31T06", std::nullopt},
      {"2020-01-31T06:30:00", std::nullopt},
      {"2020-02-30", std::nullopt},
      {"2020-1-31", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Moment> got = tb0plot::parse_moment(c.text);
    // Both sides must agree on having a value before either is dereferenced; a case refused as
    // expected then has nothing more to compare.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->minutes, c.want->minutes);
    EXPECT_EQ(got->date_only, c.want->date_only);
  }
}

TEST(Tb0plotMoment, MinuteText) {
  EXPECT_EQ(tb0plot::minute_text(at(2020, 2, 3, 3, 0)), "2020-02-03 03:00");
  EXPECT_EQ(tb0plot::minute_text(at(2020, 1, 31, 23, 59)), "2020-01-31 23:59");
  // Negative minutes need rounding down to the day before: a division that truncates toward zero
  // would give day 0 and minute -1.
  EXPECT_EQ(tb0plot::minute_text(-1), "1969-12-31 23:59");
}

struct WindowCase {
  const char* what;
  Window window;
  std::vector<std::size_t> columns;
  std::size_t begin, end;  // end 0: no rows, an error
};

// 100 hourly rows from 2020-01-30 0:00 (the last at 2020-02-03 3:00); column
// A holds values up to row 89, column B up to row 79: the file ends on rows
// without data, which --days passes over.
TEST(Tb0plotWindow, HourlyRows) {
  const quellix::Tb0Table t = table(100, 90, 80);
  // Row numbers equal hours since the start, so the bounds can be worked out by hand. With --days
  // 1 the last value is at row 89 and 89 - 24 = 65; the row exactly 24 hours back is included,
  // which makes 25 rows. Column B alone ends at row 79 and gives 55. 2020-01-31 06:30 lies between
  // rows 30 and 31, so --from starts at 31, and --to 08:59 still ends with row 32. Trailing rows
  // without data are dropped for --days but kept for --from and --to.
  const WindowCase cases[] = {
      {"no window", {}, {0, 1}, 0, 100},
      {"--days 1: 24 hours back from the last row with data", {1, {}, {}}, {0, 1}, 65, 90},
      {"--days 1 on column B alone", {1, {}, {}}, {1}, 55, 80},
      {"--days 2", {2, {}, {}}, {1, 0}, 41, 90},
      {"--days longer than the file", {10, {}, {}}, {0, 1}, 0, 90},
      {"--from and --to a day", {{}, date(2020, 1, 31), date(2020, 1, 31)}, {0}, 24, 48},
      {"--from and --to times, both included",
       {{}, moment(2020, 1, 31, 6, 0), moment(2020, 1, 31, 8, 0)},
       {0},
       30,
       33},
      {"times between rows",
       {{}, moment(2020, 1, 31, 6, 30), moment(2020, 1, 31, 8, 59)},
       {0},
       31,
       33},
      {"--from alone, rows without data", {{}, moment(2020, 2, 2, 20, 0), {}}, {0}, 92, 100},
      {"--to alone, the first row", {{}, {}, moment(2020, 1, 30, 0, 0)}, {0}, 0, 1},
      {"--to the last day, past the last row", {{}, {}, date(2020, 2, 3)}, {0}, 0, 100},
      {"--from before the first row", {{}, date(2019, 12, 1), {}}, {0}, 0, 100},
      {"--to the day before the file", {{}, {}, date(2020, 1, 29)}, {0}, 0, 0},
      {"--from after the last row", {{}, moment(2020, 2, 3, 4, 0), {}}, {0}, 0, 0},
      {"--from after --to", {{}, date(2020, 2, 1), date(2020, 1, 31)}, {0}, 0, 0},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.what);
    Rows rows;
    std::string error;
    const bool ok = tb0plot::select_rows(t, c.columns, c.window, "x.tb0", rows, error);
    // An end of 0 can stand for the error because the end is exclusive: a window holding even the
    // first row alone ends at 1.
    if (c.end == 0) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find("x.tb0: no rows "), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(rows.begin, c.begin);
    EXPECT_EQ(rows.end, c.end);
  }
}

// Rows every 3 hours: a bound between rows takes the rows on its side only.
TEST(Tb0plotWindow, ThreeHourSteps) {
  const quellix::Tb0Table t = table(16, 16, 10, 3);  // 2020-01-30 0:00 to 2020-01-31 21:00
  Rows rows;
  std::string error;
  ASSERT_TRUE(tb0plot::select_rows(
      t, {0}, {{}, moment(2020, 1, 30, 4, 0), moment(2020, 1, 30, 12, 0)}, "x", rows, error));
  EXPECT_EQ(rows.begin, 2u);  // 6:00
  EXPECT_EQ(rows.end, 5u);    // 12:00 included
  // The span is counted in hours, not rows: 24 hours are eight steps here, so B's last value at
  // row 9 gives 9 - 8 = 1.
  ASSERT_TRUE(tb0plot::select_rows(t, {1}, {1, {}, {}}, "x", rows, error));
  EXPECT_EQ(rows.begin, 1u);  // 3:00, 24 hours before the last value of B at 27:00
  EXPECT_EQ(rows.end, 10u);
}

TEST(Tb0plotWindow, TheHeadersNoDataValueIsNotData) {
  // A's last value is at row 29, and 29 - 24 = 5. Were -1 taken for a reading, the window would
  // run to row 48 instead.
  const quellix::Tb0Table t = table(48, 30, 20, 1, -1.0f);
  Rows rows;
  std::string error;
  ASSERT_TRUE(tb0plot::select_rows(t, {0, 1}, {1, {}, {}}, "x", rows, error)) << error;
  EXPECT_EQ(rows.begin, 5u);
  EXPECT_EQ(rows.end, 30u);
}

TEST(Tb0plotWindow, DaysWithoutAnyDataIsAnError) {
  // With every value missing there is no last value to count the days back from, so the error
  // differs from that of an empty window.
  const quellix::Tb0Table t = table(10, 0, 0);
  Rows rows;
  std::string error;
  EXPECT_FALSE(tb0plot::select_rows(t, {0, 1}, {3, {}, {}}, "x.tb0", rows, error));
  EXPECT_EQ(error, "x.tb0: no row of the drawn columns holds a value, so it has no last days");
}

TEST(Tb0plotWindow, EmptyWindowMessageSaysWhatTheFileHolds) {
  struct Case {
    Window window;
    std::string want;
  };
  // A bare date is printed as the moment it stands for: 00:00 as a lower bound, 23:59 as an upper
  // one. Reversed bounds are printed as given, not swapped. The file's own range goes to its last
  // row, row 99, though the values of A stop at row 89.
  const Case cases[] = {
      {{{}, date(2020, 3, 1), {}},
       "x.tb0: no rows from 2020-03-01 00:00 on (UTC); its rows run from 2020-01-30 00:00 to "
       "2020-02-03 03:00"},
      {{{}, {}, date(2020, 1, 29)},
       "x.tb0: no rows up to 2020-01-29 23:59 (UTC); its rows run from 2020-01-30 00:00 to "
       "2020-02-03 03:00"},
      {{{}, date(2020, 2, 1), moment(2020, 1, 31, 12, 0)},
       "x.tb0: no rows from 2020-02-01 00:00 to 2020-01-31 12:00 (UTC); its rows run from "
       "2020-01-30 00:00 to 2020-02-03 03:00"},
  };
  const quellix::Tb0Table t = table(100, 90, 80);
  for (const Case& c : cases) {
    Rows rows;
    std::string error;
    EXPECT_FALSE(tb0plot::select_rows(t, {0}, c.window, "x.tb0", rows, error));
    EXPECT_EQ(error, c.want);
  }
  Rows rows;
  std::string error;
  // A table of zero rows has no first or last moment to name, so the message ends differently.
  EXPECT_FALSE(
      tb0plot::select_rows(table(0, 0, 0), {0}, {{}, date(2020, 1, 30), {}}, "e.tb0", rows, error));
  EXPECT_EQ(error, "e.tb0: no rows from 2020-01-30 00:00 on (UTC); the file has no rows");
}

}  // namespace
