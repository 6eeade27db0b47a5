// Today's entry and folder from the configuration's last entry, the
// configuration with today's entry added, and the command line.
#include "wscfetch/today_entry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "wscfetch/wscfetch.hpp"

namespace quellix::wscfetch {
namespace {

// Runs the text handling behind wscfetch on in-memory strings, so no configuration file is read or
// written and nothing is downloaded. today_entry turns a last entry and a day into today's entry
// and its parts, with_entry_added puts such an entry into a configuration's bytes, ends_with_entry
// tells whether it is already the last one, and parse_options reads the command line. The tests
// call these functions separately with fixed dates, so no result depends on the clock or on an
// earlier test. All but one go through a table of rows, and a failed check prints the row's name,
// entry or expected error.
TEST(TodayEntry, TheLastEntrysFolderDatedToday) {
  struct Row {
    const char* name;
    std::string entry;
    // `date` is the date found in the entry given, not today's: an entry of 20261130 gives a
    // folder of 20261213 but keeps 20261130 here.
    std::string today_entry, folder, province, date;
  };
  const std::vector<Row> rows = {
      {"moved by the date rule already", "..\\..\\wsc\\20261213\\ON_", "..\\..\\wsc\\20261213\\ON_",
       "..\\..\\wsc\\20261213\\", "ON", "20261213"},
      {"of an earlier month", "..\\..\\wsc\\20261130\\ON_", "..\\..\\wsc\\20261213\\ON_",
       "..\\..\\wsc\\20261213\\", "ON", "20261130"},
      {"trailing blanks", "..\\..\\wsc\\20251231\\MB_   ", "..\\..\\wsc\\20261213\\MB_",
       "..\\..\\wsc\\20261213\\", "MB", "20251231"},
      {"slashes kept", "../../wsc/20261201/QC_", "../../wsc/20261213/QC_", "../../wsc/20261213/",
       "QC", "20261201"},
  };
  for (const Row& r : rows) {
    TodayEntry t;
    std::string error;
    // A failed row ends the test here, because the fields of `t` mean nothing without a result;
    // the checks below let the other rows go on.
    ASSERT_TRUE(today_entry(r.entry, "20261213", t, error)) << r.name << ": " << error;
    EXPECT_EQ(t.entry, r.today_entry) << r.name;
    EXPECT_EQ(t.folder, r.folder) << r.name;
    EXPECT_EQ(t.province, r.province) << r.name;
    // The prefix is the province with its underscore, ON_ for ON, so folder and prefix together
    // make up today's entry.
    EXPECT_EQ(t.prefix, r.province + "_") << r.name;
    EXPECT_EQ(t.date, r.date) << r.name;
  }
}

TEST(TodayEntry, EntriesWithoutADatedFolderAndProvinceAreRefused) {
  const std::vector<std::string> bad = {
      "..\\..\\wsc\\latest\\ON_",     // no date
      "..\\..\\wsc\\2026121\\ON_",    // seven digits
      "..\\..\\wsc\\20261213\\ON",    // no underscore
      "..\\..\\wsc\\20261213\\O1_",   // not letters
      "..\\..\\wsc\\20261213\\_",     // no province
      "..\\..\\wsc\\20261213\\ONT_",  // the run's date rule would read "0261213\\"
      "..\\..\\wsc\\20261213\\",      // no prefix
      "20261213\\ON_",                // no separator before the date
      "ON_",
      "",
  };
  for (const std::string& entry : bad) {
    TodayEntry t;
    std::string error;
    EXPECT_FALSE(today_entry(entry, "20261213", t, error)) << entry;
    // Only the part of the message common to these refusals is compared, so the rest of its
    // wording can change without touching this test.
    EXPECT_NE(error.find("does not end with a dated folder"), std::string::npos) << entry;
  }
}

// The new line takes the line end the file already uses, and the bytes before it stay as they
// were, except that an unfinished last line is finished first.
TEST(WithEntryAdded, AfterTheLastEntryLineEndsKept) {
  struct Row {
    const char* name;
    std::string before, after;
  };
  const std::string e = "..\\..\\wsc\\20261213\\ON_";
  // The last two rows end in the same lone CR but differ in the lines before it. After a CR LF
  // line it is half a line end, so an LF completes it and the new entry gets CR LF. After an LF
  // line it belongs to the text, so an LF ends that line and the new entry gets LF alone. An empty
  // file has no line end to copy and gets LF.
  const std::vector<Row> rows = {
      {"LF", ":outputFile level\\x.tb0\n..\\..\\wsc\\20261201\\ON_\n",
       ":outputFile level\\x.tb0\n..\\..\\wsc\\20261201\\ON_\n" + e + "\n"},
      {"CRLF", ":outputFile level\\x.tb0\r\n..\\..\\wsc\\20261201\\ON_\r\n",
       ":outputFile level\\x.tb0\r\n..\\..\\wsc\\20261201\\ON_\r\n" + e + "\r\n"},
      {"no line end at the end", "a\r\n..\\..\\wsc\\20261201\\ON_",
       "a\r\n..\\..\\wsc\\20261201\\ON_\r\n" + e + "\r\n"},
      {"trailing blank lines stay after it", "a\n..\\..\\wsc\\20261201\\ON_\n\n  \n",
       "a\n..\\..\\wsc\\20261201\\ON_\n" + e + "\n\n  \n"},
      {"empty file", "", e + "\n"},
      {"cut between CR and LF", "a\r\n..\\..\\wsc\\20261201\\ON_\r",
       "a\r\n..\\..\\wsc\\20261201\\ON_\r\n" + e + "\r\n"},
      {"a CR at the end of an LF file is not a line end", "a\n..\\..\\wsc\\20261201\\ON_\r",
       "a\n..\\..\\wsc\\20261201\\ON_\r\n" + e + "\n"},
  };
  for (const Row& r : rows) {
    const EntryAdded added = with_entry_added(r.before, e);
    EXPECT_TRUE(added.added) << r.name << ": " << added.why;
    EXPECT_EQ(added.bytes, r.after) << r.name;
  }
}

// One-byte text as UTF-16 with its byte-order mark, as Notepad saves "Unicode".
std::string utf16(std::string_view text, bool little) {
  // The mark is FF FE for little-endian and FE FF for big-endian; neither holds a zero byte, so
  // building the string from a literal keeps both bytes.
  std::string out(little ? "\xFF\xFE" : "\xFE\xFF");
  for (const char c : text) {
    // Each character becomes two bytes, one of them zero: E9 is written as E9 00 in little-endian
    // order and 00 E9 in big-endian order. This is right for one-byte text because its codes equal
    // the first 256 of Unicode.
    out.push_back(little ? c : '\0');
    out.push_back(little ? '\0' : c);
  }
  return out;
}

// It ends with a complete CR LF line, so an entry can be joined straight on, and lines added after
// it are expected to end in CR LF too.
const std::string kHead =
    ":Projection LATLONG\r\n:Ellipsoid WGS84\r\n:deltaT 1\r\n"
    ":outputFile level\\20260101_lvl.tb0\r\n";

// The configuration is kept as it was written: its encoding, its line ends and
// the way its last entry is written; one that cannot be kept so is left alone.
TEST(WithEntryAdded, KeepsTheEncodingLineEndsAndQuotesOrLeavesTheFileAlone) {
  struct Row {
    const char* name;
    std::string before, entry;
    std::string after;  // empty: not added, and `why` holds `refused`
    std::string refused = {};
  };
  const std::string e = "..\\..\\wsc\\20261213\\ON_";
  // A folder name with a blank has to be quoted: it gets double quotes even when the last entry
  // has none, while an entry without a blank is quoted only if the last one is.
  const std::string blank = "..\\..\\donnees wsc\\20261213\\ON_";
  const std::string old = kHead + "..\\..\\wsc\\20261201\\ON_\r\n";
  const std::string lf = ":outputFile level\\x.tb0\n";
  std::string wide = utf16(old, true);
  // Goes in before the final CR LF, which takes four bytes in UTF-16. Two bytes are added, so the
  // length stays even and the row reaches the refusal for characters beyond one byte, not the one
  // for an odd length.
  wide.insert(wide.size() - 4, std::string("\x13\x20", 2));  // U+2013, an en dash
  // Literals with \xe9 are split after it because a hex escape takes every hex digit that follows,
  // and the next letter, e, is one.
  const std::vector<Row> rows = {
      {"UTF-16 LE, CRLF", utf16(old, true), e, utf16(old + e + "\r\n", true)},
      {"UTF-16 BE, CRLF", utf16(old, false), e, utf16(old + e + "\r\n", false)},
      {"UTF-16 LE, an accent that fits one byte",
       utf16(kHead + "\"..\\..\\donn\xe9"
                     "es wsc\\20261201\\ON_\"\r\n",
             true),
       "..\\..\\donn\xe9"
       "es wsc\\20261213\\ON_",
       utf16(kHead + "\"..\\..\\donn\xe9"
                     "es wsc\\20261201\\ON_\"\r\n\"..\\..\\donn\xe9"
                     "es wsc\\20261213\\ON_\"\r\n",
             true)},
      {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + lf + "..\\..\\wsc\\20261201\\ON_\n", e,
       "\xEF\xBB\xBF" + lf + "..\\..\\wsc\\20261201\\ON_\n" + e + "\n"},
      {"UTF-8 byte-order mark alone", "\xEF\xBB\xBF", e, "\xEF\xBB\xBF" + e + "\n"},
      {"quoted with '", lf + "'..\\..\\donnees wsc\\20261201\\ON_'\n", blank,
       lf + "'..\\..\\donnees wsc\\20261201\\ON_'\n'" + blank + "'\n"},
      {"quoted with \"", lf + "\"..\\..\\donnees wsc\\20261201\\ON_\"\n", blank,
       lf + "\"..\\..\\donnees wsc\\20261201\\ON_\"\n\"" + blank + "\"\n"},
      {"quoted without a blank", lf + "'..\\..\\wsc\\20261201\\ON_'\n", e,
       lf + "'..\\..\\wsc\\20261201\\ON_'\n'" + e + "'\n"},
      {"a quote inside the quotes, doubled", lf + "'..\\..\\l''eau\\20261201\\ON_'\n",
       "..\\..\\l'eau\\20261213\\ON_",
       lf + "'..\\..\\l''eau\\20261201\\ON_'\n'..\\..\\l''eau\\20261213\\ON_'\n"},
      {"the last entry quoted, an earlier one not",
       lf + "..\\..\\wsc\\20261130\\ON_\n\"..\\..\\wsc\\20261201\\ON_\"\n", e,
       lf + "..\\..\\wsc\\20261130\\ON_\n\"..\\..\\wsc\\20261201\\ON_\"\n\"" + e + "\"\n"},
      {"an earlier entry quoted, the last one not",
       lf + "'..\\..\\wsc\\20261130\\ON_'\n..\\..\\wsc\\20261201\\ON_\n", e,
       lf + "'..\\..\\wsc\\20261130\\ON_'\n..\\..\\wsc\\20261201\\ON_\n" + e + "\n"},
      {"a blank in an unquoted configuration", lf + "..\\..\\wsc\\20261201\\ON_\n", blank,
       lf + "..\\..\\wsc\\20261201\\ON_\n\"" + blank + "\"\n"},
      {"UTF-16 with an odd number of bytes", utf16(old, true) + "\n", e, "",
       "saved as UTF-16 (\"Unicode\") but holds an odd number of bytes"},
      {"UTF-16 beyond one-byte text", wide, e, "",
       "saved as UTF-16 (\"Unicode\") with characters beyond one-byte text"},
      {"a quote left open on the last line", lf + "'..\\..\\wsc\\20261201\\ON_\n", e, "",
       "today's line would not read as an entry of its own"},
  };
  for (const Row& r : rows) {
    const EntryAdded added = with_entry_added(r.before, r.entry);
    EXPECT_EQ(added.added, !r.after.empty()) << r.name << ": " << added.why;
    // This holds for refused rows too: their `after` is empty, so a refusal must return no bytes,
    // not the unchanged configuration.
    EXPECT_EQ(added.bytes, r.after) << r.name;
    if (r.after.empty()) {
      // `why` may say more than the expected text, so it is searched and not compared whole.
      EXPECT_NE(added.why.find(r.refused), std::string::npos) << r.name;
    }
  }
}

// The test under the lock: a second wscfetch finds today's entry whatever the
// encoding and the quotes, and adds it once.
TEST(EndsWithEntry, TodaysEntryAsTheRunReadsIt) {
  struct Row {
    const char* name;
    std::string config;
    bool today_last;
  };
  const std::string e = "..\\..\\wsc\\20261213\\ON_";
  const std::string old = kHead + "..\\..\\wsc\\20261201\\ON_\r\n";
  // Blank lines and blanks after the entry do not count, but a later entry does: with 20261214
  // below it, today's entry is no longer last. Bytes that cannot be read as UTF-16 give false, not
  // an error.
  const std::vector<Row> rows = {
      {"one-byte", old + e + "\r\n\r\n", true},
      {"trailing blanks", old + e + "   \r\n", true},
      {"UTF-16 LE", utf16(old + e + "\r\n", true), true},
      {"UTF-16 BE", utf16(old + e + "\r\n", false), true},
      {"UTF-16 LE, not added yet", utf16(old, true), false},
      {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + old + e + "\r\n", true},
      {"quoted with \"", old + "\"" + e + "\"\r\n", true},
      {"quoted with '", utf16(old + "'" + e + "'\r\n", true), true},
      {"not last", old + e + "\r\n..\\..\\wsc\\20261214\\ON_\r\n", false},
      {"UTF-16 with an odd number of bytes", utf16(old + e + "\r\n", true) + "x", false},
  };
  // The entry is passed without quotes for every row, so quotes in the configuration must be taken
  // off before comparing.
  for (const Row& r : rows) EXPECT_EQ(ends_with_entry(r.config, e), r.today_last) << r.name;
  // Here the quotes hold a blank, which must stay part of the entry and not end it.
  EXPECT_TRUE(ends_with_entry(kHead + "'..\\..\\donnees wsc\\20261213\\ON_'\r\n",
                              "..\\..\\donnees wsc\\20261213\\ON_"));
}

// One Options object goes through all the calls, so values left over from an earlier command line
// would show in the later checks.
TEST(Options, ValuesAndDefaults) {
  Options o;
  std::string error;
  ASSERT_TRUE(parse_options({"2026_level.cfg"}, o, error)) << error;
  EXPECT_EQ(o.config, "2026_level.cfg");
  EXPECT_EQ(o.base_url, "https://dd.weather.gc.ca/today/hydrometric/csv");
  EXPECT_EQ(o.jobs, 4);
  EXPECT_EQ(o.retries, 3);
  EXPECT_EQ(o.timeout_s, 60);
  EXPECT_FALSE(o.add_entry);
  EXPECT_FALSE(o.quiet);

  // Mixes both ways of giving a value, as the next argument and after an equals sign, and takes 0
  // retries, the lowest number allowed.
  ASSERT_TRUE(parse_options({"--jobs", "8", "--retries=0", "--timeout", "5", "--quiet",
                             "--add-entry", "--base-url=http://127.0.0.1:9/x", "a.cfg"},
                            o, error))
      << error;
  EXPECT_EQ(o.jobs, 8);
  EXPECT_EQ(o.retries, 0);
  EXPECT_EQ(o.timeout_s, 5);
  EXPECT_TRUE(o.quiet);
  EXPECT_TRUE(o.add_entry);
  EXPECT_EQ(o.base_url, "http://127.0.0.1:9/x");
  EXPECT_EQ(o.config, "a.cfg");

#ifndef _WIN32
  // Elsewhere a slash begins a path.
  ASSERT_TRUE(parse_options({"--add-entry", "/srv/basins/grand/2026_level.cfg"}, o, error))
      << error;
  EXPECT_EQ(o.config, "/srv/basins/grand/2026_level.cfg");
#endif

  ASSERT_TRUE(parse_options({"--new-year", "--product=level\\20270101_lvl.tb0", "a.cfg"}, o, error))
      << error;
  EXPECT_TRUE(o.new_year);
  EXPECT_EQ(o.product, "level\\20270101_lvl.tb0");
  ASSERT_TRUE(parse_options({"--entry-only", "a.cfg"}, o, error)) << error;
  EXPECT_TRUE(o.entry_only);
  // The call before last set new_year, so parse_options must put it back when the option is not
  // given.
  EXPECT_FALSE(o.new_year);

  // --version and -h are accepted without a CONFIG, whose absence is otherwise an error.
  ASSERT_TRUE(parse_options({"--version"}, o, error));
  EXPECT_TRUE(o.version);
  ASSERT_TRUE(parse_options({"-h"}, o, error));
  EXPECT_TRUE(o.help);
}

TEST(Options, UsageErrors) {
  struct Row {
    std::vector<std::string> args;
    std::string error;
  };
  // An option that needs a value takes the next argument even if it begins with a dash, so -1 is
  // refused as a number and not as an unknown option. The whole value must be a number, which
  // rules out 4x and 1.5, and 99999999999, too large for a 32-bit integer, must give the range
  // message and not wrap into the range. Options that exclude each other are refused in either
  // order.
  const std::vector<Row> rows = {
      {{}, "CONFIG is missing"},
      {{"--quiet"}, "CONFIG is missing"},
      {{"a.cfg", "b.cfg"}, "one CONFIG only; \"b.cfg\" is a second one"},
      {{"--frobnicate", "a.cfg"}, "unknown option --frobnicate"},
      {{"-q", "a.cfg"}, "unknown option -q"},
      {{"a.cfg", "--jobs"}, "--jobs needs a value"},
      {{"--jobs", "0", "a.cfg"}, "--jobs must be a whole number from 1 to 32, not \"0\""},
      {{"--jobs", "4x", "a.cfg"}, "--jobs must be a whole number from 1 to 32, not \"4x\""},
      {{"--jobs=", "a.cfg"}, "--jobs must be a whole number from 1 to 32, not \"\""},
      {{"--retries", "-1", "a.cfg"}, "--retries must be a whole number from 0 to 10, not \"-1\""},
      {{"--timeout", "1.5", "a.cfg"},
       "--timeout must be a whole number of seconds from 1 to 3600, not \"1.5\""},
      {{"--timeout", "99999999999", "a.cfg"},
       "--timeout must be a whole number of seconds from 1 to 3600, not \"99999999999\""},
      {{"--base-url", "ftp://x", "a.cfg"},
       "--base-url must be an http:// or https:// address, not \"ftp://x\""},
      {{"--quiet=yes", "a.cfg"}, "--quiet takes no value"},
      {{"--new-year", "--add-entry", "a.cfg"},
       "--new-year downloads nothing and leaves CONFIG as it is: not with --add-entry"},
      {{"--entry-only", "--new-year", "a.cfg"},
       "--new-year downloads nothing and leaves CONFIG as it is: not with --entry-only"},
      {{"--product", "level\\x.tb0", "a.cfg"},
       "--product names the next year's product: only with --new-year"},
      {{"--new-year", "--product", "level/20270101_lvl.tb0", "a.cfg"},
       "--product names its folder with a backslash (level\\20270101_lvl.tb0), not "
       "\"level/20270101_lvl.tb0\": a slash ends a name in the configuration"},
      {{"--new-year", "--product=", "a.cfg"}, "--product needs the next year's product's name"},
#ifdef _WIN32
      // An option written by habit with a slash is not a second CONFIG.
      {{"/add-entry", "a.cfg"}, "unknown option /add-entry"},
      {{"a.cfg", "/q"}, "unknown option /q"},
#endif
  };
  for (const Row& r : rows) {
    // Fresh for each row, so nothing set by a command line that failed halfway reaches the next
    // one.
    Options o;
    std::string error;
    EXPECT_FALSE(parse_options(r.args, o, error)) << r.error;
    // The whole message is compared, so a changed wording or limit in parse_options has to be
    // changed in the table as well.
    EXPECT_EQ(error, r.error);
  }
}

}  // namespace
}  // namespace quellix::wscfetch
