#include "Utilities/csv_line.hpp"

#include <gtest/gtest.h>

#include <random>

#include "Utilities/hourly_series.hpp"

namespace quellix {
namespace {

struct Read {
  LineFault fault;
  int y = 0, m = 0, d = 0, h = 0;
  float level = kNoData;
};

Read read_line(const std::string& line) {
  std::string scratch;
  CsvReading r;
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

TEST(CsvLine, Readings) {
  struct Case {
    const char* name;
    std::string line;
    int y, m, d, h;
    float level;
  };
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
    ASSERT_EQ(r.fault, LineFault::none) << c.name << ": " << describe(r.fault);
    EXPECT_EQ(r.y, c.y) << c.name;
    EXPECT_EQ(r.m, c.m) << c.name;
    EXPECT_EQ(r.d, c.d) << c.name;
    EXPECT_EQ(r.h, c.h) << c.name;
    EXPECT_EQ(r.level, c.level) << c.name;
  }
}

TEST(CsvLine, LinesOutsideTheLayout) {
  struct Case {
    const char* name;
    std::string line;
    LineFault fault;
  };
  const Case cases[] = {
      {"empty", "", LineFault::few_items},
      {"station only", "02GA003", LineFault::few_items},
      {"level missing at the end", "02GA003,2020-03-15T14:00:00-05:00,", LineFault::few_items},
      {"no offset", "02GA003,2020-03-15T14:00:00,175.321,,,1,12.5,,,1", LineFault::not_integer},
      {"plus offset", "02GA003,2020-03-15T14:00:00+05:00,175.3", LineFault::not_integer},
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

// The provider's usual layout is read by a shortcut; every line it accepts must
// read exactly as the general reading reads it. Lines are mutated from a
// well-formed one, one or two characters at a time.
TEST(CsvLine, ShortcutAgreesWithTheGeneralReading) {
  std::mt19937 rng(20201);
  const std::string base = "02GA003,2020-03-15T14:05:00-05:00,175.321,,,1,12.5,,,1";
  const std::string alphabet = "0123456789-+:T,. '/*eEdD\"x";
  std::string scratch;
  for (int n = 0; n < 200000; ++n) {
    std::string line = base;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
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
    ASSERT_EQ(fq, fg) << line;
    if (fq != LineFault::none) continue;
    ASSERT_EQ(quick.year, general.year) << line;
    ASSERT_EQ(quick.month, general.month) << line;
    ASSERT_EQ(quick.day, general.day) << line;
    ASSERT_EQ(quick.hour, general.hour) << line;
    ASSERT_EQ(level_of(quick), level_of(general)) << line;
  }
}

// Every single-character change of the date-time, with every byte value.
TEST(CsvLine, ShortcutAgreesOnEveryByteOfTheDateTime) {
  const std::string base = "02GA003,2020-03-15T14:05:00-05:00,175.321,,,1,12.5,,,1";
  std::string scratch;
  for (std::size_t at = 8; at < 34; ++at) {
    for (int b = 0; b < 256; ++b) {
      std::string line = base;
      line[at] = static_cast<char>(b);
      CsvReading quick, general;
      const LineFault fq = read_csv_line(line, scratch, quick);
      const LineFault fg = read_csv_line(line, scratch, general, false);
      ASSERT_EQ(fq, fg) << "byte " << b << " at " << at;
      if (fq == LineFault::none) {
        ASSERT_EQ(quick.hour, general.hour);
        ASSERT_EQ(level_of(quick), level_of(general));
      }
    }
  }
}

}  // namespace
}  // namespace quellix
