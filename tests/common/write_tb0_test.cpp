#include "common/write_tb0.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "tests/common/tb0_fixture.hpp"
#include "common/stop.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;

std::string B(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl - at));
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
  return lines;
}

class Tb0Test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tb0_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ / "level");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The level run's settings, with `n` columns.
  void fill(Tb0State& st, int n) {
    testing::set_level_header(st, n);
    st.fln[999] = product_name();
  }

  // The product's name as the system writes it: backslash separators.
  std::string product_name() const { return dir_.string() + "\\level\\out.tb0"; }
  fs::path product() const { return dir_ / "level" / "out.tb0"; }

  std::vector<std::string> header(Tb0State& st, int columns) {
    std::ostringstream console;
    write_tb0(st, console, 99, 999, 1, columns, 0);
    close_tb0(st, 99);
    return lines_of(read_all(product()));
  }

  // The data lines of a file with one row per entry of `rows`.
  std::vector<std::string> data(int code, const std::vector<std::vector<float>>& rows) {
    Tb0State st;
    const int n = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    fill(st, n);
    st.num_rows = static_cast<int>(rows.size());
    st.outarray.assign(st.num_rows, n, kNoData);
    for (int r = 1; r <= st.num_rows; ++r) {
      for (int k = 1; k <= n; ++k) {
        st.outarray.at(r, k) =
            rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(k - 1)];
      }
    }
    std::ostringstream console;
    write_tb0(st, console, 99, 999, 1, n, code);
    write_tb0(st, console, 99, 999, 0, n, code);
    close_tb0(st, 99);
    const std::string text = read_all(product());
    const std::size_t end = text.find(":endHeader");
    return lines_of(text.substr(text.find('\n', end) + 1));
  }

  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "level")) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  fs::path dir_;
};

TEST_F(Tb0Test, HeaderOfTheLevelRun) {
  Tb0State st;
  fill(st, 2);
  st.gname[1] = "02HB004";
  std::ostringstream console;
  write_tb0(st, console, 99, 999, 1, 2, 14);
  close_tb0(st, 99);
  EXPECT_EQ(console.str(), " Opened unit= 99 filename=" + fixed_text(product_name(), 40) + "\n");

  const std::string hash = "#" + B(39);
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
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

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
    st.second_locations = true;
    st.xsta = st.xsta1 = {1234.6f};
    st.ysta = st.ysta1 = {1234.6f};
    const auto lines = header(st, 1);
    EXPECT_EQ(st.coordsys_temp, c.projection_after);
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
    EXPECT_EQ(header(st, 0)[20], ":StartDate" + B(10) + c.want);
  }
}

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
  EXPECT_EQ(std::vector<std::string>(lines.end() - 14, lines.end()), want);
}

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
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], c.want);
    EXPECT_EQ(lines[1], c.want);
  }
}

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
    std::ostringstream console;
    write_tb0(st, console, 99, 999, 1, 0, 14);
    write_tb0(st, console, 99, 999, 0, 0, 14);
    close_tb0(st, 99);
    const std::string text = read_all(product());
    EXPECT_EQ(text.substr(text.size() - 44), ":endHeader" + B(30) + "\n\n\n\n")
        << "no columns: empty lines";
  }
  for (int rows : {0, -5}) {
    Tb0State st;
    fill(st, 1);
    st.outarray.assign(2, 1, kNoData);
    st.num_rows = rows;
    std::ostringstream console;
    write_tb0(st, console, 99, 999, 1, 1, 14);
    write_tb0(st, console, 99, 999, 0, 1, 14);
    close_tb0(st, 99);
    const std::string text = read_all(product());
    EXPECT_EQ(text.substr(text.size() - 41), ":endHeader" + B(30) + "\n") << rows << " rows";
  }
}

TEST_F(Tb0Test, RowsBeyondTheMatrixStopTheRunAndKeepTheProduct) {
  std::ofstream(product()) << "earlier product\n";
  Tb0State st;
  fill(st, 2);
  st.outarray.assign(10, 2, kNoData);
  st.num_rows = 11;
  std::ostringstream console;
  write_tb0(st, console, 99, 999, 1, 2, 14);
  try {
    write_tb0(st, console, 99, 999, 0, 2, 14);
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
  st.fln[999] = name + "   ";
  std::ostringstream console;
  try {
    write_tb0(st, console, 99, 999, 1, 1, 14);
    FAIL() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.text(), "Program aborted in write_tb0 @ 52");
  }
  EXPECT_EQ(console.str(), "\n Unable to open file" + fixed_text(name, 60) +
                               "\n Possible cause(s):\n file in use by another application\n"
                               " or target directory does not exist\n");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_TRUE(st.units.empty());
}

TEST_F(Tb0Test, ConsoleLinesShowTheStartOfALongName) {
  const std::string folder(50, 'f');
  fs::create_directory(dir_ / folder);
  const std::string name = dir_.string() + "\\" + folder + "\\out.tb0";
  ASSERT_GT(name.size(), 60U);
  {
    Tb0State st;
    fill(st, 1);
    st.fln[999] = name;
    std::ostringstream console;
    write_tb0(st, console, 99, 999, 1, 1, 14);
    close_tb0(st, 99);
    EXPECT_EQ(console.str(), " Opened unit= 99 filename=" + fixed_text(name, 40) + "\n");
    EXPECT_TRUE(fs::exists(dir_ / folder / "out.tb0"));
  }
  Tb0State st;
  fill(st, 1);
  st.fln[999] = name + "\\missing\\out.tb0";
  std::ostringstream console;
  EXPECT_THROW(write_tb0(st, console, 99, 999, 1, 1, 14), RunStop);
  EXPECT_EQ(console.str().substr(0, 21 + 60 + 1),
            "\n Unable to open file" + fixed_text(name, 60) + "\n");
}

TEST_F(Tb0Test, OpenFailureWhenTheNameIsAFolder) {
  Tb0State st;
  fill(st, 1);
  st.fln[999] = dir_.string() + "\\level";
  std::ostringstream console;
  EXPECT_THROW(write_tb0(st, console, 99, 999, 1, 1, 14), RunStop);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(Tb0Test, ProductIsReplacedOnlyByAClose) {
  std::ofstream(product()) << "earlier product\n";
  fs::permissions(product(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);  // 0640
  {
    Tb0State st;
    fill(st, 1);
    std::ostringstream console;
    write_tb0(st, console, 99, 999, 1, 1, 14);
    // The state goes without a close, as when a run stops.
  }
  EXPECT_EQ(read_all(product()), "earlier product\n");
  EXPECT_EQ(leftovers(), std::vector<std::string>{"out.tb0"});

  Tb0State st;
  fill(st, 1);
  std::ostringstream console;
  write_tb0(st, console, 99, 999, 1, 1, 14);
  EXPECT_EQ(read_all(product()), "earlier product\n") << "nothing shows before the close";
  close_tb0(st, 99);
  EXPECT_EQ(read_all(product()).substr(0, 41), std::string(40, '#') + "\n");
  EXPECT_EQ(leftovers(), std::vector<std::string>{"out.tb0"});
  EXPECT_EQ(fs::status(product()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(st.units.empty());
  close_tb0(st, 99);  // a closed unit: nothing happens
}

TEST_F(Tb0Test, FailedWritesStopTheRunWithOneLine) {
  struct Case {
    const char* what;
    bool size_limit;
    std::string name;
    std::string want_prefix;
  };
  const Case cases[] = {
      {"disk full", false, "/dev/full", "Unable to write /dev/full: "},
      {"file size limit", true, product_name(), "Unable to write " + product_name() + ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.name == "/dev/full" && !fs::exists("/dev/full")) continue;
    std::ofstream(product()) << "earlier product\n";
    Tb0State st;
    fill(st, 100);
    st.fln[999] = c.name;
    st.outarray.assign(5000, 100, kNoData);
    st.num_rows = 5000;
    std::ostringstream console;
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    if (c.size_limit) {
      rlimit small = old;
      small.rlim_cur = 64 * 1024;
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    std::string text;
    try {
      write_tb0(st, console, 99, 999, 1, 100, 14);
      write_tb0(st, console, 99, 999, 0, 100, 14);
      close_tb0(st, 99);
    } catch (const RunStop& stop) {
      text = stop.text();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(text.rfind(c.want_prefix, 0), 0U) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_TRUE(st.units.empty());
    EXPECT_EQ(read_all(product()), "earlier product\n");
    EXPECT_EQ(leftovers(), std::vector<std::string>{"out.tb0"});
  }
}

}  // namespace
}  // namespace quellix
