// The built wscfetch against the tests' server on 127.0.0.1, serving files
// that wscgen writes: every fault the provider or the network can show, and
// a forecaster's day end to end (wscfetch, then quellix) compared with the
// same files placed by hand. The configurations are built from today's date,
// so the programs run as they are, on Linux and under wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/calendar.hpp"
#include "common/version.hpp"
#include "tests/Utilities/watershed.hpp"
#include "tests/common/child_process.hpp"
#include "tests/common/system_headers.hpp"
#include "tests/wscfetch/test_server.hpp"

#ifndef _WIN32
#include <cstring>

#include "tests/common/interrupt_run.hpp"
#endif

namespace quellix::wscfetch {
namespace {

namespace fs = std::filesystem;
using testing::Reply;
using testing::TestServer;
using testing::Watershed;

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The words of `args`: parted at spaces, with a stretch in double or single
// quotes kept as one word (a path with spaces), as a shell would part them.
std::vector<std::string> words_of(const std::string& args) {
  std::vector<std::string> words;
  std::string word;
  char quote = 0;
  bool any = false;
  for (const char c : args) {
    if (quote != 0 ? c == quote : c == '"' || c == '\'') {
      quote = quote != 0 ? 0 : c;
      any = true;
    } else if (c == ' ' && quote == 0) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// Runs `program` with `args` in the folder `dir`, started directly rather than
// through a shell, so that what the program says and its status are its own.
ProgramRun run_in(const fs::path& dir, const std::string& program, const std::string& args,
                  const fs::path& scratch) {
  const testing::ChildResult r =
      testing::run_child(dir, program, words_of(args), {}, scratch, std::chrono::minutes(3));
  EXPECT_FALSE(r.timed_out) << program << " " << args;
  return {r.status, r.out, r.err};
}

std::string today_cday() {
  std::string today_yyyymmdd;
  date_time(system_local_time, today_yyyymmdd);
  return today_yyyymmdd;
}

std::string dashed(const std::string& today_yyyymmdd) {
  return today_yyyymmdd.substr(0, 4) + "-" + today_yyyymmdd.substr(4, 2) + "-" +
         today_yyyymmdd.substr(6, 2);
}

// The station numbers of a station list, in order.
std::vector<std::string> stations_of(const fs::path& list) {
  std::vector<std::string> out;
  std::istringstream in(slurp(list));
  for (std::string x, y, id; in >> x >> y >> id;) out.push_back(id);
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// wscgen writes a watershed in `root`: stations, downloads from `first` (8 digits).
void generate(const fs::path& root, int stations, int downloads, const std::string& first,
              const fs::path& scratch) {
  const std::string args = "--out \"" + root.string() + "\" --stations " +
                           std::to_string(stations) + " --downloads " + std::to_string(downloads) +
                           " --first-download " + dashed(first) + " --year " + first.substr(0, 4) +
                           " --days 3 --seed 11 --quiet";
  const ProgramRun g = run_in(fs::current_path(), QUELLIX_WSCGEN, args, scratch);
  ASSERT_EQ(g.status, 0) << g.err;
}

// The provider's tree under `server_root` for the files in `download`.
void publish(const fs::path& download, const fs::path& server_root) {
  fs::create_directories(server_root / "ON" / "daily");
  for (const auto& e : fs::directory_iterator(download)) {
    fs::copy_file(e.path(), server_root / "ON" / "daily" / e.path().filename(),
                  fs::copy_options::overwrite_existing);
  }
}

Reply status(int code, std::string body,
             std::vector<std::pair<std::string, std::string>> headers = {}) {
  Reply r;
  r.status = code;
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

std::string daily(const std::string& station) { return "ON_" + station + "_daily_hydrometric.csv"; }

TEST(WscfetchProgram, EveryFaultLeavesNoPartialFileAndNoFileThatIsNotTheProviders) {
  const std::string today_yyyymmdd = today_cday();
  Watershed w;
  const fs::path gen = w.path("gen");
  generate(gen, 12, 1, today_yyyymmdd, w.dir());
  if (today_cday() != today_yyyymmdd) GTEST_SKIP() << "the date changed during the test";
  const fs::path work = gen / "basin" / "watershed";
  const fs::path served = gen / "wsc" / today_yyyymmdd;
  // The generated download is what the server publishes; today's folder starts empty.
  publish(served, w.path("site"));
  fs::rename(served, w.path("published"));
  const std::vector<std::string> ids = stations_of(work / "level_station_list.xyz");
  ASSERT_EQ(ids.size(), 12u);
  const auto path = [&ids](std::size_t k) { return "/ON/daily/" + daily(ids[k]); };
  const auto file = [&](std::size_t k) { return slurp(w.path("published") / daily(ids[k])); };

  TestServer server(w.path("site"));
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  Reply from_file;
  from_file.serve_file = true;
  const std::string heading = lines_of(file(0))[0];
  server.script(path(1), {status(404, "<html>Not Found</html>")});
  server.script(path(2), {status(500, "oops"), from_file});
  server.script(path(3), {status(503, "later", {{"Retry-After", "1"}}), from_file});
  server.script(path(4), {status(200, "<!DOCTYPE html><html><body>Maintenance</body></html>")});
  Reply cut;
  cut.body = file(5).substr(0, 300);
  cut.declared_length = file(5).size();
  server.script(path(5), {cut});
  Reply slow = from_file;
  slow.delay_ms = 3500;
  server.script(path(6), {slow});
  server.script(path(7), {status(302, "", {{"Location", "/moved" + path(7)}})});
  server.set_file("/moved" + path(7), file(7), 1700000000);
  server.script(path(8), {status(200, file(0))});
  server.script(path(9), {status(403, "forbidden")});
  server.script(path(10), {status(429, "slow down", {{"Retry-After", "0"}}), from_file});
  server.script(path(11), {status(200, heading + "\r\n")});

  const std::string args = "--base-url " + server.base_url() +
                           " --timeout 2 --retries 1 --jobs 6 " + today_yyyymmdd.substr(0, 4) +
                           "_level.cfg";
  const ProgramRun r = run_in(work, WSCFETCH_BINARY, args, w.dir());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const auto out = lines_of(r.out);
  ASSERT_EQ(out.size(), 12u) << r.out << r.err;
  const auto line_of = [&](std::size_t k) { return out[k].substr(0, 19); };
  const auto reason_of = [&](std::size_t k) { return out[k].substr(20); };
  for (std::size_t k : {0u, 2u, 3u, 7u, 10u, 11u}) {
    EXPECT_EQ(line_of(k), ids[k] + "  new       ") << out[k];
  }
  EXPECT_EQ(out[1], ids[1] + "  missing    no real-time file (HTTP 404)");
  EXPECT_EQ(reason_of(4), "rejected: an HTML page, not the provider's CSV file");
  // Cut short: seen by the transport (libcurl, WinHTTP) or by the length check.
  EXPECT_EQ(line_of(5), ids[5] + "  failed    ") << out[5];
  EXPECT_TRUE(out[5].ends_with("after 2 attempts")) << out[5];
  EXPECT_EQ(reason_of(6), "timed out after 2 attempts");
  EXPECT_EQ(reason_of(8), "rejected: line 2 is a reading of another station, " + ids[0]);
  EXPECT_EQ(reason_of(9), "HTTP 403");
  EXPECT_NE(r.err.find("wscfetch: warning: " + ids[11] +
                       ": the provider's file holds its heading only, no reading; saved"),
            std::string::npos)
      << r.err;

  // What was saved is byte for byte what was served; nothing else is in the folder.
  const fs::path today = work.parent_path().parent_path() / "wsc" / today_yyyymmdd;
  std::vector<std::string> expected;
  for (std::size_t k : {0u, 2u, 3u, 7u, 10u}) {
    EXPECT_EQ(slurp(today / daily(ids[k])), file(k)) << ids[k];
    expected.push_back(daily(ids[k]));
  }
  EXPECT_EQ(slurp(today / daily(ids[11])), heading + "\r\n");
  expected.push_back(daily(ids[11]));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(today), expected);

  // Retries: once after 500, 503 and 429, not after 403 or 404; Retry-After: 1 waited for.
  EXPECT_EQ(server.requests(path(1)).size(), 1u);
  EXPECT_EQ(server.requests(path(2)).size(), 2u);
  ASSERT_EQ(server.requests(path(3)).size(), 2u);
  EXPECT_GE(server.requests(path(3))[1].when - server.requests(path(3))[0].when,
            std::chrono::milliseconds(900));
  EXPECT_EQ(server.requests(path(9)).size(), 1u);
  EXPECT_EQ(server.requests(path(10)).size(), 2u);
  EXPECT_EQ(server.requests(path(0))[0].headers.at("user-agent").substr(0, 9), "wscfetch/");
  EXPECT_EQ(server.requests(path(0))[0].headers.count("if-modified-since"), 0u);

  // A second run: today's files ask If-Modified-Since and 304 keeps them; a
  // rejected body leaves today's earlier file as it was.
  server.script(path(2), {status(200, "<html>error page</html>")});
  const ProgramRun again = run_in(work, WSCFETCH_BINARY, args, w.dir());
  const auto out2 = lines_of(again.out);
  ASSERT_EQ(out2.size(), 12u) << again.out << again.err;
  EXPECT_EQ(out2[0].substr(0, 19), ids[0] + "  unchanged ") << out2[0];
  EXPECT_EQ(server.requests(path(0)).size(), 2u);
  EXPECT_EQ(server.requests(path(0))[1].headers.count("if-modified-since"), 1u);
  EXPECT_EQ(out2[2].substr(20, 60), "rejected: an HTML page, not the provider's CSV file; today's")
      << out2[2];
  EXPECT_EQ(slurp(today / daily(ids[2])), file(2));
  EXPECT_EQ(names_in(today), expected);
}

// A watershed of `stations` stations whose server publishes today's files and
// whose today's folder starts empty; its configuration ends with today's entry.
struct Published {
  std::string today_yyyymmdd;
  fs::path work, today, site;
  std::vector<std::string> ids;
  std::string file(std::size_t k) const { return slurp(site / "ON" / "daily" / daily(ids[k])); }
  std::string path(std::size_t k) const { return "/ON/daily/" + daily(ids[k]); }
  std::string cfg() const { return today_yyyymmdd.substr(0, 4) + "_level.cfg"; }
};

Published publish_today(Watershed& w, int stations) {
  Published p;
  p.today_yyyymmdd = today_cday();
  const fs::path gen = w.path("gen");
  generate(gen, stations, 1, p.today_yyyymmdd, w.dir());
  p.work = gen / "basin" / "watershed";
  p.today = gen / "wsc" / p.today_yyyymmdd;
  p.site = w.path("site");
  publish(p.today, p.site);
  fs::remove_all(p.today);
  p.ids = stations_of(p.work / "level_station_list.xyz");
  return p;
}

// The first `n` lines of `text`, each with its line end.
std::string first_lines(const std::string& text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) at = text.find('\n', at) + 1;
  return text.substr(0, at);
}

TEST(WscfetchProgram, TodaysFileIsNeverCutOrMadeWorseAndADamagedOneIsRepaired) {
  Watershed w;
  const Published p = publish_today(w, 4);
  if (today_cday() != p.today_yyyymmdd) GTEST_SKIP() << "the date changed during the test";
  ASSERT_EQ(p.ids.size(), 4u);
  TestServer server(p.site);
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  // 3: a body without Content-Length whose connection closed mid-line, then the whole.
  Reply cut;
  // Cut a few bytes before a line end, so that it is mid-line whatever the
  // day's lines are (a cut at a fixed offset could land just after one).
  const std::string& whole3 = p.file(3);
  cut.body = whole3.substr(0, whole3.find('\n', whole3.size() / 2) - 5);
  cut.no_length = true;
  Reply from_file;
  from_file.serve_file = true;
  server.script(p.path(3), {from_file, cut, from_file});  // the first run's, then these
  const std::string args = "--base-url " + server.base_url() + " --retries 1 " + p.cfg();
  ProgramRun r = run_in(p.work, WSCFETCH_BINARY, args, w.dir());
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  // 0: the server falls back to an older copy; 1: to its heading alone.
  const std::string older = first_lines(p.file(0), lines_of(p.file(0)).size() / 2);
  const std::string heading = first_lines(p.file(1), 1);
  server.script(p.path(0), {status(200, older)});
  server.script(p.path(1), {status(200, heading)});
  // 2: today's file was cut in the middle of a line; the server would say 304.
  const std::string whole2 = p.file(2);
  { std::ofstream(p.today / daily(p.ids[2]), std::ios::binary) << whole2.substr(0, 700); }

  r = run_in(p.work, WSCFETCH_BINARY, args, w.dir());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const auto out = lines_of(r.out);
  ASSERT_EQ(out.size(), 4u) << r.out << r.err;
  const auto latest = [](const std::string& file) {
    const auto lines = lines_of(file);
    const std::string& last = lines.back();
    return last.substr(8, last.find(',', 8) - 8);
  };
  EXPECT_EQ(out[0], p.ids[0] + "  failed     the server's file ends at " + latest(older) +
                        ", today's file at " + latest(p.file(0)) + ": kept");
  EXPECT_EQ(out[1], p.ids[1] +
                        "  failed     the server's file ends at its heading (no reading), "
                        "today's file at " +
                        latest(p.file(1)) + ": kept");
  EXPECT_EQ(slurp(p.today / daily(p.ids[0])), p.file(0));
  EXPECT_EQ(slurp(p.today / daily(p.ids[1])), p.file(1));
  EXPECT_EQ(out[2].substr(0, 19), p.ids[2] + "  new       ") << out[2];
  EXPECT_EQ(slurp(p.today / daily(p.ids[2])), whole2);
  EXPECT_EQ(server.requests(p.path(2)).back().headers.count("if-modified-since"), 0u);
  EXPECT_NE(r.err.find("wscfetch: warning: " + p.ids[2] +
                       ": today's file did not pass the check (the last line has no line end: "
                       "cut short): replaced by the server's"),
            std::string::npos)
      << r.err;
  // Fetched again: the file as a new one, never the half.
  EXPECT_EQ(server.requests(p.path(3)).size(), 3u);  // the first run's, the cut one, the whole one
  EXPECT_EQ(out[3].substr(0, 19), p.ids[3] + "  unchanged ") << out[3];
  EXPECT_EQ(slurp(p.today / daily(p.ids[3])), p.file(3));

  // Cut every time, with no file of today: failed, and nothing is saved.
  fs::remove(p.today / daily(p.ids[3]));
  server.script(p.path(3), {cut});
  r = run_in(p.work, WSCFETCH_BINARY, args, w.dir());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      lines_of(r.out)[3],
      p.ids[3] +
          "  failed     the transfer ended before the whole file came (the last line has no line "
          "end) after 2 "
          "attempts")
      << r.out;
  EXPECT_FALSE(fs::exists(p.today / daily(p.ids[3])));
}

TEST(WscfetchProgram, AWrongAddressOrPrefixIsAFailureThatNamesWhatWasAsked) {
  Watershed w;
  const Published p = publish_today(w, 2);
  if (today_cday() != p.today_yyyymmdd) GTEST_SKIP() << "the date changed during the test";
  TestServer server(p.site);
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  const ProgramRun r = run_in(p.work, WSCFETCH_BINARY,
                              "--base-url " + server.base_url() + "/csv " + p.cfg(), w.dir());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const auto err = lines_of(r.err);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), "wscfetch: no station has a file at the provider: " + server.base_url() +
                            "/csv/ON/daily/" + daily(p.ids[0]) + " (asked for " + p.ids[0] +
                            ") gave no real-time file (HTTP 404); check the base address "
                            "(--base-url) and the province prefix ON_ of the last entry of " +
                            p.cfg());
}

#ifndef _WIN32
// Starts `program` with `args` in `dir` (standard output and error into
// `scratch`/<name>.out and .err); its process id.
pid_t start_in(const fs::path& dir, const std::string& program, std::vector<std::string> args,
               const fs::path& scratch, const std::string& name) {
  const std::string out = (scratch / (name + ".out")).string();
  const std::string err = (scratch / (name + ".err")).string();
  std::fflush(nullptr);  // else the child's stdio would write the parent's buffers again
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    std::freopen(out.c_str(), "w", stdout);
    std::freopen(err.c_str(), "w", stderr);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(121);
  }
  return pid;
}

int wait_for(pid_t pid) {
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
#endif

TEST(WscfetchProgram, TwoRunsAtOnceAddTodaysEntryOnceAndAKilledRunLeavesNoLock) {
#ifdef _WIN32
  GTEST_SKIP() << "runs processes side by side and kills one: POSIX only";
#else
  Watershed w;
  Published p = publish_today(w, 2);
  if (today_cday() != p.today_yyyymmdd) GTEST_SKIP() << "the date changed during the test";
  // The configuration ends with an entry of last year: --add-entry adds today's.
  const std::string today_line = "..\\..\\wsc\\" + p.today_yyyymmdd + "\\ON_";
  const std::string old_line =
      "..\\..\\wsc\\" + std::to_string(std::stoi(p.today_yyyymmdd.substr(0, 4)) - 1) + "1231\\ON_";
  std::string cfg = slurp(p.work / p.cfg());
  ASSERT_NE(cfg.find(today_line), std::string::npos) << cfg;
  cfg.replace(cfg.find(today_line), today_line.size(), old_line);
  { std::ofstream(p.work / p.cfg(), std::ios::binary) << cfg; }

  TestServer server(p.site);
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  Reply slow;
  slow.serve_file = true;
  slow.delay_ms = 1500;
  for (std::size_t k = 0; k < p.ids.size(); ++k) server.script(p.path(k), {slow});
  const std::vector<std::string> args = {"--add-entry", "--base-url", server.base_url(), p.cfg()};
  const pid_t a = start_in(p.work, WSCFETCH_BINARY, args, w.dir(), "a");
  const pid_t b = start_in(p.work, WSCFETCH_BINARY, args, w.dir(), "b");
  EXPECT_EQ(wait_for(a), 0) << slurp(w.dir() / "a.err");
  EXPECT_EQ(wait_for(b), 0) << slurp(w.dir() / "b.err");
  const std::string both = slurp(w.dir() / "a.err") + slurp(w.dir() / "b.err");
  const auto count = [&both](const std::string& what) {
    std::size_t n = 0;
    for (auto at = both.find(what); at != std::string::npos; at = both.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(": added the entry " + today_line), 1u) << both;
  EXPECT_EQ(count("waiting for it to end"), 1u) << both;
  std::string expected = cfg;
  const std::string eol = cfg.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  expected.insert(expected.find(old_line) + old_line.size() + eol.size(), today_line + eol);
  EXPECT_EQ(slurp(p.work / p.cfg()), expected);

  // A run killed while it downloads: the next one neither waits nor fails.
  Reply stuck = slow;
  stuck.delay_ms = 60000;
  server.script(p.path(0), {stuck});
  const pid_t killed = start_in(p.work, WSCFETCH_BINARY, args, w.dir(), "killed");
  const std::size_t seen = server.requests(p.path(0)).size();
  for (int i = 0; i < 200 && server.requests(p.path(0)).size() == seen; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GT(server.requests(p.path(0)).size(), seen) << "the run did not start";
  ::kill(killed, SIGKILL);
  EXPECT_EQ(wait_for(killed), -1);
  server.script(p.path(0), {slow});
  const ProgramRun after =
      run_in(p.work, WSCFETCH_BINARY, "--base-url " + server.base_url() + " " + p.cfg(), w.dir());
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.err.find("waiting"), std::string::npos) << after.err;
#endif
}

// One-byte text as UTF-16 LE with its byte-order mark, as Notepad saves "Unicode".
std::string utf16_le(const std::string& text) {
  std::string out("\xFF\xFE");
  for (const char c : text) out.append({c, '\0'});
  return out;
}

// A configuration saved by Notepad as "Unicode" (UTF-16 LE, CRLF) whose
// entries are quoted for a folder with a blank: --add-entry keeps it so, a
// second run does not add the entry again, and the run reads the old entries
// and today's from the rewritten file.
TEST(WscfetchProgram, AddEntryKeepsAUtf16ConfigurationWithQuotedEntriesReadable) {
  Watershed w;
  Published p = publish_today(w, 2);
  if (today_cday() != p.today_yyyymmdd) GTEST_SKIP() << "the date changed during the test";
  fs::rename(w.path("gen/wsc"), w.path("gen/donnees wsc"));
  const std::string year = p.today_yyyymmdd.substr(0, 4);
  const std::string last_year = std::to_string(std::stoi(year) - 1);
  std::string text;
  for (const std::string& line : lines_of(slurp(p.work / p.cfg()))) {
    if (!line.starts_with("..\\..\\")) text += line + "\r\n";
  }
  const std::vector<std::string> old = {"..\\..\\donnees wsc\\" + last_year + "1130\\ON_",
                                        "..\\..\\donnees wsc\\" + last_year + "1231\\ON_"};
  for (const std::string& e : old) text += "\"" + e + "\"\r\n";
  const std::string today = "..\\..\\donnees wsc\\" + p.today_yyyymmdd + "\\ON_";
  { std::ofstream(p.work / p.cfg(), std::ios::binary) << utf16_le(text); }

  TestServer server(p.site);
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  Reply from_file;
  from_file.serve_file = true;
  for (std::size_t k = 0; k < p.ids.size(); ++k) server.script(p.path(k), {from_file, from_file});
  const std::string args = "--add-entry --base-url " + server.base_url() + " " + p.cfg();
  ProgramRun r = run_in(p.work, WSCFETCH_BINARY, args, w.dir());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find(": added the entry " + today), std::string::npos) << r.err;
  const std::string rewritten = utf16_le(text + "\"" + today + "\"\r\n");
  EXPECT_EQ(slurp(p.work / p.cfg()), rewritten);

  // The second run of the day finds today's entry: the file stays as it is.
  r = run_in(p.work, WSCFETCH_BINARY, args, w.dir());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("added"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(p.work / p.cfg()), rewritten);

  // The run reads the rewritten file: the old entries, then today's, which finds its files.
  const ProgramRun check = run_in(p.work, QUELLIX_BINARY, "--check " + p.cfg(), w.dir());
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  std::vector<std::string> read;
  for (const std::string& line : lines_of(check.out)) {
    if (line.starts_with("download ")) read.push_back(line.substr(line.find(": ") + 2));
  }
  const std::vector<std::string> expected = {old[0], old[1], today};
  EXPECT_EQ(read, expected) << check.out;
  EXPECT_NE(check.out.find("  2 of 2 station files found"), std::string::npos) << check.out;
}

// --entry-only, the program as a script runs it: today's entry added, and no
// request reaches the provider's server.
TEST(WscfetchProgram, EntryOnlyAddsTodaysEntryAndAsksTheServerNothing) {
  Watershed w;
  const Published p = publish_today(w, 2);
  if (today_cday() != p.today_yyyymmdd) GTEST_SKIP() << "the date changed during the test";
  const std::string last_year = std::to_string(std::stoi(p.today_yyyymmdd.substr(0, 4)) - 1);
  std::string text;
  for (const std::string& line : lines_of(slurp(p.work / p.cfg()))) {
    if (!line.starts_with("..\\..\\")) text += line + "\n";
  }
  text += "..\\..\\wsc\\" + last_year + "1231\\ON_\n";
  { std::ofstream(p.work / p.cfg(), std::ios::binary) << text; }
  TestServer server(p.site);
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  const ProgramRun r =
      run_in(p.work, WSCFETCH_BINARY,
             "--entry-only --base-url " + server.base_url() + " " + p.cfg(), w.dir());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(slurp(p.work / p.cfg()), text + "..\\..\\wsc\\" + p.today_yyyymmdd + "\\ON_\n");
  for (std::size_t k = 0; k < p.ids.size(); ++k) EXPECT_TRUE(server.requests(p.path(k)).empty());
  EXPECT_FALSE(fs::exists(p.today / daily(p.ids[0])));
}

// A pipe under today's file's name: the run looks at it without waiting
// (and so never holds the download folder's lock for ever), reports that
// station without storing over it, and fetches the others.
TEST(WscfetchProgram, APipeInTodaysFolderIsReportedAndNeverWaitedOn) {
#ifdef _WIN32
  GTEST_SKIP() << "named pipes in a folder: POSIX only";
#else
  Watershed w;
  const Published p = publish_today(w, 2);
  if (today_cday() != p.today_yyyymmdd) GTEST_SKIP() << "the date changed during the test";
  TestServer server(p.site);
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  fs::create_directories(p.today);
  const fs::path pipe = p.today / daily(p.ids[0]);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const testing::ChildResult r = testing::run_child(
      p.work, WSCFETCH_BINARY, {"--base-url", server.base_url(), p.cfg()}, {}, w.dir());
  ASSERT_FALSE(r.timed_out) << "wscfetch waited on the pipe";
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const auto out = lines_of(r.out);
  ASSERT_EQ(out.size(), 2u) << r.out << r.err;
  EXPECT_EQ(out[0], p.ids[0] + "  failed     ../../wsc/" + p.today_yyyymmdd + "/" +
                        daily(p.ids[0]) + " is not a file: the download is not stored over it");
  EXPECT_EQ(out[1].substr(0, 19), p.ids[1] + "  new       ") << out[1];
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(slurp(p.today / daily(p.ids[1])), p.file(1));

  // quellix, run next, names the pipe and does not wait on it either.
  const testing::ChildResult q =
      testing::run_child(p.work, QUELLIX_BINARY, {"--quiet", p.cfg()}, {}, w.dir());
  ASSERT_FALSE(q.timed_out) << "quellix waited on the pipe";
  EXPECT_NE(q.err.find("warning: ..\\..\\wsc\\" + p.today_yyyymmdd + "\\" + daily(p.ids[0]) +
                       " is not a file"),
            std::string::npos)
      << q.err;
#endif
}

// SIGINT, SIGTERM and SIGHUP while station files are saved: the temporary
// files are removed, each of today's files is the earlier one or the whole new
// one, the run says in one line how many it stored (and, with --add-entry,
// that today's entry was added), and it ends by the signal (128 + its number
// from a shell).
TEST(WscfetchProgram, AnInterruptWhileFilesAreSavedLeavesNoTemporaryFile) {
#ifdef _WIN32
  GTEST_SKIP() << "sends POSIX signals";
#else
  Watershed w;
  const Published p = publish_today(w, 6);
  if (today_cday() != p.today_yyyymmdd) GTEST_SKIP() << "the date changed during the test";
  TestServer server(p.site);
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  // Files of some 15 MB, so that saving one (written, then put on disk) takes a while.
  std::vector<std::string> bodies, earlier;
  for (std::size_t k = 0; k < p.ids.size(); ++k) {
    const std::string file = p.file(k);
    const std::string lines = file.substr(file.find('\n') + 1);
    std::string body = file.substr(0, file.find('\n') + 1);
    while (body.size() < 15u << 20) body += lines;
    Reply big;
    big.body = body;
    server.script(p.path(k), {big});
    bodies.push_back(std::move(body));
    earlier.push_back(first_lines(file, 3));
  }
  // The configuration whose last entry is of an earlier day, for --add-entry
  // to add today's.
  const std::string config = slurp(p.work / p.cfg());
  std::string without_today = config;
  without_today.replace(without_today.rfind(p.today_yyyymmdd), p.today_yyyymmdd.size(), "20000101");
  bool add_entry = false;
  const auto reset = [&] {
    fs::create_directories(p.today);
    for (const auto& name : testing::temporaries_in(p.today)) fs::remove(p.today / name);
    for (std::size_t k = 0; k < p.ids.size(); ++k) {
      std::ofstream(p.today / daily(p.ids[k]), std::ios::binary) << earlier[k];
    }
    std::ofstream(p.work / p.cfg(), std::ios::binary) << (add_entry ? without_today : config);
  };
  const struct {
    int sig;
    bool add_entry;
    const char* name;
  } cases[] = {{SIGINT, false, "SIGINT"}, {SIGTERM, true, "SIGTERM"}, {SIGHUP, false, "SIGHUP"}};
  for (const auto& c : cases) {
    const int sig = c.sig;
    add_entry = c.add_entry;
    SCOPED_TRACE(::strsignal(sig));
    std::vector<std::string> args{"--jobs", "2", "--base-url", server.base_url(), p.cfg()};
    if (add_entry) args.insert(args.begin(), "--add-entry");
    const int raw = testing::interrupt_while_writing(p.work, WSCFETCH_BINARY, args,
                                                     w.path("run.log"), p.today, sig, reset);
    ASSERT_NE(raw, -1) << "no run was caught while it saved a file";
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == sig)
        << (WIFEXITED(raw) ? "exit status " + std::to_string(WEXITSTATUS(raw)) : "signal") << "\n"
        << slurp(w.path("run.log"));
    EXPECT_EQ(testing::temporaries_in(p.today), std::vector<std::string>{});
    std::size_t stored = 0;
    for (std::size_t k = 0; k < p.ids.size(); ++k) {
      const std::string now = slurp(p.today / daily(p.ids[k]));
      EXPECT_TRUE(now == earlier[k] || now == bodies[k]) << p.ids[k] << ": " << now.size();
      stored += now == bodies[k] ? 1 : 0;
    }
    const std::string said = "wscfetch: stopped by a signal (" + std::string(c.name) +
                             "): " + std::to_string(stored) + " of " +
                             std::to_string(p.ids.size()) + " station files stored" +
                             (add_entry ? ", today's entry added" : "") + "\n";
    const std::string log = slurp(w.path("run.log"));
    EXPECT_NE(log.find(said), std::string::npos) << log;
    EXPECT_EQ(log.find("stopped by a signal"), log.rfind("stopped by a signal")) << log;
  }
#endif
}

// A self-signed certificate for 127.0.0.1, made with the openssl command in
// `dir`: false when that command is not there.
bool make_certificate(const fs::path& dir) {
  const std::string line =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
      "subjectAltName=IP:127.0.0.1 -keyout '" +
      (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
  return std::system(line.c_str()) == 0 && fs::exists(dir / "cert.pem");
}

TEST(WscfetchProgram, TlsCertificatesAreVerifiedAndTrustedOnlyAsDocumented) {
  if (!TestServer::tls_available()) {
    GTEST_SKIP() << "the tests' HTTPS server needs OpenSSL, which this build (Windows) lacks; "
                    "the Linux build runs this test";
  }
  Watershed w;
  if (!make_certificate(w.dir())) {
    GTEST_SKIP() << "the openssl command is not installed (apt-get install openssl): no "
                    "certificate to test with";
  }
  const Published p = publish_today(w, 2);
  if (today_cday() != p.today_yyyymmdd) GTEST_SKIP() << "the date changed during the test";
  TestServer server(p.site);
  std::string error;
  ASSERT_TRUE(
      server.start_tls((w.dir() / "cert.pem").string(), (w.dir() / "key.pem").string(), error))
      << error;
  ASSERT_TRUE(server.base_url().starts_with("https://"));

  // Not trusted by default: each station failed with the reason, no file.
  ProgramRun r =
      run_in(p.work, WSCFETCH_BINARY, "--base-url " + server.base_url() + " " + p.cfg(), w.dir());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const auto out = lines_of(r.out);
  ASSERT_EQ(out.size(), 2u) << r.out;
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(out[k].substr(0, 61),
              p.ids[k] + "  failed     the server's certificate is not trusted (")
        << out[k];
    EXPECT_NE(out[k].find("self-signed certificate"), std::string::npos) << out[k];
    EXPECT_TRUE(server.requests(p.path(k)).empty());
  }
  EXPECT_TRUE(!fs::exists(p.today) || fs::is_empty(p.today));

  // Trusted with --ca-file (named from where wscfetch starts): the files as served.
  const std::string trusted = "--ca-file '" + (w.dir() / "cert.pem").string() + "' --base-url " +
                              server.base_url() + " " + p.cfg();
  r = run_in(p.work, WSCFETCH_BINARY, trusted, w.dir());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(slurp(p.today / daily(p.ids[k])), p.file(k));

  // A redirect from https to http is refused, even to a server that has the file.
  TestServer plain(p.site);
  ASSERT_TRUE(plain.start(error)) << error;
  fs::remove(p.today / daily(p.ids[0]));
  server.script(p.path(0), {status(302, "", {{"Location", plain.base_url() + p.path(0)}})});
  r = run_in(p.work, WSCFETCH_BINARY, trusted, w.dir());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(lines_of(r.out)[0].starts_with(
      p.ids[0] + "  failed     the server redirected from https to http, which is refused ("))
      << r.out;
  EXPECT_TRUE(plain.requests(p.path(0)).empty());
  EXPECT_FALSE(fs::exists(p.today / daily(p.ids[0])));

  // A --ca-file that cannot be read stops the run before anything is fetched.
  r = run_in(p.work, WSCFETCH_BINARY,
             "--ca-file no-such.pem --base-url " + server.base_url() + " " + p.cfg(), w.dir());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("wscfetch: cannot read the --ca-file "), std::string::npos) << r.err;
}

// Everything a product holds apart from its creation date.
std::string without_creation_date(const std::string& product) {
  std::string out;
  for (const auto& line : lines_of(product)) {
    if (!line.starts_with(":CreationDate")) out += line + "\n";
  }
  return out;
}

TEST(WscfetchProgram, AForecastersDayGivesTheProductOfTheSameFilesPlacedByHand) {
  const std::string today_yyyymmdd = today_cday();
  if (today_yyyymmdd.substr(4) == "0101")
    GTEST_SKIP() << "on 1 January the run writes no hour of the year";
  // Yesterday, by the calendar's own rules.
  int y = std::stoi(today_yyyymmdd.substr(0, 4)), m = std::stoi(today_yyyymmdd.substr(4, 2)),
      d = std::stoi(today_yyyymmdd.substr(6, 2)) - 1;
  if (d == 0) {
    --m;
    d = days_in_month_every_fourth(y, m);
  }
  char yesterday[9];
  std::snprintf(yesterday, sizeof yesterday, "%04d%02d%02d", y, m, d);
  const std::string year = today_yyyymmdd.substr(0, 4);

  Watershed w;
  // By hand: both downloads placed by wscgen, the configuration naming both.
  generate(w.path("hand"), 4, 2, yesterday, w.dir());
  if (today_cday() != today_yyyymmdd) GTEST_SKIP() << "the date changed during the test";
  const fs::path hand = w.path("hand/basin/watershed");
  const std::string cfg = year + "_level.cfg";
  ASSERT_TRUE(fs::exists(w.path("hand/wsc/" + today_yyyymmdd))) << "wscgen's downloads are daily";

  // Fetched: yesterday's download only, and a configuration that ends with it.
  fs::copy(w.path("hand"), w.path("fetched"), fs::copy_options::recursive);
  fs::remove_all(w.path("fetched/wsc/" + today_yyyymmdd));
  const fs::path fetched = w.path("fetched/basin/watershed");
  const std::string hand_cfg = slurp(hand / cfg);
  const std::string today_line = "..\\..\\wsc\\" + today_yyyymmdd + "\\ON_";
  const std::size_t at = hand_cfg.find(today_line);
  ASSERT_NE(at, std::string::npos) << hand_cfg;
  {
    std::ofstream(fetched / cfg, std::ios::binary)
        << hand_cfg.substr(0, at) + hand_cfg.substr(hand_cfg.find('\n', at) + 1);
  }
  publish(w.path("hand/wsc/" + today_yyyymmdd), w.path("site"));
  TestServer server(w.path("site"));
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;

  const ProgramRun f = run_in(fetched, WSCFETCH_BINARY,
                              "--add-entry --base-url " + server.base_url() + " " + cfg, w.dir());
  ASSERT_EQ(f.status, 0) << f.out << f.err;
  EXPECT_EQ(slurp(fetched / cfg), hand_cfg);
  for (const auto& id : stations_of(hand / "level_station_list.xyz")) {
    EXPECT_EQ(slurp(w.path("fetched/wsc/" + today_yyyymmdd) / daily(id)),
              slurp(w.path("hand/wsc/" + today_yyyymmdd) / daily(id)))
        << id;
  }

  const ProgramRun by_hand = run_in(hand, QUELLIX_BINARY, cfg, w.dir());
  const ProgramRun after_fetch = run_in(fetched, QUELLIX_BINARY, cfg, w.dir());
  ASSERT_EQ(by_hand.status, 0) << by_hand.out;
  EXPECT_EQ(after_fetch.status, by_hand.status) << after_fetch.out;
  for (const char* product : {"20260101_lvl.tb0", "regl_lvl.tb0", "glb_lvl.tb0"}) {
    std::string name = product;
    if (name.starts_with("2026")) name = year + "0101_lvl.tb0";
    const std::string a = slurp(hand / "level" / name), b = slurp(fetched / "level" / name);
    ASSERT_FALSE(a.empty()) << name;
    EXPECT_EQ(without_creation_date(b), without_creation_date(a)) << name;
  }
}

// --help, -h and --version answer on standard output with status 0; a usage
// error (an unknown option, a bad value, no CONFIG) is named on standard error
// before the usage, status 2; nothing else is said and no file is made.
TEST(WscfetchProgram, HelpVersionAndUsageErrorsInTheToolsetsStyle) {
  struct Row {
    const char* program;
    const char* name;
    const char* args;
    int status;
    std::string first_line;  // on standard output for status 0, else on standard error
    std::string second_line;
  };
  const std::string version = kVersion;
  const std::string server_help = "wscfetch_test_server " + version +
                                  ": a folder served like the provider's on 127.0.0.1, for "
                                  "trying wscfetch";
  const std::vector<Row> rows = {
      {WSCFETCH_BINARY, "wscfetch", "--help", 0,
       "wscfetch " + version + ": today's provider files of a watershed, before its run",
       "usage: wscfetch [options] CONFIG"},
      {WSCFETCH_BINARY, "wscfetch", "-h", 0,
       "wscfetch " + version + ": today's provider files of a watershed, before its run",
       "usage: wscfetch [options] CONFIG"},
      {WSCFETCH_BINARY, "wscfetch", "--version", 0, "wscfetch " + version, ""},
      {WSCFETCH_BINARY, "wscfetch", "--bogus 2026_level.cfg", 2, "wscfetch: unknown option --bogus",
       "usage: wscfetch [options] CONFIG"},
      {WSCFETCH_BINARY, "wscfetch", "--no-such-option 2026_level.cfg", 2,
       "wscfetch: unknown option --no-such-option", "usage: wscfetch [options] CONFIG"},
      {WSCFETCH_BINARY, "wscfetch", "--jobs 0 2026_level.cfg", 2,
       "wscfetch: --jobs must be a whole number from 1 to 32, not \"0\"",
       "usage: wscfetch [options] CONFIG"},
      {WSCFETCH_BINARY, "wscfetch", "", 2, "wscfetch: CONFIG is missing",
       "usage: wscfetch [options] CONFIG"},
      {WSCFETCH_TEST_SERVER, "server", "--help", 0, server_help,
       "usage: wscfetch_test_server ROOT"},
      {WSCFETCH_TEST_SERVER, "server", "-h", 0, server_help, "usage: wscfetch_test_server ROOT"},
      {WSCFETCH_TEST_SERVER, "server", "--version", 0, "wscfetch_test_server " + version, ""},
      {WSCFETCH_TEST_SERVER, "server", "--bogus", 2, "wscfetch_test_server: unknown option --bogus",
       "usage: wscfetch_test_server ROOT"},
      {WSCFETCH_TEST_SERVER, "server", "", 2, "usage: wscfetch_test_server ROOT",
       "  Serves the files under ROOT (laid out as the provider's: ON/daily/...) on"},
  };
  Watershed w;
  w.mkdir("ws");
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + row.args);
    const ProgramRun r = run_in(w.path("ws"), row.program, row.args, w.dir());
    EXPECT_EQ(r.status, row.status);
    const std::string& said = row.status == 0 ? r.out : r.err;
    EXPECT_EQ(row.status == 0 ? r.err : r.out, "");
    const std::vector<std::string> lines = lines_of(said);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], row.first_line);
    if (row.second_line.empty()) {
      EXPECT_EQ(lines.size(), 1u) << said;
    } else {
      ASSERT_GE(lines.size(), 2u) << said;
      EXPECT_EQ(lines[1], row.second_line);
    }
  }
  EXPECT_TRUE(fs::is_empty(w.path("ws")));
}

// On Windows an argument that begins with a slash and names no file is an
// option written by habit: every program refuses it as unknown (status 2,
// named before the usage) instead of taking it for a name, and "/?" stays the
// usage. Elsewhere such an argument is a path (the tests of each program).
TEST(WscfetchProgram, SlashOptionsAreUnknownOptionsOnWindows) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows' rule: the Windows build runs this test";
#else
  struct Row {
    const char* program;
    std::string args, first_line, usage;
  };
  const std::vector<Row> rows = {
      {QUELLIX_BINARY, "/q 2026_level.cfg", "quellix: unknown option /q", "usage: quellix"},
      {WSCFETCH_BINARY, "/add-entry 2026_level.cfg", "wscfetch: unknown option /add-entry",
       "usage: wscfetch"},
      {TB0PLOT_BINARY, "/c levels.tb0", "tb0plot: unknown option /c", "usage: tb0plot"},
      {QUELLIX_WSCGEN, "/q", "wscgen: unknown option /q", "usage: wscgen"},
  };
  Watershed w;
  w.mkdir("ws");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.first_line);
    const ProgramRun r = run_in(w.path("ws"), row.program, row.args, w.dir());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_GE(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0], row.first_line);
    EXPECT_EQ(lines[1].rfind(row.usage, 0), 0u) << lines[1];
    const ProgramRun help = run_in(w.path("ws"), row.program, "/?", w.dir());
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find(row.usage), std::string::npos) << help.out;
  }
  EXPECT_TRUE(fs::is_empty(w.path("ws")));
#endif
}

}  // namespace
}  // namespace quellix::wscfetch
