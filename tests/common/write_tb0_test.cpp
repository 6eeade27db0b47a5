/*
 * Checks the tb0 writer by what it leaves on disk and on the console: a test fills a Tb0State, has
 * the file written to a temporary folder and compares the text read back with lines spelled out
 * blank by blank. The calls go in order: write_tb0 with tb0::header, then with tb0::data where
 * rows are wanted, then close_tb0 for the same unit, which puts the product in place. With
 * hold_completed set, a close only adds the product to st.completed, and commit_tb0 then replaces
 * the set. Several failure tests start from an earlier product and expect its text unchanged after
 * the stop.
 */
#include "common/write_tb0.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "tests/common/portable.hpp"
#include "tests/common/write_tb0_fixture.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;

using testing::B;
using testing::lines_of;
using testing::read_all;
using testing::Tb0SetTest;
using testing::Tb0Test;

TEST_F(Tb0Test, HeaderOfTheLevelRun) {
  Tb0State st;
  fill(st, 2);
  // gname counts columns from 0, so this renames the second one; with two different names, a
  // writer that repeated the first column would fail.
  st.gname[1] = "02HB004";
  RunConsole console;
  write_tb0(st, console, 99, 999, tb0::header, 2, tb0::f11_3);
  close_tb0(st, 99);
  EXPECT_EQ(console.str(), " Opened unit= 99 filename=" + fixed_text(product_name(), 40) + "\n");

  const std::string hash = "#" + B(39);
  // Trailing blanks count. A keyword fills 20 characters and a text such as :Name is padded to 40,
  // here 21 characters and 19 blanks. In the column lines, column k ends at 20 + 12k: the first
  // "cms" field ends at 23 + 9 = 32, the second at 32 + 3 + 9 = 44, in line with the numbers below
  // them.
  const std::vector<std::string> want = {
      std::string(40, '#'),
      ":FileType tb0  ASCII  EnSim 1.0" + B(9),
      hash,
      "# DataType               Time Series" + B(4),
      hash,
      ":Application             FLUVIANT" + B(7),
      ":Version                 2.1.23" + B(9),
      ":WrittenBy" + B(10) + "Quellix = Quellix.exe" + B(19),
      ":CreationDate" + B(7) + "2021-03-05  07:08",
      hash,
      "#" + std::string(39, '-'),
      ":SourceFile" + B(9) + B(8) + "ON_nnAAnnn_daily_hydrometric.csv",
      hash,
      ":Name" + B(15) + "WSC provisional flows" + B(19),
      hash,
      ":NoDataValue" + B(8) + B(4) + "-999.0",
      ":Projection" + B(9) + "UTM" + B(7),
      ":Ellipsoid" + B(10) + "NAD83" + B(5),
      ":Zone" + B(15) + B(14) + "17",
      hash,
      ":StartDate" + B(10) + "2020/01/01" + B(3) + "0:00:00",
      ":deltaT" + B(13) + B(9) + "1",
      ":UnitConversion" + B(5) + B(7) + "1.0000000",
      hash,
      ":ColumnMetaData" + B(25),
      B(6) + ":ColumnUnits" + B(5) + "cms" + B(6) + B(3) + "cms" + B(6),
      B(6) + ":ColumnType" + B(6) + "float" + B(4) + B(3) + "float" + B(4),
      B(6) + ":ColumnName" + B(6) + "02HB001" + B(2) + B(3) + "02HB004" + B(2),
      B(3) + ":ColumnLocationX" + B(1) + B(3) + "123456.78" + B(3) + "123456.78",
      B(3) + ":ColumnLocationY" + B(1) + B(2) + "4812345.50" + B(2) + "4812345.50",
      B(4) + ":Coeff1" + B(9) + B(8) + "0.00" + B(8) + "0.00",
      B(4) + ":Coeff2" + B(9) + B(8) + "0.00" + B(8) + "0.00",
      B(4) + ":Coeff3" + B(9) + B(8) + "0.00" + B(8) + "0.00",
      B(4) + ":Coeff4" + B(9) + B(8) + "0.00" + B(8) + "0.00",
      B(4) + ":Value1" + B(9) + B(8) + "1.00" + B(8) + "1.00",
      ":endHeader" + B(30),
  };
  const std::string text = read_all(product());
  EXPECT_EQ(lines_of(text), want);
  // lines_of gives the same list whether or not the last line is closed, so the final line end
  // needs a check of its own.
  EXPECT_EQ(text.back(), '\n');
  EXPECT_TRUE(testing::HasPlatformLineEnds(text));
}

// The projection text decides three things: whether the :Ellipsoid and :Zone lines appear, how
// many decimals the locations get, and whether the text itself is rewritten. The last two latitude
// variants keep their text and the ellipsoid line but differ in decimals: 1234.60 for LATLONGxyz,
// 1234.6000 for LatLongABC. Lower-case latlong matches none of these rules.
TEST_F(Tb0Test, ProjectionVariants) {
  struct Case {
    const char* coordsys;
    const char* projection_after;  // coordsys_temp after the call, 10 characters
    bool ellipsoid, zone;
    std::string x, x1;  // location fields of 1234.6 and of its second location
  };
  const Case cases[] = {
      {"LatLong", "LATLONG   ", true, false, B(3) + "1234.6000", B(3) + "1234.6000"},
      {"UTM", "UTM       ", true, true, B(5) + "1234.60", B(5) + "1234.60"},
      {"Lambert", "Lambert   ", false, false, B(5) + "1235.", B(5) + "1234.60"},
      {"Cartesian", "CARTESIAN ", false, false, B(5) + "1234.60", B(5) + "1234.60"},
      // The ellipsoid test takes the prefix, the location test the exact text.
      {"LATLONGxyz", "LATLONGxyz", true, false, B(5) + "1234.60", B(5) + "1234.60"},
      {"LatLongABC", "LatLongABC", true, false, B(3) + "1234.6000", B(3) + "1234.6000"},
      {"latlong", "latlong   ", false, false, B(5) + "1234.60", B(5) + "1234.60"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coordsys);
    Tb0State st;
    fill(st, 1);
    st.coordsys_temp = fixed_text(c.coordsys, 10);
    // Adds the X1 and Y1 lines. For Lambert the two kinds of line differ: the first location is
    // rounded to a whole number, 1234.6 to "1235.", while the second keeps two decimals.
    st.second_locations = true;
    st.xsta = st.xsta1 = {1234.6f};
    st.ysta = st.ysta1 = {1234.6f};
    const auto lines = header(st, 1);
    EXPECT_EQ(st.coordsys_temp, c.projection_after);
    // The projection line stands before the optional lines, so index 16 holds in every case. What
    // follows moves up when :Ellipsoid or :Zone is absent and is therefore searched for, not
    // indexed.
    EXPECT_EQ(lines[16], ":Projection" + B(9) + c.projection_after);
    const auto has = [&](const std::string& prefix) {
      return std::any_of(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(has(":Ellipsoid"), c.ellipsoid);
    EXPECT_EQ(has(":Zone"), c.zone);
    EXPECT_NE(std::find(lines.begin(), lines.end(), B(3) + ":ColumnLocationX" + B(1) + c.x),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), B(3) + ":ColumnLocationY1" + c.x1),
              lines.end());
  }
}

// Month and day are padded with a zero, the hour with blanks: after the date the time takes ten
// characters, three blanks and 0:00:00 or two blanks and 23:00:00.
TEST_F(Tb0Test, StartDate) {
  struct Case {
    int month, day, hour;
    std::string want;
  };
  const Case cases[] = {
      {1, 1, 0, "2020/01/01" + B(3) + "0:00:00"},
      {12, 31, 23, "2020/12/31" + B(2) + "23:00:00"},
      {5, 17, 0, "2020/05/17" + B(3) + "0:00:00"},
      {9, 10, 9, "2020/09/10" + B(3) + "9:00:00"},
  };
  for (const auto& c : cases) {
    Tb0State st;
    fill(st, 0);
    st.start_month = c.month;
    st.start_day = c.day;
    st.start_hour = c.hour;
    // Index 20 relies on the UTM projection that fill sets, which brings both the :Ellipsoid and
    // the :Zone line. Under a projection without them the date would stand earlier.
    EXPECT_EQ(header(st, 0)[20], ":StartDate" + B(10) + c.want);
  }
}

// With no columns the three text lines still end in the blanks that lead to their first field, 23
// characters in all, while the location, coefficient and value lines stop at 20.
TEST_F(Tb0Test, ColumnLinesWithoutColumnsKeepTheirKeywordOnly) {
  Tb0State st;
  fill(st, 0);
  st.second_locations = true;
  const auto lines = header(st, 0);
  const std::vector<std::string> want = {
      ":ColumnMetaData" + B(25),        B(6) + ":ColumnUnits" + B(5),
      B(6) + ":ColumnType" + B(6),      B(6) + ":ColumnName" + B(6),
      B(3) + ":ColumnLocationX" + B(1), B(3) + ":ColumnLocationY" + B(1),
      B(3) + ":ColumnLocationX1",       B(3) + ":ColumnLocationY1",
      B(4) + ":Coeff1" + B(9),          B(4) + ":Coeff2" + B(9),
      B(4) + ":Coeff3" + B(9),          B(4) + ":Coeff4" + B(9),
      B(4) + ":Value1" + B(9),          ":endHeader" + B(30),
  };
  // The last 14 lines are the whole column block, including the X1 and Y1 lines that
  // second_locations adds; without that flag there would be only 12.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 14, lines.end()), want);
}

// A text too long for its field loses its end without a stop: 50 letters become 40, and the
// ten-letter unit loses its j to a field of nine. An empty text still fills its field with 40
// blanks.
TEST_F(Tb0Test, TextsAreCutToTheirFields) {
  Tb0State st;
  fill(st, 1);
  st.column_units = {"abcdefghij"};
  st.written_by = std::string(50, 'w');
  st.data_name = "";
  const auto lines = header(st, 1);
  EXPECT_EQ(lines[7], ":WrittenBy" + B(10) + std::string(40, 'w'));
  EXPECT_EQ(lines[13], ":Name" + B(15) + B(40));
  EXPECT_EQ(lines[25], B(6) + ":ColumnUnits" + B(5) + "abcdefghi");
}

// Each code is pinned by the exact width of its fields after the 20 blanks that open a row. A
// number that does not fit becomes asterisks across its field, as -999.0 does under code 1: six
// characters for a field of five. Codes 7, 9, 99 and -1 share one exponent layout, in which a
// negative number gives up its leading zero to make room for the sign. Under code 1, 1.25 lies
// exactly halfway and goes to the even digit, 1.2.
TEST_F(Tb0Test, DataLayouts) {
  struct Case {
    const char* what;
    int code;
    std::vector<float> values;
    std::string want;
  };
  const std::string lead = B(20);
  const Case cases[] = {
      {"code 14", 14, {12.3456f, -999.0f}, lead + B(6) + "12.346" + B(4) + "-999.000"},
      {"code 13", 13, {12.3456f, -999.0f}, lead + B(4) + "12.346" + B(2) + "-999.000"},
      {"code 12 as 13", 12, {12.3456f, -999.0f}, lead + B(4) + "12.346" + B(2) + "-999.000"},
      {"code 11", 11, {-999.0f}, lead + " -999.000"},
      {"code 10", 10, {-999.0f}, lead + B(6) + "-999."},
      {"code 0", 0, {0.4f, 12.3f, -999.0f}, lead + B(4) + "0." + B(3) + "12." + " -999."},
      {"code 1", 1, {-999.0f, 1.25f}, lead + " *****" + B(3) + "1.2"},
      {"code 2", 2, {-999.0f}, lead + " *****"},
      {"code 3", 3, {-999.0f}, lead + " ******"},
      {"code 4", 4, {-999.0f}, lead + " *******"},
      {"code 5", 5, {-999.0f}, lead + " ********"},
      {"code 6", 6, {-999.0f, 0.5f}, lead + " *********" + B(2) + "0.500000"},
      {"code 8", 8, {1234.5f, -1234.5f}, lead + B(2) + "0.123E+04" + B(1) + "-0.123E+04"},
      {"code 8 no-data", 8, {-999.0f}, lead + " -0.999E+03"},
      {"code 7", 7, {1234.5f, -1234.5f}, lead + " 0.123450E+04" + " -.123450E+04"},
      {"code 9", 9, {1234.5f}, lead + " 0.123450E+04"},
      {"code 99", 99, {1234.5f}, lead + " 0.123450E+04"},
      {"code -1", -1, {-999.0f}, lead + " -.999000E+03"},
      {"too wide for 11.3",
       14,
       {1.0e10f, 1.0f},
       lead + " " + std::string(11, '*') + B(7) + "1.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Two rows with the same values give two identical lines.
    const auto lines = data(c.code, {c.values, c.values});
    // An assertion, not an expectation: with fewer lines the two reads below would go past the end
    // of the vector.
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], c.want);
    EXPECT_EQ(lines[1], c.want);
  }
}

// 20000 values split as 9999 + 9999 + 2, hence three lines. Only the first carries the 20 leading
// blanks, so it has 20 + 9999 * 6 = 60014 characters and the second 59994. The marks 2 and 3 on
// either side of the break show that no value is lost or written twice there.
TEST_F(Tb0Test, LongLinesGoOnAfterEvery9999Values) {
  std::vector<float> row(20000, 1.0f);
  row[9998] = 2.0f;  // last value of the first line
  row[9999] = 3.0f;  // first value of the continuation
  const auto lines = data(0, {row});
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0].size(), 20U + 9999U * 6U);
  EXPECT_EQ(lines[0].substr(lines[0].size() - 6), B(4) + "2.");
  EXPECT_EQ(lines[1].size(), 9999U * 6U);
  EXPECT_EQ(lines[1].substr(0, 6), B(4) + "3.");
  EXPECT_EQ(lines[2], B(4) + "1." + B(4) + "1.");
}

TEST_F(Tb0Test, RowAndColumnCounts) {
  {
    Tb0State st;
    fill(st, 0);
    st.outarray.assign(3, 0, kNoData);
    st.num_rows = 3;
    RunConsole console;
    write_tb0(st, console, 99, 999, tb0::header, 0, tb0::f11_3);
    write_tb0(st, console, 99, 999, tb0::data, 0, tb0::f11_3);
    close_tb0(st, 99);
    const std::string text = read_all(product());
    const std::string eol = testing::line_end();
    // The first line end closes the :endHeader line and the other three are the rows. A row
    // without values does not even get its 20 leading blanks.
    const std::string want = ":endHeader" + B(30) + eol + eol + eol + eol;
    EXPECT_EQ(text.substr(text.size() - want.size()), want) << "no columns: empty lines";
  }
  // Zero and a negative count both mean no data lines, although the matrix holds two rows:
  // num_rows decides, not the matrix.
  for (int rows : {0, -5}) {
    Tb0State st;
    fill(st, 1);
    st.outarray.assign(2, 1, kNoData);
    st.num_rows = rows;
    RunConsole console;
    write_tb0(st, console, 99, 999, tb0::header, 1, tb0::f11_3);
    write_tb0(st, console, 99, 999, tb0::data, 1, tb0::f11_3);
    close_tb0(st, 99);
    const std::string text = read_all(product());
    const std::string want = ":endHeader" + B(30) + testing::line_end();
    EXPECT_EQ(text.substr(text.size() - want.size()), want) << rows << " rows";
  }
}

// The header is already written when the data call finds 11 rows asked of a matrix of 10. The stop
// must then drop the unit and its temporary file by itself, since no close follows.
TEST_F(Tb0Test, RowsBeyondTheMatrixStopTheRunAndKeepTheProduct) {
  std::ofstream(product(), std::ios::binary) << "earlier product\n";
  Tb0State st;
  fill(st, 2);
  st.outarray.assign(10, 2, kNoData);
  st.num_rows = 11;
  RunConsole console;
  write_tb0(st, console, 99, 999, tb0::header, 2, tb0::f11_3);
  try {
    write_tb0(st, console, 99, 999, tb0::data, 2, tb0::f11_3);
    FAIL() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.text(), "write_tb0: num_rows 11 exceeds the 10 rows of outarray");
  }
  EXPECT_TRUE(st.units.empty());
  EXPECT_EQ(read_all(product()), "earlier product\n");
  EXPECT_EQ(leftovers(), std::vector<std::string>{"out.tb0"});
}

TEST_F(Tb0Test, OpenFailureInAMissingFolder) {
  Tb0State st;
  fill(st, 1);
  const std::string name = dir_.string() + "\\missing\\out.tb0";
  // The blanks after the name do not change the message, which shows the name in a field of 60
  // characters anyway.
  st.fln[999] = name + "   ";
  RunConsole console;
  try {
    write_tb0(st, console, 99, 999, tb0::header, 1, tb0::f11_3);
    FAIL() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.text(), "Program aborted in write_tb0 @ 52");
  }
  EXPECT_EQ(console.str(), "\n Unable to open file" + fixed_text(name, 60) +
                               "\n Possible cause(s):\n file in use by another application\n"
                               " or target directory does not exist\n");
  // The writer must not create the folder it misses.
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_TRUE(st.units.empty());
}

// The console shows 40 characters of the name after an open and 60 after a failure, but the file
// is opened under the full name. The 50-letter folder makes the name longer than either field.
TEST_F(Tb0Test, ConsoleLinesShowTheStartOfALongName) {
  const std::string folder(50, 'f');
  fs::create_directory(dir_ / folder);
  const std::string name = dir_.string() + "\\" + folder + "\\out.tb0";
  ASSERT_GT(name.size(), 60U);
  {
    Tb0State st;
    fill(st, 1);
    st.fln[999] = name;
    RunConsole console;
    write_tb0(st, console, 99, 999, tb0::header, 1, tb0::f11_3);
    close_tb0(st, 99);
    EXPECT_EQ(console.str(), " Opened unit= 99 filename=" + fixed_text(name, 40) + "\n");
    EXPECT_TRUE(fs::exists(dir_ / folder / "out.tb0"));
  }
  Tb0State st;
  fill(st, 1);
  // This path goes on below out.tb0, which is a file by now, so it cannot be opened. Its first 60
  // characters are those of the good name, and the message shows no more than these.
  st.fln[999] = name + "\\missing\\out.tb0";
  RunConsole console;
  EXPECT_THROW(write_tb0(st, console, 99, 999, tb0::header, 1, tb0::f11_3), RunStop);
  // 21 characters of message, 60 of name and the line end.
  EXPECT_EQ(console.str().substr(0, 21 + 60 + 1),
            "\n Unable to open file" + fixed_text(name, 60) + "\n");
}

TEST_F(Tb0Test, OpenFailureWhenTheNameIsAFolder) {
  Tb0State st;
  fill(st, 1);
  st.fln[999] = dir_.string() + "\\level";
  RunConsole console;
  // The stop comes from the header call already, before a close could try to put a file in the
  // folder's place.
  EXPECT_THROW(write_tb0(st, console, 99, 999, tb0::header, 1, tb0::f11_3), RunStop);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(Tb0Test, ProductIsReplacedOnlyByAClose) {
  std::ofstream(product(), std::ios::binary) << "earlier product\n";
  {
    Tb0State st;
    fill(st, 1);
    RunConsole console;
    write_tb0(st, console, 99, 999, tb0::header, 1, tb0::f11_3);
    // The state goes without a close, as when a run stops.
  }
  EXPECT_EQ(read_all(product()), "earlier product\n");
  EXPECT_EQ(leftovers(), std::vector<std::string>{"out.tb0"});

  Tb0State st;
  fill(st, 1);
  RunConsole console;
  write_tb0(st, console, 99, 999, tb0::header, 1, tb0::f11_3);
  EXPECT_EQ(read_all(product()), "earlier product\n") << "nothing shows before the close";
  close_tb0(st, 99);
  const std::string first_line = std::string(40, '#') + testing::line_end();
  EXPECT_EQ(read_all(product()).substr(0, first_line.size()), first_line);
  EXPECT_EQ(leftovers(), std::vector<std::string>{"out.tb0"});
  EXPECT_TRUE(st.units.empty());
  close_tb0(st, 99);  // a closed unit: nothing happens
}

// ---- products that change together ---------------------------------------------------

TEST_F(Tb0SetTest, HeldProductsChangeTogetherAtTheCommit) {
  {
    Tb0State st;
    RunConsole console;
    write_both(st, console);
    // Both units are closed at this point, yet their products only wait in completed. Destroying
    // the state must discard them along with their temporary files, which the listing after this
    // block confirms.
    EXPECT_EQ(st.completed.size(), 2u);
    EXPECT_EQ(read_all(a()), "earlier product\n") << "nothing shows before the commit";
    EXPECT_EQ(read_all(b()), "earlier product\n");
    // The state goes without a commit, as when a run stops.
  }
  EXPECT_EQ(read_all(a()), "earlier product\n");
  EXPECT_EQ(read_all(b()), "earlier product\n");
  EXPECT_EQ(files(), (std::vector<std::string>{"level/a.tb0", "other/b.tb0"}));

  Tb0State st;
  RunConsole console;
  write_both(st, console);
  commit_tb0(st, console);
  EXPECT_TRUE(is_new(a()));
  EXPECT_TRUE(is_new(b()));
  EXPECT_TRUE(st.completed.empty());
  EXPECT_EQ(console.warnings_str(), "");
  EXPECT_EQ(files(), (std::vector<std::string>{"level/a.tb0", "other/b.tb0"}));
}

// A product that became a folder after it was written: found by the check
// before the first rename, so the other product is not replaced either.
TEST_F(Tb0SetTest, AProductThatCannotBeReplacedLeavesEveryProductAsItWas) {
  Tb0State st;
  RunConsole console;
  write_both(st, console);
  // A file cannot be renamed onto a folder. Product a was written first, so a commit that renamed
  // without checking the whole set beforehand would have replaced it before failing on b.
  fs::remove(b());
  fs::create_directory(b());
  try {
    commit_tb0(st, console);
    FAIL() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.text(), "Program aborted in write_tb0 @ 52");
  }
  EXPECT_NE(console.str().find("\n Unable to open file" + fixed_text(b_name(), 60) + "\n"),
            std::string::npos)
      << console.str();
  const std::string w = console.warnings_str();
  // The reason in the middle is the system's own wording and differs between platforms, so only
  // the text around it is compared.
  EXPECT_EQ(w.rfind(b_name() + ": cannot be replaced: ", 0), 0u) << w;
  EXPECT_NE(w.find("; no product was changed\n"), std::string::npos) << w;
  EXPECT_EQ(read_all(a()), "earlier product\n");
  EXPECT_TRUE(fs::is_directory(b()));
  // A failed commit empties the list too, so the held products are not there for a second attempt.
  EXPECT_TRUE(st.completed.empty());
  // Here other/b.tb0 is the folder made above; files() lists folders as well as files.
  EXPECT_EQ(files(), (std::vector<std::string>{"level/a.tb0", "other/b.tb0"}));
}

// A rename that fails after the check (here the second product's folder, with
// its temporary file, went away): the products are of two runs, and the
// warning says which is which.
TEST_F(Tb0SetTest, ARenameThatFailsAfterTheCheckNamesTheNewAndTheEarlierProducts) {
  Tb0State st;
  RunConsole console;
  write_both(st, console);
  fs::remove_all(dir_ / "other");
  // Stays empty if no stop comes, so the check of the text below also fails when commit_tb0
  // returns normally.
  std::string text;
  try {
    commit_tb0(st, console);
  } catch (const RunStop& stop) {
    text = stop.text();
  }
  EXPECT_EQ(text.rfind("Unable to replace " + b_name() + ": ", 0), 0u) << text;
  const std::string w = console.warnings_str();
  EXPECT_EQ(w.rfind(b_name() + ": cannot be replaced: ", 0), 0u) << w;
  EXPECT_NE(w.find("; the products are now of two runs: new: " + a_name() +
                   "; earlier, as they were: " + b_name() + "\n"),
            std::string::npos)
      << w;
  EXPECT_TRUE(is_new(a()));
  // files() passes over the missing folder, which leaves the new a.tb0 alone and shows that its
  // temporary file is gone.
  EXPECT_EQ(files(), std::vector<std::string>{"level/a.tb0"});
}

}  // namespace
}  // namespace quellix
