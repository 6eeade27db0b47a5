/*
 * Tests list-directed reading in layers: cutting a line into items, converting single items, and
 * filling a run of targets over several lines. The table tests turn each result into a short text,
 * so one string holds status, position and values. The last test sends the same inputs through a
 * generated gfortran program and through ListRead, brings both results into the same outcome form
 * and compares them. Targets start with marker values that the Fortran source repeats, which is
 * how a target left unchanged is recognised on both sides.
 */
#include "common/free_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/portable.hpp"

namespace quellix::ff {
namespace {

// ---- Helpers ----------------------------------------------------------------

// The items of one line, as next_item sees them: [text] for a value, '[text] for
// a quoted one ('[text]... when its line ends first), r*[text] for a repeat, _ for a
// null, / for a slash; ! marks a malformed item and a trailing comma a comma separator.
std::string scan(std::string_view line) {
  // Builds the notation by calling next_item until it reports the end. For "1,,3" it sees a value
  // with a comma, a null with a comma and a value, and returns "[1], _, [3]".
  std::string out;
  std::size_t pos = 0;
  // The bound stops the test from hanging if next_item ever fails to move pos forward; a correct
  // scan of these short lines ends well before it.
  for (int guard = 0; guard < 100; ++guard) {
    const Item item = next_item(line, pos);
    if (item.kind == Kind::end) break;
    EXPECT_LE(pos, line.size());
    if (!out.empty()) out += ' ';
    if (item.malformed) out += '!';
    // A count of one is left out, so "1*5" and "5" look alike in this notation.
    if (item.repeat != 1) out += std::to_string(item.repeat) + '*';
    if (item.kind == Kind::null) out += '_';
    if (item.kind == Kind::slash) out += '/';
    if (item.kind == Kind::value) {
      if (item.quoted) out += item.quote;
      // The text is shown raw, with doubled quotes still doubled; undoing them is left to to_text.
      out += '[' + std::string(item.text) + ']';
      if (!item.closed) out += "...";
    }
    if (item.comma) out += ',';
    // Nothing after a slash belongs to the read, so the scan stops here although characters may
    // remain.
    if (item.kind == Kind::slash) break;
  }
  return out;
}

// Gives the shortest text that reads back as the same float, so equal texts mean equal values and
// minus zero stays distinct as "-0".
std::string show(float v) {
  // NaN gets one spelling, because its sign and payload may differ between the two readers without
  // mattering here.
  if (std::isnan(v)) return "nan";
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// A target still holding this value counts as unchanged, so no input may really contain it. The
// Fortran program starts its integers with the same number.
constexpr std::int32_t kIntUnset = -7777777;
// The real marker is exact in binary, so C++ and Fortran hold the same bits and can be compared
// bit for bit.
constexpr float kRealUnset = -777.0f;

// Splits test input without the clean-up that split_lines does: carriage returns stay, and a final
// newline opens one more empty line, so "\n" gives two lines here and one there. The views point
// into the given text, which must outlive them.
std::vector<std::string_view> split_at_newlines(std::string_view text) {
  std::vector<std::string_view> lines;
  // Empty input means no lines at all, as opposed to one empty line; the "no lines at all" case
  // depends on it.
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// The outcome of one read of the targets named by `pattern` (i: integer, r: real,
// c: text of 7, C: text of 10, w: text at its own length).
struct Outcome {
  std::string status;               // ok, eof or bad
  std::size_t next = 0;             // lines.next after the read
  // Set for our own reads and left at -1 for the gfortran side. The comparison uses it to pass
  // over the target on which a bad value was met.
  int failed_at = -1;               // the target whose take failed
  std::vector<std::string> values;  // ~ for a target left unchanged
};

// Runs one read with a target per pattern letter. Reading "1,,3" as iii gives status ok, next 1
// and the values 1, ~ and 3.
Outcome read_pattern(std::string_view pattern, std::string_view text) {
  Lines lines;
  lines.lines = split_at_newlines(text);
  Outcome out;
  out.status = "ok";
  {
    // The read lives in a block of its own, so lines.next is looked at after its destructor has
    // run.
    ListRead read(lines);
    // The loop goes on after a failure on purpose: the later targets are still offered, which
    // shows that a read that has ended leaves them alone.
    for (std::size_t k = 0; k < pattern.size(); ++k) {
      Status s = Status::ok;
      std::string value = "~";
      if (pattern[k] == 'i') {
        // Each target starts from its marker, and a change is judged by the contents rather than
        // by the status. A store made by a failing take is therefore seen too.
        std::int32_t v = kIntUnset;
        s = read.take(v);
        if (v != kIntUnset) value = std::to_string(v);
      } else if (pattern[k] == 'r') {
        float v = kRealUnset;
        s = read.take(v);
        // Comparing bits treats NaN and signed zeros like any other stored value and matches the
        // test parse_fortran makes.
        if (std::bit_cast<std::uint32_t>(v) != std::bit_cast<std::uint32_t>(kRealUnset)) {
          value = show(v);
        }
      } else {
        // Any letter other than the two text widths means the full length, which is what w uses.
        const std::size_t width = pattern[k] == 'c'   ? 7
                                  : pattern[k] == 'C' ? 10
                                                      : std::string::npos;
        std::string v = "#unset#";
        s = read.take_text(v, width);
        if (v != "#unset#") value = '[' + v + ']';
      }
      out.values.push_back(value);
      // The first failure decides the outcome. A status of unchanged, from a null or a slash, is
      // no failure and leaves the read ok.
      if (out.failed_at < 0 && (s == Status::end_of_file || s == Status::bad_value)) {
        out.failed_at = static_cast<int>(k);
        out.status = s == Status::end_of_file ? "eof" : "bad";
      }
    }
  }
  out.next = lines.next;
  return out;
}

// Puts an outcome on one line, such as "ok 1 1 ~ 3", so a table entry can hold it and a failure
// message can show it.
std::string summary(const Outcome& o) {
  std::string s = o.status + ' ' + std::to_string(o.next);
  for (const auto& v : o.values) s += ' ' + v;
  return s;
}

// ---- One line at a time -----------------------------------------------------

TEST(FreeFormatItem, ScansItemsAndSeparators) {
  // These cases fix where one item stops and the next starts within a single line, before any
  // conversion. The expected texts use the notation of scan.
  struct Case {
    const char* name;
    std::string_view line;
    const char* items;
  };
  // A comma takes the blanks around it along, so "1 , 2" has one separator while "1 , , 3" has two
  // with a null between. Digits before the first star form a repeat count, valid from 1 to
  // 200000000; with no value behind the star it stands for that many nulls. A malformed item is
  // still scanned over, so the item behind it can be shown.
  const Case cases[] = {
      {"blanks around a comma belong to it", " 1 , 2 ", "[1], [2]"},
      {"a run of blanks is one separator", "1    2", "[1] [2]"},
      {"tabs and lone CRs are blanks", "1\t2\r3", "[1] [2] [3]"},
      {"a comma at the start gives a null", ",2", "_, [2]"},
      {"two commas give a null between", "1,,3", "[1], _, [3]"},
      {"blank-separated commas still give a null", "1 , , 3", "[1], _, [3]"},
      {"a semicolon counts as a comma", "1;;3", "[1], _, [3]"},
      {"a trailing comma gives no extra null", "1,2,", "[1], [2],"},
      {"a slash ends the items", "1/2 3", "[1] /"},
      {"a slash ends an undelimited text", "abc/def", "[abc] /"},
      {"a slash inside quotes is text", "'a/b' c", "'[a/b] [c]"},
      {"apostrophes delimit a text with blanks", "'ab cd' x", "'[ab cd] [x]"},
      {"double quotes delimit a text too", "\"ab,cd\",x", "\"[ab,cd], [x]"},
      {"doubled quotes stay in the raw text", "'it''s' x", "'[it''s] [x]"},
      {"empty quotes are an empty value", "'' x", "'[] [x]"},
      {"a quote inside an undelimited text is text", "ab'c x\"y", "[ab'c] [x\"y]"},
      {"an open quote runs to the line end", "x 'ab, c", "[x] '[ab, c]..."},
      {"a quote at the line end closes the text", "'ab'", "'[ab]"},
      {"a doubled quote at the line end leaves it open", "'ab''", "'[ab'']..."},
      {"a closing quote must be followed by a separator", "'ab'c d", "!'[ab] [d]"},
      {"repeat count and value", "3*5 x", "3*[5] [x]"},
      {"repeat count alone gives nulls", "3* x", "3*_ [x]"},
      {"repeated nulls before a comma", "2*,5", "2*_, [5]"},
      {"repeated nulls before a slash", "2*/", "2*_ /"},
      {"repeat of a quoted text", "2*'a b'", "2*'[a b]"},
      {"repeat count with leading zeros", "07*x", "7*[x]"},
      {"a zero repeat count is malformed", "0*5", "!0*[5]"},
      {"repeat count above 2e8 is malformed", "200000001*5", "!200000001*[5]"},
      {"repeat count of 2e8 is accepted", "200000000*", "200000000*_"},
      {"a star without digits is text", "*5 a*b", "[*5] [a*b]"},
      {"a sign stops a repeat count", "+2*5", "[+2*5]"},
      {"only the first star is a repeat", "2*3*4", "2*[3*4]"},
      {"bytes from 0x80 up are plain", "\xe9t\xe9 \x80", "[\xe9t\xe9] [\x80]"},
      {"an empty line has no items", "", ""},
      {"a blank line has no items", " \t ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.line), c.items) << c.name;
}

// Asking again at the end must keep answering end without moving pos, which lets a caller retry
// without a check of its own.
TEST(FreeFormatItem, NextItemStopsAtTheLineEnd) {
  std::size_t pos = 0;
  const std::string_view line = "a";
  EXPECT_EQ(next_item(line, pos).kind, Kind::value);
  EXPECT_EQ(pos, 1u);
  EXPECT_EQ(next_item(line, pos).kind, Kind::end);
  EXPECT_EQ(next_item(line, pos).kind, Kind::end);
  EXPECT_EQ(pos, 1u);
  // A position past the end must be caught before the line is indexed or cut there.
  pos = 7;  // beyond the line: nothing is read
  EXPECT_EQ(next_item(line, pos).kind, Kind::end);
}

// The whole text has to be an integer in the 32-bit range. A point, an exponent or trailing
// letters refuse it, even where the value would be whole as in "5.".
TEST(FreeFormatItem, ConvertsIntegers) {
  struct Case {
    const char* name;
    std::string_view text;
    bool ok;
    std::int32_t want;
  };
  // The smallest value is written as -2147483647 - 1 because 2147483648 does not fit an int before
  // its sign is applied. The long run of leading zeros shows that overflow must be judged by value
  // and not by the number of digits.
  const Case cases[] = {
      {"plain", "42", true, 42},
      {"plus sign", "+5", true, 5},
      {"minus sign", "-7", true, -7},
      {"leading zeros", "0005", true, 5},
      {"minus zero", "-0", true, 0},
      {"largest", "2147483647", true, 2147483647},
      {"smallest", "-2147483648", true, -2147483647 - 1},
      {"many leading zeros", "-00000000000000000000002147483648", true, -2147483647 - 1},
      {"one past the largest", "2147483648", false, 0},
      {"one past the smallest", "-2147483649", false, 0},
      {"huge", "99999999999999999999999", false, 0},
      {"a decimal point", "5.", false, 0},
      {"an exponent", "1e3", false, 0},
      {"a sign alone", "-", false, 0},
      {"empty", "", false, 0},
      {"trailing letters", "12abc", false, 0},
      {"inner sign", "1-2", false, 0},
      {"two signs", "+-1", false, 0},
  };
  for (const auto& c : cases) {
    std::int32_t v = 99;
    EXPECT_EQ(to_int(c.text, v), c.ok) << c.name;
    // A refused text must leave the target as it was, here at 99; ListRead users count on the same
    // behaviour for bad values.
    EXPECT_EQ(v, c.ok ? c.want : 99) << c.name;
  }
}

// Results are compared as shortest float text, which makes rounding to the exact neighbour
// visible.
TEST(FreeFormatItem, ConvertsReals) {
  struct Case {
    const char* name;
    std::string_view text;
    const char* want;  // shortest float text, or "bad"
  };
  // Exponents may be marked by e, d or q or by a bare sign, so 1.5+3 is 1500 and 2-1 is 0.2. The
  // long mantissas sit at 1 + 2^-24, halfway between 1 and the next float: the exact tie goes to
  // 1, and a single nonzero digit far behind it must tip the result to 1.0000001. Range errors are
  // no failures: overflow gives infinity and underflow a signed zero.
  const Case cases[] = {
      {"integer form", "1", "1"},
      {"trailing point", "1.", "1"},
      {"leading point", ".5", "0.5"},
      {"negative", "-0.5", "-0.5"},
      {"plus sign", "+.5", "0.5"},
      {"exponent e", "1e3", "1000"},
      {"exponent E with sign", "1E+3", "1000"},
      {"exponent d", "1d3", "1000"},
      {"exponent D negative", "1.5D-3", "0.0015"},
      {"exponent q", "1q3", "1000"},
      {"exponent with a sign alone", "1.5+3", "1500"},
      {"negative exponent with a sign alone", "2-1", "0.2"},
      {"point then exponent", "5.E1", "50"},
      {"exponent with leading zeros", "1e0003", "1000"},
      {"minus zero keeps its sign", "-0.0", "-0"},
      {"zero with exponent", "0e99999", "0"},
      {"rounded to nearest even", "16777217", "16777216"},
      {"just above a halfway point rounds up", "1.00000005960464477539062500001", "1.0000001"},
      {"long mantissa keeps its sticky digits",
       "1.000000059604644775390625000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000001",
       "1.0000001"},
      {"exact halfway rounds to even", "1.000000059604644775390625", "1"},
      {"smallest subnormal", "1.4e-45", "1e-45"},
      {"below half the smallest subnormal is zero", "7.006492e-46", "0"},
      {"underflow keeps the sign", "-1e-50", "-0"},
      {"largest float", "3.4028235e38", "3.4028235e+38"},
      {"overflow is infinity", "3.4028236e38", "inf"},
      {"huge exponent is infinity", "-1e99999999999", "-inf"},
      {"many integer digits", "000000000000000000000000000001.5", "1.5"},
      {"inf", "inf", "inf"},
      {"infinity in capitals", "-INFINITY", "-inf"},
      {"nan", "NaN", "nan"},
      {"nan with payload", "nan(abc_1)", "nan"},
      {"nan with empty payload", "nan()", "nan"},
      {"nan payload must close", "nan(ab", "bad"},
      {"text after nan payload", "nan(a)b", "bad"},
      {"nan with a tail", "nanx", "bad"},
      {"infinity cut short", "infinit", "bad"},
      {"point alone", ".", "bad"},
      {"point and exponent only", ".e3", "bad"},
      {"exponent letter without digits", "1.5e", "bad"},
      {"exponent sign without digits", "1e+", "bad"},
      {"sign after the exponent", "1e3+", "bad"},
      {"two exponents", "1E3E3", "bad"},
      {"fractional exponent", "1e3.5", "bad"},
      {"two points", "1.2.3", "bad"},
      {"exponent without mantissa", "e3", "bad"},
      {"sign alone", "-", "bad"},
      {"hexadecimal", "0x10", "bad"},
      {"letters", "abc", "bad"},
      {"empty", "", "bad"},
  };
  for (const auto& c : cases) {
    float v = kRealUnset;
    const bool ok = to_real(c.text, v);
    EXPECT_EQ(ok ? show(v) : std::string("bad"), c.want) << c.name;
    if (!ok) {
      // Beyond the false return, a refused text must not have stored part of a value.
      EXPECT_EQ(v, kRealUnset) << c.name;
    }
  }
}

// Runs next_item first, because to_text needs the item's quote as well as its raw text to know
// which doubled character to undo.
TEST(FreeFormatItem, ConvertsTexts) {
  struct Case {
    const char* name;
    std::string_view line;
    std::size_t width;
    const char* want;
  };
  // Doubled quotes are undone before the cut. Cutting first to two characters would leave one
  // doubled apostrophe, which would shrink to a single one, whereas the expected result has two.
  // Padding comes last, so empty quotes still give a full width of blanks.
  const Case cases[] = {
      {"padded to width", "abc", 7, "abc    "},
      {"cut to width", "abcdefghij", 7, "abcdefg"},
      {"kept whole", "abcdefghij", std::string::npos, "abcdefghij"},
      {"doubled apostrophes undone", "'it''s'", std::string::npos, "it's"},
      {"doubled double quotes undone", "\"a\"\"b\"", 5, "a\"b  "},
      {"other quote not doubled", "\"it''s\"", std::string::npos, "it''s"},
      {"cut after undoing", "'''''''''", 2, "''"},
      {"empty quotes padded", "''", 3, "   "},
      {"CR inside quotes dropped", "'a\rb'", std::string::npos, "ab"},
  };
  for (const auto& c : cases) {
    std::size_t pos = 0;
    const Item item = next_item(c.line, pos);
    // Starting from old text shows that the target is replaced, not appended to.
    std::string got = "old contents";
    to_text(item, got, c.width);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// ---- Reads over lines ---------------------------------------------------------

TEST(FreeFormatListRead, ReadsTargetsOverLines) {
  // Shows how a read carries on over line ends and what it leaves behind for the next one.
  struct Case {
    const char* name;
    const char* pattern;
    std::string_view lines;  // '\n' separates the lines
    const char* want;        // status, lines.next, then the targets (~: unchanged)
  };
  // A value that ends its line without a comma still has a separator owed, and a comma on a later
  // line pays it: "1\n,2" gives 1 and 2. After "1," nothing is owed, so in "1,\n,2" the second
  // comma stands for a null. A semicolon does not pay the debt, so "1\n;2" gives a null. Copies of
  // a repeated item first taken as a number may go to integers and reals but not to a text.
  const Case cases[] = {
      {"plain items", "irC", "5 1.5 abc", "ok 1 5 1.5 [abc       ]"},
      {"commas without blanks", "rrc", "-79.25,43.5,02HB001", "ok 1 -79.25 43.5 [02HB001]"},
      {"rest of the line ignored", "ii", "1 2 3 4", "ok 1 1 2"},
      {"read goes on with the next line", "iii", "1 2\n3 4", "ok 2 1 2 3"},
      {"blank lines passed over", "ii", "\n 1\n\n \t\n2\n3", "ok 5 1 2"},
      {"null leaves its target", "iii", "1,,3", "ok 1 1 ~ 3"},
      {"leading comma is a null", "ii", ",2", "ok 1 ~ 2"},
      {"comma after a line end only separates", "ii", "1\n,2", "ok 2 1 2"},
      {"comma after a comma line end is a null", "iii", "1,\n,2", "ok 2 1 ~ 2"},
      {"trailing comma then next line", "ii", "1,\n2", "ok 2 1 2"},
      {"blank lines keep the owed comma", "ii", "1\n\n,2", "ok 3 1 2"},
      {"semicolon after a line end is a null", "ii", "1\n;2", "ok 2 1 ~"},
      {"slash leaves the rest unchanged", "iii", "1/2 3", "ok 1 1 ~ ~"},
      {"slash on a later line", "iii", "1\n/\n3", "ok 2 1 ~ ~"},
      {"repeat fills several targets", "rrr", "2*1.5 3", "ok 1 1.5 1.5 3"},
      {"repeated nulls", "iii", "2* 3", "ok 1 ~ ~ 3"},
      {"repeated nulls go to any type", "irc", "2* x", "ok 1 ~ ~ [x      ]"},
      {"repeat copies refuse another type", "irc", "5 2*5", "bad 1 5 5 ~"},
      {"repeat copies beyond the read are dropped", "i", "3*7\n9", "ok 1 7"},
      {"zero repeat count", "ii", "0*5 1", "bad 1 ~ ~"},
      {"quoted text with blanks and commas", "cr", "'a b,c' 2", "ok 1 [a b,c  ] 2"},
      {"quoted text goes on over the line end", "Ci", "'ab  \n  cd' 3", "ok 2 [ab    cd  ] 3"},
      {"empty lines add nothing to a quoted text", "C", "'ab\n\ncd'", "ok 3 [abcd      ]"},
      {"open quote ends with the lines", "Cr", "'abc 1 2", "eof 1 [abc 1 2   ] ~"},
      {"text after a closing quote", "Ci", "'ab'x 1", "bad 1 ~ ~"},
      {"quoted item for an integer", "ii", "'1' 2", "bad 1 ~ ~"},
      {"text for a real", "rr", "1 abc", "bad 1 1 ~"},
      {"bad value stops the read", "iii", "1 x 3", "bad 1 1 ~ ~"},
      {"lines run out", "iii", "1 2", "eof 1 1 2 ~"},
      {"no lines at all", "i", "", "eof 0 ~"},
      {"blank lines only", "i", "\n ", "eof 2 ~"},
      {"comma-only lines after a line end only separate", "ii", "1\n , \n,2", "ok 3 1 2"},
      {"comma after blank lines opening the read only separates", "ii", "\n\n,2", "eof 3 2 ~"},
      {"integer item for a text", "Ci", "12345 6", "ok 1 [12345     ] 6"},
      {"whole text kept", "w", "..\\..\\ab\\20200310\\ON_ rest",
       "ok 1 [..\\..\\ab\\20200310\\ON_]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(summary(read_pattern(c.pattern, c.lines)), c.want) << c.name;
  }
}

// Follows one Lines through several reads, each of which drops the unread rest of its last line.
TEST(FreeFormatListRead, EachReadStartsOnANewLine) {
  // Seven lines, with a blank one, a slash and a quoted text that runs over a line end. Lines
  // holds views, so the bytes are kept in a named string that outlives it.
  const std::string bytes = "1 2 3\n4 5\n\n6/ 7\n8 '9\nx'\n10\n";
  Lines lines = split_lines(bytes);
  // A fresh ListRead is made per call, so its end falls between the calls; the status of the
  // second take tells how the read went.
  const auto read_two = [&lines](std::int32_t& a, std::int32_t& b) {
    ListRead read(lines);
    read.take(a);
    return read.take(b);
  };
  std::int32_t a = 0, b = 0;
  EXPECT_EQ(read_two(a, b), Status::ok);
  EXPECT_EQ(a * 10 + b, 12);
  EXPECT_EQ(lines.next, 1u);
  EXPECT_EQ(read_two(a, b), Status::ok);
  EXPECT_EQ(a * 10 + b, 45);
  // The read starts at the blank third line and takes 6 from the fourth, so next moves from 2 to 4
  // in one go.
  EXPECT_EQ(read_two(a, b), Status::unchanged);  // blank line passed over, then the slash
  EXPECT_EQ(a, 6);
  EXPECT_EQ(lines.next, 4u);
  {
    // The quoted text opens on the fifth line and closes on the sixth. The pieces are joined with
    // nothing between them, giving 9x, and line_number counts from one and names the last line
    // used.
    ListRead read(lines);
    std::int32_t i = 0;
    std::string t;
    EXPECT_EQ(read.take(i), Status::ok);
    EXPECT_EQ(read.take_text(t, std::string::npos), Status::ok);
    EXPECT_EQ(t, "9x");
    EXPECT_EQ(read.line_number(), 6u);
  }
  EXPECT_EQ(lines.next, 6u);
  {
    ListRead read(lines);  // a read that takes nothing still uses its line
  }
  EXPECT_EQ(lines.next, 7u);
  EXPECT_TRUE(lines.at_end());
  {
    // With no lines left each take reports the end again, and next stays at the number of lines
    // instead of running past it.
    ListRead read(lines);
    EXPECT_EQ(read.take(a), Status::end_of_file);
    EXPECT_EQ(read.take(a), Status::end_of_file);
  }
  EXPECT_EQ(lines.next, 7u);
}

// A read that has ended keeps its status for further takes, whatever their type, so a caller can
// take several targets and check once at the end.
TEST(FreeFormatListRead, StatusStaysAfterTheReadEnds) {
  std::int32_t i = 0;
  float r = 0;
  std::string t = "keep";
  {
    // The 1 behind the bad item would convert well, yet the later takes still report the bad value
    // and leave t alone.
    ListRead read(std::string_view("x 1 2"));
    EXPECT_EQ(read.take(i), Status::bad_value);
    EXPECT_EQ(read.take_text(t, 4), Status::bad_value);
    EXPECT_EQ(read.take(r), Status::bad_value);
  }
  {
    // A slash is a normal end: later takes report unchanged, not an error, and the 2 behind it is
    // not read.
    ListRead read(std::string_view("1 / 2"));
    EXPECT_EQ(read.take(i), Status::ok);
    EXPECT_EQ(read.take(r), Status::unchanged);
    EXPECT_EQ(read.take_text(t, 4), Status::unchanged);
  }
  EXPECT_EQ(t, "keep");
  {
    ListRead read(std::string_view("7"));  // one line alone: no going on to another
    EXPECT_EQ(read.take(i), Status::ok);
    EXPECT_EQ(read.take(i), Status::end_of_file);
    EXPECT_EQ(read.take(i), Status::end_of_file);
  }
  // The failed takes must not have touched the value stored by the first one.
  EXPECT_EQ(i, 7);
}

// Covers splitting whole file contents, where a final line end closes the last line and does not
// open another.
TEST(FreeFormatListRead, SplitsLines) {
  struct Case {
    const char* name;
    std::string_view bytes;
    std::vector<std::string_view> want;
  };
  // A carriage return is removed only directly before a line feed, since a lone one counts as a
  // blank inside items. The byte-order mark is dropped at the very start alone; further on it is
  // data.
  const Case cases[] = {
      {"empty input has no lines", "", {}},
      {"one line end is one empty line", "\n", {""}},
      {"last line without LF counts", "a\nb", {"a", "b"}},
      {"CR before LF dropped", "a\r\nb\r\n", {"a", "b"}},
      {"lone CR kept", "a\rb\n\r", {"a\rb", "\r"}},
      {"UTF-8 byte-order mark dropped", "\xEF\xBB\xBFx\n", {"x"}},
      {"mark only at the start", "x\n\xEF\xBB\xBFy", {"x", "\xEF\xBB\xBFy"}},
      {"bytes from 0x80 up kept", "\xe9\xe8\n", {"\xe9\xe8"}},
      {"blank lines kept", "a\n\n\nb\n", {"a", "", "", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.bytes).lines, c.want) << c.name;
}

// ---- Against gfortran -----------------------------------------------------------

// Lines read both here and by a gfortran program; '\n' separates lines of one input.
const std::string_view kTricky[] = {
    " 1 , 2 ",
    ",2",
    "1,,3",
    "1,\n2",
    "1,\n,2",
    "1 ,  \n  2",
    "1\n,2",
    "1\n;2",
    ",\n2",
    ",\n,2",
    "1,\n,\n2",
    "1\n,\n2",
    "1\n,\n,2",
    "\n,2",
    "1/2",
    "/",
    "1\n\n\n 2",
    "1 2 3\n4",
    "\t1\t2",
    "05 +5",
    "5.\n1",
    "1e3 1",
    "2147483647 -2147483648",
    "2147483648 1",
    "-2147483649 1",
    "1;2",
    "1 ;2",
    "1;;2",
    ",;2",
    "'1' 2",
    "2*7",
    "2*",
    "2* 5",
    "0*5 1",
    "*5 1",
    "3*5",
    "1",
    "",
    "1 x",
    "1 2x",
    "1\r\n2",
    "1\r2",
    "1 \r 2",
    "-0 +0",
    "- 1",
    "+ 1 2",
    "1-2 3",
    "1,2/",
    "1/\n2 3",
    "1 2 ,\n3",
    "1*5 2",
    "2*5,",
    "1,2,,3",
    "1 2/3",
    "1 /2",
    "1 1. .5",
    "-0.5 1e3 1E+3",
    "1d3 1.5+3 1.5-3",
    "inf -inf nan",
    "Infinity +INF NaN",
    "NAN(abc) 1 2",
    "nan() 1 2",
    "1q3 1 2",
    ". 1 2",
    ".e3 1 2",
    "1.e 1 2",
    "1e+ 1 2",
    "+.5 -.5e-1 5.e2",
    "abc 1 2",
    "1+3 2-1 3",
    "1d+3 1D-3 1Q+3",
    "1e3.5 1 2",
    "1..2 1 2",
    "1e40 1 2",
    "-1e40 1 2",
    "1e-50 1 2",
    "0.1 3.4028235e38 3.4028236e38",
    "1e99999 1 2",
    "2*1.5 3",
    "2*1.5,3",
    "+inf -nan infi",
    "infinit 1 2",
    "infinityx 1 2",
    "in 1 2",
    "1.5e+03 1.5e003 1e0003",
    "000001.5 1 2",
    "0x10 1 2",
    "1_4 1 2",
    "7.006492e-46 1.4e-45 1.17549435e-38",
    "16777217 1 2",
    "1.00000005960464477539062500001 1",
    "nan(1) nan(a_b) nan(a b)",
    "nan(a,b) 1 2",
    "nan(-1) 1 2",
    "nan(.) 1 2",
    "nan(() 1 2",
    "nan(( 1 2",
    "nan(a)b) 1",
    "nanx 1 2",
    "nan) 1 2",
    "nan(a/b) 1 2",
    "-inf/",
    "inf,nan,1",
    "infinity() 1 2",
    "1.5x 1 2",
    "1.5/",
    "1e3+ 1 2",
    "1E3E3 1 2",
    "3*",
    "2*,5",
    "2* ,5",
    "2* , ,5",
    "2*,,5",
    "2*\n,5",
    "1 2*\n,5",
    "1*\n , 5 6",
    "e3 1 2",
    "d3 1 2",
    "'ab cd' 1 2",
    "\"ab\"\"cd\" 1 2",
    "'it''s' 1 2",
    "abc,1,2",
    "abc/1 2",
    "abcdefghij 1 2",
    "ab'c 1 2",
    "'abc'1 2",
    "'abc'x 1 2",
    "'' 1 2",
    "\"\" 1 2",
    "'abc 1 2",
    "'abc\ndef' 1 2",
    "2*ab 1",
    "2*1 3",
    "1*ab 1 2",
    "2*\"x y\" 1",
    "*ab 1 2",
    "a*b 1 2",
    "12* 1 2",
    "1*,1 2",
    "ab;c 1 2",
    "ab\tc 1 2",
    "\xe9t\xe9 1 2",
    "  x  ,  ,  2",
    "abc\"d 1 2",
    "'a/b,c' 1 2",
    "'ab''' 1 2",
    "'ab'' 1 2",
    "'ab' 'cd' 1",
    "'''' 1 2",
    "x 2*3.5",
    "x 2*3",
    "5 hello",
    "5 2*x",
    "2*5",
    "2*x",
    "5,,",
    "5 12345678901234",
    "5 'a b c d e f g h'",
    "5\n\nx",
    "5 \"abc",
    "5 'abc\ndef'",
    "5 'ab  \n  cd'",
    "5 'ab\n\ncd'",
    "5 ''x",
    "5 x'y",
    "5 ;x",
    "2*5 x",
    "5 3*",
    "5 0*x",
    "5 -2*x",
    "5 +2*x",
    "5 2*'a b'",
    "5 2*/",
    "5 x/",
    "5 07*x",
    "5 1*2*3",
    "5\ta\tb",
    "5 'a;b'",
    "5 'a\tb'",
    "5 'a\rb'",
    "1 2*x",
    "1 1*5 x",
    "1 1*x y",
    "200000000*5",
    "200000001*5",
    "2147483647*5",
    "99999999999*5",
    "1*/",
    "'a'/",
    "1 'a'/",
    "1 'a',",
    "1 'a'\nx",
    "1 'ab'\n'c'",
    "1 'ab''\nc'",
    "1 'ab\n'cd'",
    "1 'ab'\n'",
    "1 'ab\n', 2",
    "1 2*5x",
    "1 3*''",
    "1 2*'a'b",
    "2*-3",
    "2*+3",
    "2**3",
    "1 2**3",
    "1 2*/x",
    "1.5e 3",
    "+1.5E-3 -1.5D+3 1.Q3",
    "1e-45 1e-46 -1e-50",
    "-0 -0.0 +0",
    ".5E1 .5+1 .5-1",
    "5.+1 5.-1 5.E1",
    "x 'ab\n1\n2",
    "'ab\ncd\nef'gh 1 2",
    "1 'a\nb''c'",
    "1 'a\nb'x",
    "02HB001 -79.25 43.5",
    "-79.25, 43.5, 02HB001, extra words",
    "..\\..\\ab\\20200310\\ON_",
    ":outputFile level\\20200101_lvl.tb0",
    "02HB001 2020 03 15 14 05 00 05 00,175.321,,,1",
    "1.00000000000000000000000000000000000000000000000000000000000000000000000000000000001 1 2",
    "0.000000000000000000000000000000000000000000000000000000000000000000000000000000001 1 2",
};

// The two members describe one target list, and parse_fortran hands out i1, i2 and r1 to r3 in
// order of appearance, so the Fortran names have to be numbered in that order.
struct Pattern {
  const char* name;   // targets as read_pattern names them
  const char* reads;  // the same targets in Fortran
};
// The index in this table is the pattern number written to the case file and tested in the Fortran
// select. The output line has room for two integers, three reals and one text of each width, so a
// new pattern has to stay within that.
const Pattern kPatterns[] = {
    {"ii", "i1, i2"},  {"rrr", "r1, r2, r3"}, {"crr", "c7, r1, r2"},
    {"iC", "i1, c10"}, {"irc", "i1, r1, c7"},
};

// Builds the reference program, which repeats the following for each case on its standard input:
// write the lines to a scratch file, do one list-directed read of the chosen targets, then print
// the result. Marker values are set before each read and must equal those on the C++ side.
std::string fortran_program() {
  std::string select_read, select_write;
  for (std::size_t p = 0; p < std::size(kPatterns); ++p) {
    // Each pattern becomes one case of the select, numbered like kPatterns, so the table is the
    // one place where target lists are kept.
    select_read +=
        "    case (" + std::to_string(p) + "); read(u,*,iostat=ios) " + kPatterns[p].reads + "\n";
  }
  // Lines come in as hex, two digits per byte, up to 4096 bytes. After a good read the lines still
  // unread are counted, and n - rest gives the position: for "1 2 3\n4" read as two integers, 2 -
  // 1 = 1. Reals are printed as the integers with the same bits, which keeps NaN, signed zeros and
  // the last digit exact.
  return R"(program diff
  implicit none
  character(len=8192) :: hexl
  character(len=4096) :: raw
  integer :: pat, n, k, sz, ios, u, j, nraw, rest, hi, lo
  integer :: i1, i2
  real :: r1, r2, r3
  character(len=7) :: c7
  character(len=10) :: c10
  do
    read(5,*,iostat=ios) pat, n
    if (ios /= 0) exit
    open(newunit=u, file='case.txt', status='replace', action='readwrite', form='formatted')
    do k = 1, n
      read(5,'(A)',advance='no',size=sz,iostat=ios) hexl
      nraw = sz/2
      do j = 1, nraw
        hi = index('0123456789abcdef', hexl(2*j-1:2*j-1)) - 1
        lo = index('0123456789abcdef', hexl(2*j:2*j)) - 1
        raw(j:j) = achar(hi*16+lo)
      end do
      write(u,'(A)') raw(1:nraw)
    end do
    rewind(u)
    i1 = -7777777; i2 = -7777777
    r1 = -777.0; r2 = -777.0; r3 = -777.0
    c7 = '#unset#'; c10 = '#unset####'
    select case (pat)
)" + select_read +
         R"(    end select
    rest = 0
    if (ios == 0) then
      do
        read(u,'(A)',iostat=k) raw
        if (k /= 0) exit
        rest = rest + 1
      end do
    end if
    close(u, status='delete')
    k = 0
    if (ios < 0) k = -1
    if (ios > 0) k = 1
    write(*,'(I0,1X,I0,2(1X,I0),3(1X,I0),1X,A,A,A,1X,A,A,A)') k, n - rest, i1, i2, &
      transfer(r1,0), transfer(r2,0), transfer(r3,0), '[', c7, ']', '[', c10, ']'
  end do
end program
)";
}

bool run(const std::string& command) { return testing::run_command(command) == 0; }

// Turns one output line of the Fortran program into the outcome of pattern p.
Outcome parse_fortran(std::string_view pattern, const std::string& out) {
  std::istringstream in(out);
  Outcome o;
  int cls = 0;
  // Sized for the fixed columns of the output line; a pattern with more integers or reals would
  // read past them.
  std::int64_t i[2], r[3];
  in >> cls >> o.next >> i[0] >> i[1] >> r[0] >> r[1] >> r[2];
  // Only numbers come before it, so the first bracket opens the seven-character text. The second
  // text is found by counting on, ten characters further, because the first may itself contain
  // brackets.
  const std::size_t open7 = out.find('[');
  const std::string c7 = out.substr(open7 + 1, 7);
  const std::string c10 = out.substr(open7 + 10 + 1, 10);
  o.status = cls == 0 ? "ok" : cls < 0 ? "eof" : "bad";
  std::size_t ni = 0, nr = 0;
  for (const char t : pattern) {
    if (t == 'i') {
      const auto v = static_cast<std::int32_t>(i[ni++]);
      o.values.push_back(v == kIntUnset ? "~" : std::to_string(v));
    } else if (t == 'r') {
      // The bits were printed as a signed integer, and the conversion wraps a negative number back
      // to the original pattern. The marker itself is such a case, as its sign bit is set.
      const auto bits = static_cast<std::uint32_t>(r[nr++]);
      o.values.push_back(bits == std::bit_cast<std::uint32_t>(kRealUnset)
                             ? "~"
                             : show(std::bit_cast<float>(bits)));
    } else {
      const std::string& c = t == 'c' ? c7 : c10;
      // Both Fortran markers begin with these seven characters, the longer one being filled up
      // with more # signs, so one test serves both widths.
      o.values.push_back(c.starts_with("#unset#") ? "~" : '[' + c + ']');
    }
  }
  return o;
}

// Encodes a line so that blanks, tabs, quotes and carriage returns reach the Fortran program
// unchanged. For example "1 2" becomes 312032.
std::string hex(std::string_view s) {
  static const char digits[] = "0123456789abcdef";
  std::string h;
  // Unsigned bytes keep values from 0x80 up positive; a negative char would index in front of the
  // digit table.
  for (const unsigned char c : s) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h;
}

// Compares this reader with gfortran on the tricky lines and 600 random ones, each read with all
// five patterns. Without gfortran the test is skipped.
TEST(FreeFormatListRead, MatchesGfortran) {
  const std::string fc = testing::find_on_path("gfortran");
  if (fc.empty()) GTEST_SKIP() << "gfortran not on PATH";
  const std::filesystem::path dir = testing::make_temp_dir("quellix_ff_");
  const auto in_dir = [&](const std::string& name) {
    return testing::shell_word((dir / name).string());
  };
  const std::string diff = "diff" + std::string(testing::kExecutableSuffix);
  std::ofstream(dir / "diff.f90") << fortran_program();
  ASSERT_TRUE(run(testing::shell_word(fc) + " -O0 -o " + in_dir(diff) + " " + in_dir("diff.f90")));

  // Inputs: the tricky lines, then random lines over an alphabet of number parts,
  // separators, quotes and letters (a fixed seed keeps failures reproducible).
  std::vector<std::string> inputs(std::begin(kTricky), std::end(kTricky));
  std::mt19937 rng(20240611);
  // Digits, points, commas, blanks and slashes appear more than once to make them likelier, so
  // more of the random lines hold numbers and separators.
  const std::string_view alphabet = "0123456789012345+-..eEdD,, //'\"ax*;\t";
  for (int k = 0; k < 600; ++k) {
    std::string line;
    // The length is at least one, so the remainder by line.size() below does not divide by zero.
    const int length = 1 + static_cast<int>(rng() % 14);
    for (int c = 0; c < length; ++c) line += alphabet[rng() % alphabet.size()];
    // Every tenth line gets a second one made from its own beginning, possibly empty, to bring
    // line ends into the random part.
    if (k % 10 == 0) line += '\n' + line.substr(0, rng() % line.size());  // a second line
    inputs.push_back(line);
  }

  std::ostringstream cases;
  for (const auto& input : inputs) {
    const auto lines = split_at_newlines(input);
    for (std::size_t p = 0; p < std::size(kPatterns); ++p) {
      // A header with pattern number and line count comes before the hex lines. "1\n2" for the
      // first pattern is written as 0 2, then 31, then 32. Empty input has a count of zero and no
      // lines after it.
      cases << p << ' ' << lines.size() << '\n';
      for (const auto line : lines) cases << hex(line) << '\n';
    }
  }
  std::ofstream(dir / "cases.txt") << cases.str();
  // One run handles all cases, which is far quicker than starting a process for each. Its results
  // come back in the order written: by input, then by pattern.
  ASSERT_TRUE(run(in_dir(diff) + " < " + in_dir("cases.txt") + " > " + in_dir("results.txt")));

  std::ifstream results(dir / "results.txt");
  int compared = 0, mismatches = 0, passed_over = 0;
  for (const auto& input : inputs) {
    for (const auto& pattern : kPatterns) {
      std::string line;
      // The result line is taken before a case may be passed over; otherwise the lines after it
      // would be paired with the wrong inputs.
      ASSERT_TRUE(std::getline(results, line)) << "gfortran gave fewer results";
      // Deliberate difference: gfortran takes ".*" in front of a real target as a
      // repeat count of one (".*5" gives 5); we take ".*5" as a bad value.
      if (input.find(".*") != std::string::npos &&
          std::string_view(pattern.name).find('r') != std::string_view::npos) {
        // Patterns without a real target are still compared for the same input, and the number
        // passed over is printed at the end.
        ++passed_over;
        continue;
      }
      const Outcome theirs = parse_fortran(pattern.name, line);
      const Outcome ours = read_pattern(pattern.name, input);
      ++compared;
      // Status and number of targets come first, because the values below are compared by index.
      bool same = theirs.status == ours.status && theirs.values.size() == ours.values.size();
      // gfortran's position after a failed read is not defined.
      if (same && ours.status == "ok") same = theirs.next == ours.next;
      // At the end of the lines even the failing target is compared, since an open quote leaves
      // the text read so far in it: "'abc 1 2" ends with eof and that text stored. A bad value on
      // our side exempts just its own target; those before and after must still agree.
      for (std::size_t k = 0; same && k < ours.values.size(); ++k) {
        // A failing target is left alone here; gfortran may have stored into it.
        if (static_cast<int>(k) == ours.failed_at && ours.status == "bad") continue;
        same = theirs.values[k] == ours.values[k];
      }
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << "pattern " << pattern.name << ", input \"" << input
                      << "\"\n  gfortran: " << summary(theirs) << "\n  ours:     " << summary(ours);
      }
    }
  }
  std::filesystem::remove_all(dir);
  RecordProperty("compared", compared);
  EXPECT_EQ(mismatches, 0) << "of " << compared << " reads";
  std::printf("[ gfortran ] %d reads compared, %d mismatches, %d passed over\n", compared,
              mismatches, passed_over);
}

}  // namespace
}  // namespace quellix::ff
