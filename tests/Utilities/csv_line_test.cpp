/*
 * Checks how one line of a provider's CSV file is read: read_csv_line takes the line, a scratch
 * string and a CsvReading to fill, and returns a LineFault. The tests are mostly tables of lines
 * with the fault or values expected, and read_line flattens a result for the simpler ones. A
 * fourth argument of false forces the general reading, so later tests read the same line both ways
 * and demand the same outcome. Values in a CsvReading are looked at only after the fault is none;
 * level_of and offset_of then work the level and the offset out of it. The tests of same_station
 * and is_cut_line stand apart and take plain strings.
 */
#include "Utilities/csv_line.hpp"

#include <gtest/gtest.h>

#include <random>

#include "Utilities/hourly_series.hpp"
#include "common/fields.hpp"
#include "common/free_format.hpp"

namespace quellix {
namespace {

// The defaults are what a refused line gives back: zeros for the date and hour, and kNoData for
// the level.
struct Read {
  LineFault fault;
  int y = 0, m = 0, d = 0, h = 0;
  float level = kNoData;
};

// Reads a line with a scratch string and CsvReading of its own, so nothing carries over between
// cases. The level is worked out before they go out of scope, and the caller gets plain values.
Read read_line(const std::string& line) {
  std::string scratch;
  CsvReading r;
  // The braces set fault alone; the other members keep their defaults until the fault is known to
  // be none.
  Read out{read_csv_line(line, scratch, r)};
  if (out.fault == LineFault::none) {
    out.y = r.year;
    out.m = r.month;
    out.d = r.day;
    out.h = r.hour;
    out.level = level_of(r);
  }
  return out;
}

// `value` as the level products' data lines write it.
std::string fields_of(float value, const tb0::DataLayout& field) {
  // The width and decimals come from the caller's layout, so the text shows whether the value fits
  // the field: a value without room comes out as asterisks, which LevelsTheProductsCanHold looks
  // for.
  std::string out;
  fields::put_fixed(out, value, field.width, field.decimals);
  return out;
}

TEST(CsvLine, Readings) {
  struct Case {
    const char* name;
    std::string line;
    int y, m, d, h;
    float level;
  };
  // The hour expected is the one written in the line, with no offset applied: 14:05 at -05:00 and
  // 14:00 at -06:00 both give 14. An empty level is a good reading with kNoData as long as a comma
  // follows it. In the padded cases the date-time's comma is character 34, so after 60 blanks the
  // level starts at column 95.
  const Case cases[] = {
      {"the provider's line", "02GA003,2020-03-15T14:05:00-05:00,175.321,,,1,12.5,,,1", 2020, 3, 15,
       14, 175.321f},
      {"minutes do not matter", "02GA003,2020-03-15T14:55:00-05:00,1.5,,,1,,,,", 2020, 3, 15, 14,
       1.5f},
      {"hour 0", "02GA003,2020-03-02T00:10:00-05:00,2,,,1,,,,", 2020, 3, 2, 0, 2.0f},
      {"empty level", "02GA003,2020-03-15T14:00:00-05:00,,,,1,12.5,,,1", 2020, 3, 15, 14, kNoData},
      {"negative level keeps its sign", "02GA003,2020-03-15T14:00:00-05:00,-0.25,,,1,,,,", 2020, 3,
       15, 14, -0.25f},
      {"identifier with T", "05TD001,2020-03-15T14:00:00-06:00,231.5,,,1,,,,", 2020, 3, 15, 14,
       231.5f},
      {"later columns missing", "02GA003,2020-03-15T14:00:00-05:00,175.3", 2020, 3, 15, 14, 175.3f},
      {"padded fields past column 72",
       "02GA003,2020-03-15T14:00:00-05:00," + std::string(60, ' ') + "175.3,,,1,,,,", 2020, 3, 15,
       14, 175.3f},
      {"blanks around commas", "02GA003 , 2020-03-15T14:00:00-05:00 , 175.3", 2020, 3, 15, 14,
       175.3f},
      // Lines the shortcut does not take: the general reading must keep the sign too.
      {"negative level after a blank", "02GA003,2020-03-15T14:00:00-05:00, -0.25,,,1,,,,", 2020, 3,
       15, 14, -0.25f},
      {"negative level padded on both sides", "02GA003 , 2020-03-15T14:00:00-05:00 ,  -12.5 ,,",
       2020, 3, 15, 14, -12.5f},
      {"negative level past column 72",
       "02GA003,2020-03-15T14:00:00-05:00," + std::string(60, ' ') + "-3.5,,,1,,,,", 2020, 3, 15,
       14, -3.5f},
      {"exponent level", "02GA003,2020-03-15T14:00:00-05:00,1.753E2,,", 2020, 3, 15, 14, 175.3f},
      {"plus sign on the level", "02GA003,2020-03-15T14:00:00-05:00,+175.3", 2020, 3, 15, 14,
       175.3f},
      {"quoted station", "\"02GA003\",2020-03-15T14:00:00-05:00,175.3", 2020, 3, 15, 14, 175.3f},
      {"29 February of a leap year", "02GA003,2020-02-29T01:00:00-05:00,1", 2020, 2, 29, 1, 1.0f},
      {"item 14 text is never used", "02GA003,2020-03-15T14:00:00-05:00,1,,,1,x,y,z,w", 2020, 3, 15,
       14, 1.0f},
  };
  for (const auto& c : cases) {
    const Read r = read_line(c.line);
    // A refused line leaves only defaults in r, so the test stops here rather than report five
    // misleading differences.
    ASSERT_EQ(r.fault, LineFault::none) << c.name << ": " << describe(r.fault);
    EXPECT_EQ(r.y, c.y) << c.name;
    EXPECT_EQ(r.m, c.m) << c.name;
    EXPECT_EQ(r.d, c.d) << c.name;
    EXPECT_EQ(r.h, c.h) << c.name;
    // Float equality is exact here: 1.753E2 and +175.3 must give the very real that 175.3f is, not
    // one close to it.
    EXPECT_EQ(r.level, c.level) << c.name;
  }
}

TEST(CsvLine, LinesOutsideTheLayout) {
  struct Case {
    const char* name;
    std::string line;
    LineFault fault;
  };
  // A line that ends right after the date-time's comma has few_items, while the same empty level
  // with a comma after it is accepted in Readings. Text after a slash does not count as an item
  // either. The binary case passes its length of 5 because a plain literal would end at its
  // leading zero byte and test an empty line instead.
  const Case cases[] = {
      {"empty", "", LineFault::few_items},
      {"station only", "02GA003", LineFault::few_items},
      {"level missing at the end", "02GA003,2020-03-15T14:00:00-05:00,", LineFault::few_items},
      {"no offset", "02GA003,2020-03-15T14:00:00,175.321,,,1,12.5,,,1", LineFault::no_offset},
      {"no offset, no seconds", "02GA003,2020-03-15T14:00,175.321,,,1,12.5,,,1",
       LineFault::no_offset},
      {"no offset, a short line", "02GA003,2020-03-15T14:00:00,175.321", LineFault::no_offset},
      {"Z", "02GA003,2020-03-15T19:00:00Z,175.321,,,1,12.5,,,1", LineFault::utc_offset},
      {"+00:00", "02GA003,2020-03-15T19:00:00+00:00,175.321,,,1,12.5,,,1", LineFault::utc_offset},
      {"plus offset", "02GA003,2020-03-15T14:00:00+05:00,175.3", LineFault::not_integer},
      {"a date only", "02GA003,2020-03-15,175.321,,,1,12.5,,,1", LineFault::not_integer},
      {"text level", "02GA003,2020-03-15T14:00:00-05:00,high,,,1", LineFault::not_number},
      {"quoted level", "02GA003,2020-03-15T14:00:00-05:00,'1.5',,,1", LineFault::not_number},
      {"month 13", "02GA003,2020-13-15T14:00:00-05:00,1", LineFault::bad_month},
      {"month 0", "02GA003,2020-00-15T14:00:00-05:00,1", LineFault::bad_month},
      {"30 February", "02GA003,2020-02-30T14:00:00-05:00,1", LineFault::bad_day},
      {"29 February of a common year", "02GA003,2021-02-29T14:00:00-05:00,1", LineFault::bad_day},
      {"day 0", "02GA003,2020-03-00T14:00:00-05:00,1", LineFault::bad_day},
      {"hour 24", "02GA003,2020-03-15T24:00:00-05:00,1", LineFault::bad_hour},
      {"empty year", "02GA003,,03,15,14,00,00,05,00,1", LineFault::not_integer},
      {"slash before the level", "02GA003,2020-03-15T14:00:00-05:00/1", LineFault::few_items},
      {"binary", std::string("\x00\xff,\x01\x02", 5), LineFault::not_integer},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_line(c.line).fault, c.fault) << c.name;
  }
}

// A level is read only when the products' field holds it as a number: the
// judgement is the writer's own field, so a level that rounds up past the
// field's room (as a real, 9999999.5 is 10000000) is passed over too, and no
// level read is ever written as asterisks. Both readings judge alike.
TEST(CsvLine, LevelsTheProductsCanHold) {
  struct Case {
    const char* name;
    std::string level;
    bool read;
  };
  // Between 8388608 and 16777216 a real holds whole numbers only, so 9999999.4 becomes 9999999,
  // while 9999999.5 is a tie that goes to the even 10000000. Just below a million the step is
  // 0.0625: -999999.9 lies nearest to -999999.875 and is held, but -999999.999 becomes -1000000.
  // The minus sign takes one place of the field, which is why the negative limit has one digit
  // fewer.
  const Case cases[] = {
      {"a usual level", "175.321", true},
      {"largest whole number held", "9999999", true},
      {"just below, held as 9999999", "9999999.4", true},
      {"rounds up to 10000000 as a real", "9999999.5", false},
      {"rounds up in the field", "9999999.9996", false},
      {"the first number too wide", "10000000", false},
      {"nine nines", "999999999", false},
      {"a hundred million", "100000000", false},
      {"eleven digits and a half", "12345678901.5", false},
      {"as an exponent, held", "9.999999e6", true},
      {"as an exponent, too wide", "1e7", false},
      {"largest usual level", "99999.9999", true},
      {"many leading zeros", "0000000000175.5", true},
      {"most negative held", "-999999.875", true},
      {"rounds to -999999.875 as a real", "-999999.9", true},
      {"rounds to -1000000 as a real", "-999999.999", false},
      {"minus a million", "-1000000", false},
      {"seven nines negative", "-9999999.999", false},
      {"smallest usual level", "-99999.9999", true},
      {"minus a million as an exponent", "-1e6", false},
  };
  // Taken from the products' own format, so the judgement of what fits follows kLevelFormat if it
  // changes.
  const tb0::DataLayout field = tb0::data_layout(kLevelFormat);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The level goes in as text, so its digits, leading zeros or exponent reach the reading as the
    // table writes them.
    const std::string line = "02GA003,2020-03-15T14:05:00-05:00," + c.level + ",,,1,12.5,,,1";
    for (const bool shortcut : {true, false}) {
      std::string scratch;
      CsvReading r;
      const LineFault fault = read_csv_line(line, scratch, r, shortcut);
      EXPECT_EQ(fault, c.read ? LineFault::none : LineFault::too_wide) << shortcut;
      // What the writer makes of the level as a real: asterisks exactly when passed over.
      float value = 0;
      // A refused line has no level to ask for, so the value starts from the table's text and is
      // replaced by the level read only when the line is accepted. For 9999999.5 the text becomes
      // 10000000 and must print as asterisks; for 175.321 the level read must print without any.
      ASSERT_TRUE(ff::to_real(c.level, value));
      if (fault == LineFault::none) value = level_of(r);
      const std::string written = fields_of(value, field);
      EXPECT_EQ(written.find('*') == std::string::npos, c.read) << written;
    }
  }
  // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
  // addresses. The limits are fixed words in the message, so a change of the level format has to
  // change them too.
  EXPECT_STREQ(describe(LineFault::too_wide),
               "the level does not fit the products (they hold -999999.999 to 9999999.999)");
}

// The first item and the offset, as both readings give them.
TEST(CsvLine, StationAndOffset) {
  struct Case {
    const char* name;
    std::string line;
    std::string station;
    int offset;
  };
  // Offsets are signed minutes, with the sign covering both parts: -03:30 is -(3 * 60 + 30) =
  // -210. Blanks around an unquoted station are dropped, but quotes keep them, so '02GA003 ' stays
  // eight characters long. An empty or blank station is not a fault: the line is read and the
  // station is empty.
  const Case cases[] = {
      {"the provider's line", "02GA003,2020-03-15T14:05:00-05:00,175.321,,,1,12.5,,,1", "02GA003",
       -300},
      {"Manitoba", "05TD001,2020-03-15T14:00:00-06:00,231.5,,,1,,,,", "05TD001", -360},
      {"Newfoundland", "02ZK001,2020-03-15T14:00:00-03:30,1,,,1,,,,", "02ZK001", -210},
      {"small letters", "02ga003,2020-03-15T14:00:00-05:00,1,,,1,,,,", "02ga003", -300},
      {"blanks around commas", "02GA003 , 2020-03-15T14:00:00-05:00 , 175.3", "02GA003", -300},
      {"quoted, with a trailing blank", "'02GA003 ',2020-03-15T14:00:00-05:00,1", "02GA003 ", -300},
      {"an offset set off by a blank", "02GA003,2020-03-15T14:00:00 -08:00,1", "02GA003", -480},
      {"an empty first item", ",2020-03-15T14:00:00-05:00,1,,,1,,,,", "", -300},
      {"a blank first item", "   ,2020-03-15T14:00:00-05:00,1,,,1,,,,", "", -300},
  };
  for (const auto& c : cases) {
    for (const bool shortcut : {true, false}) {
      std::string scratch;
      CsvReading r;
      // Stops the test on a fault, since the station and offset checked next mean something only
      // in an accepted reading.
      ASSERT_EQ(read_csv_line(c.line, scratch, r, shortcut), LineFault::none) << c.name;
      EXPECT_EQ(r.station, c.station) << c.name << (shortcut ? "" : ", general reading");
      EXPECT_EQ(offset_of(r), c.offset) << c.name << (shortcut ? "" : ", general reading");
    }
  }
}

TEST(CsvLine, SameStation) {
  struct Case {
    const char* name;
    std::string item, station;
    bool same;
  };
  // Letter case and trailing blanks are ignored, but a leading blank makes another station. The
  // last case guards the case folding: character 0x14 is '4' (0x34) without bit 0x20, so folding
  // that sets this bit on every character would take the two for equal.
  const Case cases[] = {
      {"as the list writes it", "02AB014", "02AB014", true},
      {"small letters in the file", "02ab014", "02AB014", true},
      {"small letters in the list", "02AB014", "02ab014", true},
      {"trailing blanks of the item", "02AB014  ", "02AB014", true},
      {"a list number shorter than 7, padded", "GA3", "GA3    ", true},
      {"another station", "02AB006", "02AB014", false},
      {"one character off", "02AB015", "02AB014", false},
      {"a prefix of it", "02AB01", "02AB014", false},
      {"longer", "02AB0140", "02AB014", false},
      {"a leading blank counts", " 02AB014", "02AB014", false},
      // Every length and every place of a difference, for the quick comparison.
      {"four characters", "02AB", "02AB", true},
      {"five, the middle differs", "02XB0", "02AB0", false},
      {"eight characters", "02AB0140", "02AB0140", true},
      {"eight, the fifth differs", "02AB1140", "02AB0140", false},
      {"nine characters", "02AB01400", "02AB01400", true},
      {"nine, the fifth differs", "02AB11400", "02AB01400", false},
      {"nine in small letters", "02ab01400", "02AB01400", true},
      {"not a letter's case", "02AB01\x14", "02AB014", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_station(c.item, c.station), c.same) << c.name;
}

TEST(CsvLine, CutLines) {
  struct Case {
    const char* name;
    std::string line;  // a file's last line, without line end
    bool cut;
  };
  // A line counts as cut when it is not blank and has fewer than nine commas, the number between
  // the provider's ten columns. This has to be asked separately because read_csv_line accepts a
  // line that ends after the level: a level cut short to 28 would pass as a real reading of 28.
  const Case cases[] = {
      {"the level cut short", "02AB008,2026-12-12T16:00:00-05:00,28", true},
      {"cut in the date-time", "02AB008,2026-12-12T16:0", true},
      {"cut in the station", "02AB0", true},
      {"eight commas", "02AB008,2026-12-12T16:00:00-05:00,289.27,,,1,12.5,,", true},
      {"nine commas: every column there", "02AB008,2026-12-12T16:00:00-05:00,289.27,,,1,12.5,,,",
       false},
      {"the whole line", "02AB008,2026-12-12T16:00:00-05:00,289.27,,,1,12.5,,,1", false},
      {"blank", "   ", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_cut_line(c.line), c.cut) << c.name;
}

// The provider's usual layout is read by a shortcut; every line it accepts must
// read exactly as the general reading reads it. Lines are mutated from a
// well-formed one, one or two characters at a time.
TEST(CsvLine, ShortcutAgreesWithTheGeneralReading) {
  // The seed is fixed, and the C++ standard fixes the numbers mt19937 gives for it, so a failing
  // line turns up again on the next run. Taking remainders directly avoids the standard
  // distributions, whose results differ between libraries.
  std::mt19937 rng(20201);
  const std::string base = "02GA003,2020-03-15T14:05:00-05:00,175.321,,,1,12.5,,,1";
  // Mostly characters that mean something in such a line: digits, signs, separators, quotes, the
  // slash, the asterisk and exponent letters. They give more near misses than random bytes would.
  const std::string alphabet = "0123456789-+:T,. '/*eEdD\"x";
  std::string scratch;
  for (int n = 0; n < 200000; ++n) {
    std::string line = base;
    // One to three edits, each made on the result of the one before.
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      // The size is never zero here: the base has 54 characters and three edits remove at most
      // three. An insertion goes in front of the character at this place, so nothing is added
      // after the last one.
      const std::size_t at = rng() % line.size();
      const char c = alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0:
          line[at] = c;
          break;
        case 1:
          line.insert(line.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        default:
          line.erase(at, 1);
          break;
      }
    }
    CsvReading quick, general;
    const LineFault fq = read_csv_line(line, scratch, quick);
    const LineFault fg = read_csv_line(line, scratch, general, false);
    // Faults are compared first, and for refused lines too: the shortcut must neither accept what
    // the general reading refuses nor change the reason given.
    ASSERT_EQ(fq, fg) << line;
    if (fq != LineFault::none) continue;
    ASSERT_EQ(quick.year, general.year) << line;
    ASSERT_EQ(quick.month, general.month) << line;
    ASSERT_EQ(quick.day, general.day) << line;
    ASSERT_EQ(quick.hour, general.hour) << line;
    ASSERT_EQ(quick.minute, general.minute) << line;
    ASSERT_EQ(offset_of(quick), offset_of(general)) << line;
    ASSERT_EQ(quick.station, general.station) << line;
    ASSERT_EQ(level_of(quick), level_of(general)) << line;
  }
}

// The usual line's level rules at their edges: what the shortcut takes must
// read as the general reading reads it (a level beyond a real's range is no
// level the shortcut may take).
TEST(CsvLine, ShortcutAgreesAtTheLevelsEdges) {
  const std::string date = "02GA003,2020-03-15T14:05:00-05:00,";
  // The largest real is about 3.4e38, so 38 sevens are within range and 39 are beyond it, while 39
  // threes (3.3e38) are just inside. The long fractions have more digits than a real can keep, and
  // the last entries have no digits or a second point. No fault is listed because the test asks
  // only that both readings agree.
  const std::string levels[] = {
      std::string(38, '7'),
      std::string(39, '7'),
      "-" + std::string(38, '7'),
      "-" + std::string(39, '7'),
      std::string(38, '3') + ".5",
      std::string(39, '3') + ".5",
      "0." + std::string(45, '1'),
      "-." + std::string(45, '9'),
      "",
      "-",
      ".",
      "1.2.3",
  };
  std::string scratch;
  for (const std::string& level : levels) {
    // Each level is tried with the later columns and as the end of the line. For the empty level
    // this matters: with commas after it the line is accepted, and without them it has too few
    // items.
    for (const std::string& after : {std::string(",,,1,,,,"), std::string()}) {
      const std::string line = date + level + after;
      CsvReading quick, general;
      const LineFault fq = read_csv_line(line, scratch, quick);
      const LineFault fg = read_csv_line(line, scratch, general, false);
      ASSERT_EQ(fq, fg) << line;
      if (fq == LineFault::none) {
        EXPECT_EQ(level_of(quick), level_of(general)) << line;
      }
    }
  }
}

// Every single-character change of the date-time, with every byte value.
TEST(CsvLine, ShortcutAgreesOnEveryByteOfTheDateTime) {
  const std::string base = "02GA003,2020-03-15T14:05:00-05:00,175.321,,,1,12.5,,,1";
  std::string scratch;
  // Places 8 to 32 are the 25 characters of the date-time and 33 is the comma after it, so 26
  // places with 256 values each make 6656 lines.
  for (std::size_t at = 8; at < 34; ++at) {
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b) {
      std::string line = base;
      line[at] = static_cast<char>(b);
      CsvReading quick, general;
      const LineFault fq = read_csv_line(line, scratch, quick);
      const LineFault fg = read_csv_line(line, scratch, general, false);
      // The message gives the byte as a number, since the line itself may hold a zero byte or an
      // unprintable character.
      ASSERT_EQ(fq, fg) << "byte " << b << " at " << at;
      if (fq == LineFault::none) {
        ASSERT_EQ(quick.hour, general.hour);
        ASSERT_EQ(offset_of(quick), offset_of(general));
        ASSERT_EQ(quick.station, general.station);
        ASSERT_EQ(level_of(quick), level_of(general));
      }
    }
  }
}

}  // namespace
}  // namespace quellix
