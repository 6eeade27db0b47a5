// wscfetch --new-year in this process at a fixed date: the next year's
// configuration read back by the run's own preamble, files already there kept,
// a product of another form, the refusals, and the yearly record list.
#include "wscfetch/new_year.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Utilities/run_inputs.hpp"
#include "common/platform.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "tests/Utilities/watershed.hpp"
#include "tests/wscfetch/wscfetch_in_process.hpp"
#include "wscfetch/wscfetch.hpp"

namespace quellix::wscfetch {
namespace {

namespace fs = std::filesystem;
using testing::Watershed;

// Runs wscfetch --new-year in a temporary watershed with a fixed clock and compares the files it
// writes byte for byte, along with its exit status and messages. Inputs are written into basin/ws,
// the command is run there, and the next year's configuration is then opened through the run's own
// input reader to show that it is usable. The expected entry carries the date of the default
// clock, 5 January 2027, so this constant and that default must change together.
const std::string kToday = "..\\..\\wsc\\20270105\\ON_";

// The line end is a parameter so that the same configuration can be built with LF or CRLF and
// compared byte for byte.
std::string config(const std::string& product, const std::vector<std::string>& entries,
                   const std::string& eol = "\n") {
  return testing::config_of(product, entries, eol);
}

// Starts with the byte-order mark FF FE and gives each character a zero high byte, so "A" becomes
// 41 00. That holds for ASCII text only, which is all the configurations here contain.
std::string utf16_le(const std::string& text) {
  std::string out = "\xFF\xFE";
  // The list form keeps the zero byte; a C string would end at it.
  for (const char c : text) out.append({c, '\0'});
  return out;
}

using testing::Result;

class NewYearRun : public ::testing::Test {
 protected:
  // The folders match the entries: from basin/ws, ..\..\wsc leads to the wsc folder made here.
  NewYearRun() {
    w.write("basin/ws/level_station_list.xyz", "-80.31575   43.35311   02GA003\n");
    w.mkdir("wsc");
  }

  // Runs the command in basin/ws on the given day; a test that needs another day passes its own
  // clock value.
  Result run(std::vector<std::string> args, LocalTime now = testing::day(2027, 1, 5)) {
    Environment env;
    env.clock = [now] { return now; };
    env.lock_wait_ms = 1000;
    // Reset for each run, as a test may call this several times and then ask about the latest one.
    made_client = false;
    // The factory records that a client was asked for and then fails, so a run that reached for
    // the network would be noticed and could download nothing.
    env.make_client = [this](const HttpSettings&, std::string& error) {
      made_client = true;
      error = "no network in this test";
      return std::unique_ptr<HttpClient>();
    };
    return testing::run_in_folder(w.path("basin/ws"), args, env);
  }

  // What the run's preamble, which wscfetch shares, reads from `name` on `now`.
  struct ReadBack {
    int year = 0;
    std::vector<std::string> entries;  // as written
    std::string product;
  };
  // Opens the file as an ordinary run would. The default day is one after the command's, so the
  // configuration is read on a later day than the one it was written for.
  ReadBack read_back(const std::string& name, LocalTime now = testing::day(2027, 1, 6)) {
    // The current folder belongs to the whole process, so it is saved here and put back below;
    // otherwise later steps would start from the wrong place.
    const auto previous = fs::current_path();
    fs::current_path(w.path("basin/ws"));
    RunState state;
    state.clock = [now] { return now; };
    RunConsole console;
    PreambleSteps steps;
    steps.calendar = false;
    try {
      open_run_inputs(state, console, name, steps);
    } catch (const RunStop& stop) {
      // A refusal by the preamble becomes a test failure with its text, and control still reaches
      // the line that restores the folder.
      ADD_FAILURE() << name << ": " << stop.text();
    }
    fs::current_path(previous);
    return {state.year_run, state.entries_written, state.output.name()};
  }

  Watershed w;
  bool made_client = false;
};

// The next year's configuration keeps the header lines as written, names the
// next year's product and holds today's entry alone, in the encoding, line
// ends and quotes of this year's; the run reads it as the next year's.
TEST_F(NewYearRun, TheNextYearsConfigurationReadsBackAsThatYear) {
  struct Row {
    const char* name;
    std::string before, after;
    std::string product, entry;  // as the run reads them back
  };
  const std::string p26 = "level\\20260101_lvl.tb0", p27 = "level\\20270101_lvl.tb0";
  // Two entries, so that the result shows that the old list is replaced and not extended; the last
  // one supplies the folder and prefix that get the new date.
  const std::vector<std::string> old = {"..\\..\\wsc\\20261201\\ON_", "..\\..\\wsc\\20270101\\ON_"};
  const std::string blank = "'..\\..\\donnees wsc\\20270101\\ON_'";
  // The tab, the trailing blanks and the missing colon are deliberate: these lines must come
  // through byte for byte, not be rewritten in a tidier form.
  const std::string utm = ":Projection\tUTM   \n:Ellipsoid NAD83\n:Zone 17\n:deltaT 1\n";
  // Each row gives this year's bytes, the expected bytes of the next year, and the product and
  // entry without quotes, as the run reads them. In the last row the comment after the product
  // stays, while the comment among the entries and the second item on the entry's line go with the
  // old list.
  const std::vector<Row> rows = {
      {"LF", config(p26, old), config(p27, {kToday}), p27, kToday},
      {"CRLF", config(p26, old, "\r\n"), config(p27, {kToday}, "\r\n"), p27, kToday},
      {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + config(p26, old, "\r\n"),
       "\xEF\xBB\xBF" + config(p27, {kToday}, "\r\n"), p27, kToday},
      {"UTF-16 LE", utf16_le(config(p26, old, "\r\n")), utf16_le(config(p27, {kToday}, "\r\n")),
       p27, kToday},
      {"a quoted entry with a blank", config(p26, {blank}),
       config(p27, {"'..\\..\\donnees wsc\\20270105\\ON_'"}), p27,
       "..\\..\\donnees wsc\\20270105\\ON_"},
      {"header lines as written, comments and the rest of the product's line kept",
       utm + ":outputFile 'lvl x\\20260101_lvl.tb0'  # dated\n# old downloads\n" + old[1] +
           "  second item\n",
       utm + ":outputFile 'lvl x\\20270101_lvl.tb0'  # dated\n" + kToday + "\n",
       "lvl x\\20270101_lvl.tb0", kToday},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A file already there would be left alone, so without this removal the second row would
    // compare the first row's output.
    fs::remove(w.path("basin/ws/2027_level.cfg"));
    w.mkdir("donnees wsc");
    w.write("basin/ws/2026_level.cfg", r.before);
    const Result res = run({"--new-year", "2026_level.cfg"});
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out, "wscfetch: 2027_level.cfg written from 2026_level.cfg: product " +
                           r.product + ", entry " + r.entry +
                           "\nwscfetch: next: wscfetch --add-entry 2027_level.cfg, then quellix "
                           "2027_level.cfg\n");
    EXPECT_EQ(w.read_bytes("basin/ws/2027_level.cfg"), r.after);
    // This year's configuration is only read; it must be unchanged after the command.
    EXPECT_EQ(w.read_bytes("basin/ws/2026_level.cfg"), r.before);
    EXPECT_FALSE(made_client);
    const ReadBack next = read_back("2027_level.cfg");
    EXPECT_EQ(next.year, 2027);
    EXPECT_EQ(next.entries, std::vector<std::string>{r.entry});
    EXPECT_EQ(next.product, r.product);
  }
  // No temporary file left beside them, and nothing downloaded.
  std::vector<std::string> files;
  // The whole folder is listed so that any stray file shows up. The names are sorted because a
  // directory iterator promises no order.
  for (const auto& e : fs::directory_iterator(w.path("basin/ws")))
    files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"2026_level.cfg", "2027_level.cfg",
                                             "level_station_list.xyz"}));
  // The new entry names this folder, but making it is left to a later download.
  EXPECT_FALSE(fs::exists(w.path("wsc/20270105")));
}

// A script may run it every morning of early January: what is there stays.
TEST_F(NewYearRun, AFileAlreadyThereIsNeverReplaced) {
  // Both inputs are present, so the first run writes both files of the next year and the second
  // run finds both.
  w.write("basin/ws/2026_level.cfg", config("level\\20260101_lvl.tb0", {kToday}));
  w.write("basin/ws/2026_PCdly.cfg", "record list\n:FileName   2026_PCdly.txt\n");
  Result r = run({"--new-year", "2026_level.cfg"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string config27 = w.read_bytes("basin/ws/2027_level.cfg");
  // Text the command would never produce makes any rewrite of the record list visible.
  w.write("basin/ws/2027_PCdly.cfg", "edited by hand\n");
  // The time of last writing would also give away a rewrite with the same bytes.
  const auto stamp = fs::last_write_time(w.path("basin/ws/2027_level.cfg"));

  // The second run is a day later: a rewritten configuration would carry 20270106 in its entry
  // instead of 20270105.
  r = run({"--new-year", "2026_level.cfg"}, testing::day(2027, 1, 6));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "wscfetch: 2027_level.cfg already exists: left as it is\n"
            "wscfetch: 2027_PCdly.cfg already exists: left as it is\n"
            "wscfetch: next: wscfetch --add-entry 2027_level.cfg, then quellix 2027_level.cfg\n");
  // Leaving files alone counts as success: the status is 0 and the next step is still printed, so
  // a repeated call is no error.
  EXPECT_EQ(w.read_bytes("basin/ws/2027_level.cfg"), config27);
  EXPECT_EQ(fs::last_write_time(w.path("basin/ws/2027_level.cfg")), stamp);
  EXPECT_EQ(w.read_bytes("basin/ws/2027_PCdly.cfg"), "edited by hand\n");
}

// A product's name of another form is not guessed: the command says what to
// run, writes nothing, and --product names it.
TEST_F(NewYearRun, AProductOfAnotherFormIsNamedWithProduct) {
  const std::string before = config("level\\grand.tb0", {"..\\..\\wsc\\20270101\\ON_"});
  w.write("basin/ws/2026_level.cfg", before);
  w.write("basin/ws/2026_PCdly.cfg", "record list\n:FileName   2026_PCdly.txt\n");
  Result r = run({"--new-year", "2026_level.cfg"});
  // An unusable product name gives status 2, while the refusals in the next test give 1.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // The name it suggests is quoted as the shell it runs in reads it: in
  // apostrophes on POSIX, where a backslash is special; as it is for cmd.
  EXPECT_EQ(r.err,
            "wscfetch: 2026_level.cfg names its product level\\grand.tb0, which does not begin "
            "with 20260101: name 2027's product with --product, e.g. wscfetch --new-year "
            "--product " +
                platform::shell_word("level\\20270101_lvl.tb0") + " 2026_level.cfg\n");
  // The message above is built with shell_word itself, so its result is pinned down here as
  // literal text for both kinds of platform.
  EXPECT_EQ(platform::shell_word("level\\20270101_lvl.tb0"), platform::kBackslashIsSeparator
                                                                 ? "level\\20270101_lvl.tb0"
                                                                 : "'level\\20270101_lvl.tb0'");
  EXPECT_FALSE(w.exists("basin/ws/2027_level.cfg"));
  // The record list could have followed by itself, as its name carries the year, but the refusal
  // comes before either file is written.
  EXPECT_FALSE(w.exists("basin/ws/2027_PCdly.cfg"));

  // Last year's product again would stop every run of the new year.
  r = run({"--new-year", "--product", "level\\grand.tb0", "2026_level.cfg"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "wscfetch: --product level\\grand.tb0 is the product of 2026_level.cfg, which 2027's "
            "rows never replace: name 2027's own\n");
  EXPECT_FALSE(w.exists("basin/ws/2027_level.cfg"));

  // The product contains a blank, so it is written in double quotes, and the read-back shows that
  // the quotes are not part of the name.
  r = run({"--new-year", "--product", "level\\grand 2027.tb0", "2026_level.cfg"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(w.read_bytes("basin/ws/2027_level.cfg"), config("\"level\\grand 2027.tb0\"", {kToday}));
  EXPECT_EQ(read_back("2027_level.cfg").product, "level\\grand 2027.tb0");
  // Once the product is settled, the record list follows in the same run.
  EXPECT_TRUE(w.exists("basin/ws/2027_PCdly.cfg"));
  EXPECT_EQ(w.read_bytes("basin/ws/2026_level.cfg"), before);
}

// Nothing is written while the next year has not begun, nor from a
// configuration without a dated last entry; the line says why.
TEST_F(NewYearRun, RefusedBeforeTheYearBeginsOrWithoutADatedEntry) {
  struct Row {
    const char* name;
    std::string config_name, config;
    LocalTime now;
    std::string last_line;
  };
  const std::string product = "level\\20260101_lvl.tb0";
  // 31 December is the last day refused, as the message names 1 January as the first allowed. In
  // the second row the configuration's year is already 2027, so the next is 2028; its product
  // still begins with 20260101, yet the date is the refusal reported. The third row has a valid
  // date, so only the entry without its dated folder can stop it.
  const std::vector<Row> rows = {
      {"on the year's last day", "2026_level.cfg", config(product, {"..\\..\\wsc\\20261201\\ON_"}),
       testing::day(2026, 12, 31),
       "wscfetch: 2027_level.cfg not written: 2027 has not begun (today is 2026-12-31); start it "
       "from 1 January 2027"},
      {"a year ahead", "2027_level.cfg", config(product, {"..\\..\\wsc\\20261201\\ON_"}),
       testing::day(2027, 1, 5),
       "wscfetch: 2028_level.cfg not written: 2028 has not begun (today is 2027-01-05); start it "
       "from 1 January 2028"},
      {"an entry without its date", "2026_level.cfg", config(product, {"..\\..\\wsc\\ON_"}),
       testing::day(2027, 1, 5),
       "wscfetch: 2026_level.cfg: the last download entry \"..\\..\\wsc\\ON_\" does not end with "
       "a dated folder and a province's file prefix (for example ..\\..\\wsc\\20270105\\ON_)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The folder is emptied for each row, since the rows use different configuration names and the
    // count below must see only this row's files.
    fs::remove_all(w.path("basin/ws"));
    w.write("basin/ws/level_station_list.xyz", "-80.31575   43.35311   02GA003\n");
    w.write("basin/ws/" + r.config_name, r.config);
    const Result res = run({"--new-year", r.config_name}, r.now);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, "");
    // Only the end of the error text is compared, so other lines may come before the refusal.
    EXPECT_TRUE(res.err.ends_with(r.last_line + "\n")) << res.err;
    std::size_t files = 0;
    // Each regular file adds one, as true converts to 1.
    for (const auto& e : fs::directory_iterator(w.path("basin/ws"))) files += e.is_regular_file();
    // The station list and the given configuration are the only files left, so nothing was
    // written.
    EXPECT_EQ(files, 2u);
  }
}

// The yearly record list follows when its record's name carries the year as a
// number of its own; any other name is not guessed, and the line says what to do.
TEST_F(NewYearRun, TheYearlyRecordListFollowsWhenItsRecordCarriesTheYear) {
  struct Row {
    const char* name;
    std::string list;
    std::string next;  // empty: not written
    std::string said;
  };
  // These lines follow the record's name and must be copied unchanged; the row with CRLF leaves
  // them out.
  const std::string ids = "\n:NumStations 2\n:Stations   02GA003 02GA034\n";
  const std::string to_do =
      "2027_PCdly.cfg not written; write 2027_PCdly.cfg naming 2027's record once that exists\n";
  // The year is replaced only where it stands as a number of its own: both places in
  // rec\2026\grand_2026.txt change, but 20260101.txt counts as a name without the year. The name
  // is read from columns 13 to 42. In the CRLF row it fills columns 13 to 35 and seven blanks
  // reach column 42, so the 2026 after them starts at column 43 and stays.
  const std::vector<Row> rows = {
      {"the year's record", ":Record\n:FileName   2026_PCdly.txt" + ids,
       ":Record\n:FileName   2027_PCdly.txt" + ids,
       "wscfetch: 2027_PCdly.cfg written from 2026_PCdly.cfg: record 2027_PCdly.txt\n"},
      {"in its folder too, CRLF, the rest of line 2 kept",
       ":Record\r\n:FileName   rec\\2026\\grand_2026.txt       2026 is not its name\r\n",
       ":Record\r\n:FileName   rec\\2027\\grand_2027.txt       2026 is not its name\r\n",
       "wscfetch: 2027_PCdly.cfg written from 2026_PCdly.cfg: record rec\\2027\\grand_2027.txt\n"},
      {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF:Record\n:FileName   2026_PCdly.txt" + ids,
       "\xEF\xBB\xBF:Record\n:FileName   2027_PCdly.txt" + ids,
       "wscfetch: 2027_PCdly.cfg written from 2026_PCdly.cfg: record 2027_PCdly.txt\n"},
      {"a name without the year", ":Record\n:FileName   grand_record.txt" + ids, "",
       "wscfetch: 2026_PCdly.cfg names the record grand_record.txt, without the year 2026: " +
           to_do},
      {"the year inside a longer number", ":Record\n:FileName   20260101.txt" + ids, "",
       "wscfetch: 2026_PCdly.cfg names the record 20260101.txt, without the year 2026: " + to_do},
      {"no line 2", ":Record\n", "",
       "wscfetch: 2027_PCdly.cfg not written: 2026_PCdly.cfg: its line 2 names no record file (in "
       "columns 13 to 42); write 2027_PCdly.cfg naming 2027's record once that exists\n"},
  };
  // The same closing line is expected in every row, because the configuration is written whether
  // or not the record list can follow.
  const std::string next_step =
      "wscfetch: next: wscfetch --add-entry 2027_level.cfg, then quellix 2027_level.cfg\n";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Both outputs are removed before each row, as a file from the row before would be kept and
    // reported as already there.
    fs::remove(w.path("basin/ws/2027_level.cfg"));
    fs::remove(w.path("basin/ws/2027_PCdly.cfg"));
    w.write("basin/ws/2026_level.cfg", config("level\\20260101_lvl.tb0", {kToday}));
    w.write("basin/ws/2026_PCdly.cfg", r.list);
    const Result res = run({"--new-year", "2026_level.cfg"});
    // A record list that cannot follow is reported on standard output and does not make the
    // command fail.
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_TRUE(res.out.ends_with(r.said + next_step)) << res.out;
    // An empty expected text means that no file may appear, not even an empty one.
    EXPECT_EQ(w.exists("basin/ws/2027_PCdly.cfg"), !r.next.empty());
    if (!r.next.empty()) {
      EXPECT_EQ(w.read_bytes("basin/ws/2027_PCdly.cfg"), r.next);
    }
    EXPECT_EQ(w.read_bytes("basin/ws/2026_PCdly.cfg"), r.list);
    EXPECT_TRUE(w.exists("basin/ws/2027_level.cfg"));
  }
}

// A configuration named with its folder: the next year's goes beside it, and
// the next step names it from where wscfetch was started.
TEST_F(NewYearRun, ANamedFolderHoldsTheNextYearToo) {
  w.write("basin/ws/2026_level.cfg", config("level\\20260101_lvl.tb0", {kToday}));
  const auto previous = fs::current_path();
  // The command is started one level above the configuration, so run, which works in basin/ws,
  // cannot be used here.
  fs::current_path(w.path("basin"));
  Environment env;
  env.clock = [] { return testing::day(2027, 1, 5); };
  std::ostringstream out, err;
  const int status = run_wscfetch({"--new-year", "ws/2026_level.cfg"}, out, err, env);
  // The folder is put back before the checks, since the paths of the other tests and the cleanup
  // should not depend on it.
  fs::current_path(previous);
  EXPECT_EQ(status, 0) << err.str();
  EXPECT_TRUE(out.str().ends_with(
      "wscfetch: next: wscfetch --add-entry ws/2027_level.cfg, then quellix ws/2027_level.cfg\n"))
      << out.str();
  // The entry still climbs two levels: it is relative to the configuration's folder, not to the
  // one the command was started from.
  EXPECT_EQ(w.read_bytes("basin/ws/2027_level.cfg"), config("level\\20270101_lvl.tb0", {kToday}));
}

TEST(NextYearName, TheYearItBeginsWithAndNothingElse) {
  // The next year takes the place of the leading four digits, and the rest of the name is kept;
  // the second case shows that no underscore has to follow.
  EXPECT_EQ(next_year_name("2026_level.cfg", 2026), "2027_level.cfg");
  EXPECT_EQ(next_year_name("2029level.cfg", 2029), "2030level.cfg");
  // An empty result means that no name can be made: here the name does not begin with the year
  // given, and below 9999 has no successor of four digits.
  EXPECT_EQ(next_year_name("2026_level.cfg", 2025), "");
  EXPECT_EQ(next_year_name("9999_level.cfg", 9999), "");
}

}  // namespace
}  // namespace quellix::wscfetch
