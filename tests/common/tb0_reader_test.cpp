/*
 * Checks the tb0 reader from two sides. The fixture tests fill a writer state, let the writer put
 * it on disk and compare what the reader makes of the bytes with the state, within the precision
 * of each layout. The plain tests need no writer: they edit a small text held in memory, join its
 * lines and look at the parsed table or at the exact line number and wording of the error. Since
 * the round trip relies on both sides, a change to the writer's layout can make tests fail here
 * with the reader untouched.
 */
#include "common/tb0_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/free_format.hpp"
#include "common/text.hpp"
#include "common/write_tb0.hpp"
#include "tests/common/portable.hpp"
#include "tests/common/tb0_fixture.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own, so that tests running in parallel do not share out.tb0.
// fill has to run before write, because it stores in the state the path that write reads back.
class Tb0ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing::make_temp_dir("tb0_reader_"); }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that can't be removed does not
    // fail the test.
    fs::remove_all(dir_, ec);
  }

  // Header fields as the level run sets them, `n` columns and `rows` rows of `value(r, k)`.
  template <typename Value>
  void fill(Tb0State& st, int n, int rows, Value value) {
    // This has to come first: it sizes the column tables and sets coeff_lines to true and the
    // units to cms, which the lines below replace.
    testing::set_level_header(st, n);
    st.coeff_lines = false;
    st.start_month = 3;
    st.start_day = 15;
    st.start_hour = 6;
    st.num_rows = rows;
    const auto un = static_cast<std::size_t>(n);
    st.column_units.assign(un, "m         ");
    st.xsta.assign(un, 523456.78f);
    for (auto* c : {&st.xsta1, &st.ysta1, &st.value1}) c->assign(un, 0.0f);
    // The array gets its size before the loop stores into it. Its indices start at 1, unlike those
    // of the table the reader returns.
    st.outarray.assign(rows, n, kNoData);
    for (int r = 1; r <= rows; ++r) {
      for (int k = 1; k <= n; ++k) st.outarray.at(r, k) = value(r, k);
    }
    // Slot 999 is the file index that write passes to write_tb0, so the two numbers must stay
    // equal.
    st.fln[999] = (dir_ / "out.tb0").string();
  }

  // Writes the file of `st` with `format_code` and gives its bytes.
  std::string write(Tb0State& st, int format_code) {
    // The header goes out before the data, both on unit 99, and the unit is closed before the file
    // is read back, so that the bytes are the complete file.
    RunConsole console;
    write_tb0(st, console, 99, 999, tb0::header, st.num_columns, format_code);
    write_tb0(st, console, 99, 999, tb0::data, st.num_columns, format_code);
    close_tb0(st, 99);
    std::string bytes;
    EXPECT_TRUE(read_file((dir_ / "out.tb0").string(), bytes));
    return bytes;
  }

  fs::path dir_;
};

// Half a unit in the last place the layout keeps, and a little for the float itself.
double fixed_tolerance(double value, int decimals) {
  // For 523456.78 with 2 decimals this gives 0.005 + 0.052, about 0.057. Floats of that size lie
  // about 0.03 apart, so the rounding share alone would be too strict.
  return 0.5 * std::pow(10.0, -decimals) + std::fabs(value) * 1e-7;
}
// The largest difference allowed between a data value and its copy read back. Codes 13 and 14 keep
// a fixed number of decimals, so the bound hardly grows with the value; for the others it is
// relative: 1234.5678 may be off by about 6.2 under code 8, but by about 0.006 under code 99.
double tolerance(int format_code, double value) {
  switch (format_code) {
    case 13:
    case 14:
      return fixed_tolerance(value, 3);
    case 8:  // 3 significant digits
      return std::fabs(value) * 5e-3;
    default:  // 6 significant digits
      return std::fabs(value) * 5e-6 + 1e-30;
  }
}

TEST_F(Tb0ReaderTest, RoundTripThroughTheWriter) {
  struct Case {
    const char* coordsys;
    int format_code;
    bool second_locations;
    bool coeff_lines;
    const char* projection;  // as read back
    const char* ellipsoid;   // "" when the file has no such line
    bool zone;
    int location_decimals;
    std::vector<float> xs;  // column locations x; y is x / 2
  };
  // The state carries an ellipsoid and zone 17 in each case, but the file has an ellipsoid line
  // only for LatLong and UTM and a zone line only for UTM. In the last case 1.5e8 with two
  // decimals is 150000000.00, and -1.5e7 is -15000000.00, both exactly 12 characters.
  const std::vector<Case> cases = {
      {"LatLong", 14, false, true, "LATLONG", "NAD83", false, 4, {-89.595f, -89.3066f, 0.5f}},
      {"UTM", 13, true, true, "UTM", "NAD83", true, 2, {523456.78f, 512345.6f, -0.25f}},
      {"Lambert", 8, true, false, "Lambert", "", false, 0, {1234.6f, -98765.f, 0.f}},
      // Values that fill their 12 characters touch the one before them.
      {"Cartesian", 99, false, false, "CARTESIAN", "", false, 2, {1.5e8f, -1.5e7f, 42.f}},
  };
  const std::vector<float> values = {163.2034f, -999.0f, 0.0f, -0.25f, 1234.5678f, 12.3456f};
  const std::vector<std::string> names = {"02AB006", "Red River", "ABCDEFGHIJKL"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coordsys);
    Tb0State st;
    // r + k runs from 2 to 7, so the remainders cover all six values, no data and zero included,
    // and neighbouring rows are shifted by one value.
    fill(st, 3, 4, [&](int r, int k) { return values[static_cast<std::size_t>(r + k) % 6]; });
    // The state keeps this text at a width of 10, like the fixture's own padded UTM.
    st.coordsys_temp = fixed_text(c.coordsys, 10);
    st.second_locations = c.second_locations;
    st.coeff_lines = c.coeff_lines;
    for (std::size_t i = 0; i < 3; ++i) {
      st.gname[i] = names[i];
      st.xsta[i] = c.xs[i];
      st.ysta[i] = c.xs[i] / 2;
      st.xsta1[i] = 7.5f + static_cast<float>(i);
      st.coeff2[i] = -1.25f * static_cast<float>(i);
      st.value1[i] = 3.0f;
    }
    const std::string bytes = write(st, c.format_code);

    Tb0Table t;
    std::string error;
    ASSERT_TRUE(read_tb0(bytes, t, error)) << error;
    EXPECT_EQ(t.file_type, "tb0  ASCII  EnSim 1.0");
    EXPECT_EQ(t.application, "FLUVIANT");
    EXPECT_EQ(t.version, "2.1.23");
    EXPECT_EQ(t.written_by, "Quellix = Quellix.exe");
    EXPECT_EQ(t.creation_date, "2021-03-05  07:08");
    EXPECT_EQ(t.source_file, "ON_nnAAnnn_daily_hydrometric.csv");
    EXPECT_EQ(t.name, "WSC provisional flows");
    EXPECT_EQ(t.no_data_value, -999.0f);
    EXPECT_EQ(t.projection, c.projection);
    EXPECT_EQ(t.ellipsoid, c.ellipsoid);
    // An absent zone line must leave the optional empty, not 0 or the state's 17.
    EXPECT_EQ(t.zone, c.zone ? std::optional<int>(17) : std::nullopt);
    ASSERT_TRUE(t.start_date.has_value());
    EXPECT_EQ(t.start_date->year, 2020);
    EXPECT_EQ(t.start_date->month, 3);
    EXPECT_EQ(t.start_date->day, 15);
    EXPECT_EQ(t.start_date->hour, 6);
    EXPECT_EQ(t.delta_t, 1);
    EXPECT_EQ(t.unit_conversion, 1.0f);
    // None of the header lines the writer produces may end up among the unknown keywords.
    EXPECT_TRUE(t.other.empty());

    ASSERT_EQ(t.num_columns, 3u);
    // The 12-character name comes back with its first 9 characters, while the blank inside Red
    // River does not split that name in two.
    EXPECT_EQ(t.column_names, (std::vector<std::string>{"02AB006", "Red River", "ABCDEFGHI"}));
    EXPECT_EQ(t.column_units, (std::vector<std::string>(3, "m")));
    EXPECT_EQ(t.column_type, (std::vector<std::string>(3, "float")));
    ASSERT_EQ(t.location_x.size(), 3u);
    ASSERT_EQ(t.location_y.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(t.location_x[i], c.xs[i], fixed_tolerance(c.xs[i], c.location_decimals));
      EXPECT_NEAR(t.location_y[i], c.xs[i] / 2, fixed_tolerance(c.xs[i], c.location_decimals));
    }
    EXPECT_EQ(t.location_x1.size(), c.second_locations ? 3u : 0u);
    if (c.second_locations) {
      // The third column was given 7.5 + 2, which a float holds exactly, so plain equality is
      // enough.
      EXPECT_EQ(t.location_x1[2], 9.5f);
    }
    EXPECT_EQ(t.coeff2.size(), c.coeff_lines ? 3u : 0u);
    if (c.coeff_lines) {
      EXPECT_EQ(t.coeff2[1], -1.25f);
      EXPECT_EQ(t.value1, (std::vector<float>(3, 3.0f)));
    }

    ASSERT_EQ(t.num_rows, 4u);
    ASSERT_EQ(t.values.size(), 12u);
    for (int r = 1; r <= 4; ++r) {
      for (int k = 1; k <= 3; ++k) {
        // The writer's state counts rows and columns from 1 and the table from 0, hence the two
        // subtractions below.
        const float want = st.outarray.at(r, k);
        EXPECT_NEAR(t.at(static_cast<std::size_t>(r - 1), static_cast<std::size_t>(k - 1)), want,
                    tolerance(c.format_code, want))
            << "row " << r << " column " << k;
      }
    }
  }
}

TEST_F(Tb0ReaderTest, NoColumnsGiveEmptyRows) {
  Tb0State st;
  // With no columns the value function is never called, yet the three rows must still be counted.
  fill(st, 0, 3, [](int, int) { return 0.0f; });
  Tb0Table t;
  std::string error;
  ASSERT_TRUE(read_tb0(write(st, 14), t, error)) << error;
  EXPECT_EQ(t.num_columns, 0u);
  EXPECT_EQ(t.num_rows, 3u);
  EXPECT_TRUE(t.column_names.empty());
}

TEST_F(Tb0ReaderTest, RowsOfMoreThan9999ValuesGoOnOnFurtherLines) {
  Tb0State st;
  // The value tells its place: row 1, column 9999 is 19999 / 1000 = 19.999, and column 10000, the
  // single value on the continuation line, is 20.
  fill(st, 10000, 2, [](int r, int k) { return static_cast<float>(r * 10000 + k) / 1000; });
  const std::string bytes = write(st, 13);
  Tb0Table t;
  std::string error;
  ASSERT_TRUE(read_tb0(bytes, t, error)) << error;
  ASSERT_EQ(t.num_columns, 10000u);
  ASSERT_EQ(t.num_rows, 2u);
  EXPECT_EQ(t.column_names.size(), 10000u);
  EXPECT_FLOAT_EQ(t.at(0, 0), 10.001f);
  EXPECT_FLOAT_EQ(t.at(0, 9998), 19.999f);
  EXPECT_FLOAT_EQ(t.at(0, 9999), 20.0f);
  EXPECT_FLOAT_EQ(t.at(1, 9999), 30.0f);

  // Without row 1's continuation line, row 2's first line stands where one value was due.
  const ff::Lines lines = ff::split_lines(bytes);
  // Each row takes two lines, 9999 values and then 1: row 1 stands on end-3 and end-2, row 2 on
  // end-1 and end.
  const std::size_t end = lines.lines.size();  // rows on lines end-3 .. end
  std::string cut;
  for (std::size_t i = 0; i < end; ++i) {
    // i counts from 0 and line numbers from 1. Once line end-2 is dropped, row 2's first line
    // moves up to that number, which is why the message names it.
    if (i + 1 == end - 2) continue;
    cut.append(lines.lines[i]).push_back('\n');
  }
  ASSERT_FALSE(read_tb0(cut, t, error, "wide.tb0"));
  EXPECT_EQ(error, "wide.tb0:" + std::to_string(end - 2) +
                       ": expected 1 value on the row's continuation line, found 9999");

  // The last continuation line missing: the file ends inside the row.
  cut.clear();
  // Leaves end-1 lines, and the error names the last line that is there.
  for (std::size_t i = 0; i + 1 < end; ++i) cut.append(lines.lines[i]).push_back('\n');
  ASSERT_FALSE(read_tb0(cut, t, error, "wide.tb0"));
  EXPECT_NE(error.find("wide.tb0:" + std::to_string(end - 1) + ": the file ends inside a data row"),
            std::string::npos)
      << error;
}

// A small file as the writer lays it out; line numbers as in the comments.
const std::vector<std::string> kBase = {
    "########################################",      // 1
    ":FileType tb0  ASCII  EnSim 1.0         ",      // 2
    "#                                       ",      // 3
    ":Name               Test levels",               // 4
    ":NoDataValue            -999.0",                // 5
    ":Projection         UTM       ",                // 6
    ":Ellipsoid          NAD83     ",                // 7
    ":Zone                             17",          // 8
    ":StartDate          2020/01/10   6:00:00",      // 9
    ":deltaT                      1",                // 10
    ":UnitConversion            1.0000000",          // 11
    ":ColumnMetaData                         ",      // 12
    "      :ColumnUnits     m           m        ",  // 13
    "      :ColumnType      float       float    ",  // 14
    "      :ColumnName      02AB006     02AB008  ",  // 15
    "   :ColumnLocationX    523456.78   512345.60",  // 16
    "   :ColumnLocationY   4812345.50  4801234.25",  // 17
    ":endHeader                              ",      // 18
    "                        163.203    -999.000",   // 19
    "                        163.210     289.233",   // 20
};

std::string joined(const std::vector<std::string>& lines, const char* eol = "\n") {
  std::string s;
  for (const std::string& l : lines) s += l + eol;
  return s;
}

TEST(Tb0Reader, ReadsTheSameWithCrLfByteOrderMarkCommentsAndUnknownKeywords) {
  std::vector<std::string> lines = kBase;
  lines.insert(lines.begin() + 11, ":Rating             curve 3");
  // Goes between the two data rows. Neither this comment nor the empty line added at the end may
  // count as a row, so num_rows stays 2.
  lines.insert(lines.end() - 1, "# a comment between rows");
  lines.push_back("");
  Tb0Table t;
  std::string error;
  ASSERT_TRUE(read_tb0("\xEF\xBB\xBF" + joined(lines, "\r\n"), t, error)) << error;
  EXPECT_EQ(t.other, (std::vector<std::pair<std::string, std::string>>{{":Rating", "curve 3"}}));
  EXPECT_EQ(t.name, "Test levels");
  EXPECT_EQ(t.zone, 17);
  EXPECT_EQ(t.column_names, (std::vector<std::string>{"02AB006", "02AB008"}));
  EXPECT_EQ(t.location_y[1], 4801234.25f);
  ASSERT_EQ(t.num_rows, 2u);
  EXPECT_EQ(t.values, (std::vector<float>{163.203f, -999.0f, 163.21f, 289.233f}));
}

TEST(Tb0Reader, MalformedFilesNameTheLineAndWhatWasExpected) {
  struct Case {
    int line;                 // 1-based line of kBase to change
    const char* replacement;  // nullptr: the line is removed
    int reported;             // line named in the message
    const char* says;
  };
  const std::vector<Case> cases = {
      {20, "  163.2  1.0  2.0", 20, "expected 2 values in the data row, found 3"},
      {20, "  163.2", 20, "expected 2 values in the data row, found 1"},
      {19, "  ***********  1.0", 19,
       "column 1 holds '***********', asterisks of a value too wide for its field, not a number"},
      {20, "  1.0  abc", 20, "column 2 holds 'abc', expected a number"},
      {18, nullptr, 18, "expected a header line \":Keyword value\""},
      {15, "      :ColumnName      02AB006     02AB008  X", 15,
       "expected 2 entries in :ColumnName, as in :ColumnLocationX on line 16, found 3"},
      {17, "   :ColumnLocationY   4812345.50", 17,
       "expected 2 entries in :ColumnLocationY, as in :ColumnLocationX on line 16, found 1"},
      {16, "   :ColumnLocationX    523456.78************", 16,
       "entry 2 of :ColumnLocationX holds '************', asterisks"},
      {16, "   :ColumnLocationX    523456.78    x", 16,
       "entry 2 of :ColumnLocationX holds 'x', expected a number"},
      {9, ":StartDate          2020/13/10   6:00:00", 9, ":StartDate '2020/13/10   6:00:00'"},
      {10, ":deltaT                    one", 10, ":deltaT holds 'one', expected a number"},
      {8, ":Zone                ****", 8, ":Zone holds '****', asterisks"},
      {2, ":FileType csv", 2, "expected \":FileType tb0\", found 'csv'"},
      {2, "#", 18, "expected a \":FileType tb0\" line before :endHeader"},
      {3, ":NAME other", 4, "expected one :Name line, found a second one"},
      {3, "levels in metres", 3, "found 'levels in metres'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> lines = kBase;
    const auto at = lines.begin() + (c.line - 1);
    if (c.replacement != nullptr) {
      *at = c.replacement;
    } else {
      lines.erase(at);
    }
    Tb0Table t;
    std::string error;
    EXPECT_FALSE(read_tb0(joined(lines), t, error, "bad.tb0"));
    // The path and line number are compared exactly, but the rest only has to contain the expected
    // words, so a message may say more.
    const std::string prefix = "bad.tb0:" + std::to_string(c.reported) + ": ";
    EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(Tb0Reader, AFileThatEndsInTheHeader) {
  for (const std::size_t keep : {0u, 1u, 17u}) {
    const std::vector<std::string> lines(kBase.begin(), kBase.begin() + keep);
    Tb0Table t;
    std::string error;
    EXPECT_FALSE(read_tb0(joined(lines), t, error, "cut.tb0"));
    EXPECT_EQ(error, "cut.tb0:" + std::to_string(keep == 0 ? 1 : keep) +
                         ": the file ends before the :endHeader line");
  }
}

TEST(Tb0Reader, AMissingFileNamesThePath) {
  Tb0Table t;
  std::string error;
  EXPECT_FALSE(read_tb0_file("/nonexistent/x.tb0", t, error));
  // Searching backwards from position 0 can only match at the start, so the message must begin
  // with the path, followed by no line number.
  EXPECT_EQ(error.rfind("/nonexistent/x.tb0: ", 0), 0u) << error;
}

}  // namespace
}  // namespace quellix
