// How a run ends never loses or falsifies what it leaves: a closed standard
// output or error, a signal while the morning page is written, a run killed
// outright, and products that are symbolic links into another folder. The
// endings are those of the built program (POSIX: pipes, signals, links).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/Utilities/watershed.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tests/common/child_process.hpp"
#include "tests/common/faketime.hpp"
#include "tests/common/interrupt_run.hpp"
#endif

namespace quellix {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32

using testing::kFaketimeLibrary;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// The last `n` lines of `text`.
std::vector<std::string> last_lines(const std::string& text, std::size_t n) {
  const std::vector<std::string> all = lines_of(text);
  return std::vector<std::string>(all.end() - static_cast<std::ptrdiff_t>(std::min(n, all.size())),
                                  all.end());
}

// Where a standard stream of the program goes.
enum class Stream { file, closed_pipe, closed };

struct Ended {
  int raw = -1;  // waitpid's status
  std::string out, err;
};

// Runs the built quellix in `dir`, each of its standard output and error a
// file, a pipe whose reader has gone, or closed before it starts. On 3
// January 2020 at 10:30 (faketime) unless a stream is closed: faketime's own
// files would take the closed descriptors before the program starts.
Ended run_quellix(const fs::path& dir, const std::vector<std::string>& args, Stream out, Stream err,
                  const fs::path& scratch) {
  const bool fixed_clock = out != Stream::closed && err != Stream::closed;
  const fs::path out_file = scratch / "ended.out", err_file = scratch / "ended.err";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    if (fixed_clock) {
      ::setenv("LD_PRELOAD", kFaketimeLibrary, 1);
      ::setenv("FAKETIME", "@2020-01-03 10:30:00", 1);
    }
    const auto place = [](Stream how, const fs::path& file, int fd) {
      int target = -1;
      if (how == Stream::closed) {
        ::close(fd);
        return;
      }
      if (how == Stream::file) {
        target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      } else {
        int ends[2];
        if (::pipe(ends) != 0) ::_exit(121);
        ::close(ends[0]);  // nobody reads: every write fails (EPIPE)
        target = ends[1];
      }
      if (target < 0 || ::dup2(target, fd) < 0) ::_exit(122);
      ::close(target);
    };
    place(err, err_file, 2);
    place(out, out_file, 1);
    std::vector<char*> argv{const_cast<char*>(QUELLIX_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(QUELLIX_BINARY, argv.data());
    ::_exit(123);
  }
  Ended e;
  ::waitpid(pid, &e.raw, 0);
  if (out == Stream::file) e.out = testing::read_all(out_file);
  if (err == Stream::file) e.err = testing::read_all(err_file);
  return e;
}

// Runs quellix on today's clock with both streams working: what a run whose
// stream is closed before it starts should earn.
int earned_today(const fs::path& scratch) {
  testing::Watershed today(testing::presets::two_downloads());
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(today.dir("").c_str()) != 0) ::_exit(120);
    if (std::freopen((scratch / "today.out").c_str(), "w", stdout) == nullptr) ::_exit(122);
    if (std::freopen((scratch / "today.err").c_str(), "w", stderr) == nullptr) ::_exit(122);
    ::execl(QUELLIX_BINARY, QUELLIX_BINARY, "--report", "page.html", "2020_level.cfg",
            static_cast<char*>(nullptr));
    ::_exit(123);
  }
  int raw = -1;
  ::waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string describe(int raw) {
  if (WIFEXITED(raw)) return "exit status " + std::to_string(WEXITSTATUS(raw));
  if (WIFSIGNALED(raw)) return std::string("ended by ") + ::strsignal(WTERMSIG(raw));
  return "raw " + std::to_string(raw);
}

constexpr const char* kEarlierPage = "<!DOCTYPE html><html><body>earlier page</body></html>\n";
constexpr const char* kEarlierRecord = "earlier record\nexit status 0\n";

constexpr const char* kOutLost =
    "warning: standard output could not be written (a pipe closed early, or a full disk): the run "
    "went on, and its console lines are lost";
constexpr const char* kErrLost =
    "warning: standard error could not be written (a pipe closed early, or a full disk): the run "
    "went on, and its warnings are kept here";

// A standard output or error whose reader has gone (`quellix ... | head -0`)
// ends nothing early: the products, the page and the record are all written,
// the status is the one the run earned, and the broken stream is named in the
// record, on the page and, when it still works, on standard error.
TEST(RunEnds, AClosedStandardOutputOrErrorNeverEndsTheRunEarly) {
  if (!testing::faketime_installed()) GTEST_SKIP() << "libfaketime is not installed";
  // What the run earns and writes with both streams working: on the fixed
  // clock, and on today's (the 2020 configuration then a past year's).
  testing::Watershed reference(testing::presets::two_downloads());
  const Ended earned = run_quellix(reference.dir(""), {"--report", "page.html", "2020_level.cfg"},
                                   Stream::file, Stream::file, reference.top());
  ASSERT_TRUE(WIFEXITED(earned.raw)) << describe(earned.raw);
  const int status_fixed = WEXITSTATUS(earned.raw);
  ASSERT_EQ(earned.err.find("could not be written"), std::string::npos) << earned.err;
  const std::string product = reference.read("level/20200103_lvl.tb0");
  ASSERT_FALSE(product.empty());
  const int status_today = earned_today(reference.top());
  ASSERT_NE(status_today, -1);

  struct Case {
    const char* name;
    Stream out, err;
    std::vector<std::string> named;  // the lines that name the broken streams
  };
  const Case cases[] = {
      {"standard output", Stream::closed_pipe, Stream::file, {kOutLost}},
      {"standard error", Stream::file, Stream::closed_pipe, {kErrLost}},
      {"both", Stream::closed_pipe, Stream::closed_pipe, {kOutLost, kErrLost}},
      {"standard output closed at the start", Stream::closed, Stream::file, {kOutLost}},
      {"standard error closed at the start", Stream::file, Stream::closed, {kErrLost}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Watershed s(testing::presets::two_downloads());
    s.write("page.html", kEarlierPage);
    s.write("debug/run_summary.txt", kEarlierRecord);
    const Ended e =
        run_quellix(s.dir(""), {"--report", "page.html", "2020_level.cfg"}, c.out, c.err, s.top());
    ASSERT_TRUE(WIFEXITED(e.raw)) << describe(e.raw);
    const bool fixed_clock = c.out != Stream::closed && c.err != Stream::closed;
    const int status = fixed_clock ? status_fixed : status_today;
    EXPECT_EQ(WEXITSTATUS(e.raw), status);
    if (fixed_clock) {
      EXPECT_EQ(s.read("level/20200103_lvl.tb0"), product);
    }
    EXPECT_NE(s.read("level/20200103_lvl.tb0").find(":endHeader"), std::string::npos);

    const std::string record = s.read("debug/run_summary.txt");
    EXPECT_EQ(last_lines(record, 2 + c.named.size()).front(), c.named.front()) << record;
    EXPECT_EQ(last_lines(record, 1).front(), "exit status " + std::to_string(status)) << record;
    // The record keeps every line, also those told after standard error failed.
    EXPECT_NE(record.find("\n  02GA034  2 of 2 files"), std::string::npos) << record;
    const std::string page = s.read("page.html");
    EXPECT_NE(page, kEarlierPage);
    EXPECT_NE(page.find("<dt>Exit status</dt><dd>" + std::to_string(status)), std::string::npos);
    for (const std::string& line : c.named) {
      EXPECT_NE(record.find(line + "\n"), std::string::npos) << line;
      EXPECT_NE(page.find(line.substr(9, 40)), std::string::npos) << line;
    }
    if (c.err == Stream::file) {
      EXPECT_NE(e.err.find(std::string(kOutLost) + "\n"), std::string::npos) << e.err;
    }
    EXPECT_EQ(testing::temporaries_in(s.dir("")), std::vector<std::string>{});
    EXPECT_EQ(testing::temporaries_in(s.dir("debug")), std::vector<std::string>{});
  }
}

// A watershed whose morning page takes a while to write: 500 stations of the
// generated river, the page in a folder of its own.
testing::WatershedPreset big_basin() {
  testing::WatershedPreset p = testing::presets::generated(500, 2, 2, "2020-12-29");
  p.folders = {"debug"};
  p.top_folders = {"pages"};
  return p;
}

// Where the tests of a big basin look, and the earlier page and record that
// each attempt starts from.
class BigBasin {
 public:
  BigBasin() : w_(big_basin()) {}
  bool ok() const { return w_.made(); }
  fs::path basin() const { return w_.dir(); }
  fs::path pages() const { return w_.path("pages"); }
  fs::path page() const { return pages() / "page.html"; }
  fs::path record() const { return w_.dir("debug/run_summary.txt"); }
  fs::path log() const { return w_.path("run.log"); }
  const fs::path& scratch() const { return w_.top(); }
  std::vector<std::string> args() const { return {"--report", page().string(), "2020_level.cfg"}; }
  void reset() const {
    for (const auto& name : testing::temporaries_in(pages())) fs::remove(pages() / name);
    std::ofstream(page(), std::ios::binary) << kEarlierPage;
    std::ofstream(record(), std::ios::binary) << kEarlierRecord;
  }

 private:
  testing::Watershed w_;
};

// A signal while the products or the page are written: either it ends the
// run (the page is the earlier one, no temporary file is left, and the record
// says the signal, when it came and the status it gives) or it came as the
// page was put in place, and the run ends with the status that the page and
// the record give. Never a record or a page that claims another status than
// the process's.
TEST(RunEnds, ASignalWhileTheRunEndsLeavesATrueRecord) {
  BigBasin b;
  ASSERT_TRUE(b.ok());
  struct Case {
    int sig;
    const char* name;
    const char* watched;  // the folder whose temporary file is being written
    const char* when;     // the record's words
    bool whole;           // the record holds what the run told and its last line
  };
  const Case cases[] = {
      {SIGTERM, "SIGTERM", "level",
       " before its end (its products are put in place together: all of this run or all of an "
       "earlier one)",
       false},
      {SIGTERM, "SIGTERM", "pages",
       " while its morning page was written (the page is an earlier run's)", true},
      {SIGINT, "SIGINT", "pages",
       " while its morning page was written (the page is an earlier run's)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + c.watched);
    const fs::path watched = std::string(c.watched) == "level" ? b.basin() / "level" : b.pages();
    const int raw = testing::interrupt_while_writing(b.basin(), QUELLIX_BINARY, b.args(), b.log(),
                                                     watched, c.sig, [&] { b.reset(); });
    ASSERT_NE(raw, -1) << "no run was caught while it wrote";
    const std::string record = testing::read_all(b.record());
    const std::string page = testing::read_all(b.page());
    EXPECT_EQ(testing::temporaries_in(watched), std::vector<std::string>{});
    EXPECT_EQ(testing::temporaries_in(b.pages()), std::vector<std::string>{});
    EXPECT_EQ(testing::temporaries_in(b.basin() / "debug"), std::vector<std::string>{});
    if (WIFSIGNALED(raw)) {
      EXPECT_EQ(WTERMSIG(raw), c.sig);
      EXPECT_EQ(page, kEarlierPage);
      EXPECT_EQ(last_lines(record, 2),
                (std::vector<std::string>{std::string("Stopped by ") + c.name + c.when,
                                          "exit status " + std::to_string(128 + c.sig)}))
          << record;
      EXPECT_TRUE(record.starts_with("quellix ")) << record;
      EXPECT_EQ(record.find("Last console line: Normal ending\n") != std::string::npos, c.whole)
          << record;
    } else {
      ASSERT_TRUE(WIFEXITED(raw)) << describe(raw);
      EXPECT_STREQ(c.watched, "pages") << "only the page's rename is past an interrupt";
      const std::string status = std::to_string(WEXITSTATUS(raw));
      EXPECT_EQ(last_lines(record, 1).front(), "exit status " + status) << record;
      EXPECT_NE(page.find("<dt>Exit status</dt><dd>" + status + " "), std::string::npos);
    }
  }
}

// A run killed outright (kill -9) while it writes its page leaves the page's
// temporary file; the next run removes it, with a record's temporary file left
// the same way, and names them; --check lists the record's. Files merely named
// like temporary files (no process id) are someone's and stay.
TEST(RunEnds, TemporaryFilesOfAKilledRunAreNamedAndRemovedByTheNextRun) {
  BigBasin b;
  ASSERT_TRUE(b.ok());
  const int raw = testing::interrupt_while_writing(b.basin(), QUELLIX_BINARY, b.args(), b.log(),
                                                   b.pages(), SIGKILL, [&] { b.reset(); });
  ASSERT_NE(raw, -1) << "no run was caught while it wrote its page";
  ASSERT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL) << describe(raw);
  const std::vector<std::string> left = testing::temporaries_in(b.pages());
  ASSERT_EQ(left.size(), 1u);
  ASSERT_TRUE(left.front().starts_with("page.html.tmp")) << left.front();
  // The killed run's pid, which no process has now (it was reaped).
  const std::string suffix = left.front().substr(std::string("page.html").size());
  const fs::path debug = b.basin() / "debug";
  std::ofstream(debug / ("run_summary.txt" + suffix)) << "half a record";
  const std::vector<std::string> kept = {"run_summary.txt.tmp_0", "run_summary.txt.tmp12a_0",
                                         "run_summary.txt.tmp12_"};
  for (const std::string& name : kept) std::ofstream(debug / name) << "someone's";
  std::ofstream(b.pages() / "page.html.tmp_0") << "someone's";

  const testing::ChildResult check =
      testing::run_child(b.basin(), QUELLIX_BINARY, {"--check", "2020_level.cfg"}, {}, b.scratch());
  EXPECT_NE(check.out.find("debug: 1 temporary file(s) left by interrupted runs: "
                           "debug\\run_summary.txt" +
                           suffix + " (a run removes them)\n"),
            std::string::npos)
      << check.out;
  EXPECT_TRUE(fs::exists(debug / ("run_summary.txt" + suffix)));

  const testing::ChildResult next = testing::run_child(b.basin(), QUELLIX_BINARY, b.args(), {},
                                                       b.scratch(), std::chrono::seconds(120));
  const std::string named =
      "warning: removed 2 temporary file(s) left by interrupted runs: "
      "debug\\run_summary.txt" +
      suffix + ", " + b.page().string() + suffix + "\n";
  EXPECT_NE(next.err.find(named), std::string::npos) << next.err;
  EXPECT_NE(testing::read_all(b.record()).find(named), std::string::npos);
  EXPECT_EQ(last_lines(testing::read_all(b.record()), 1).front(),
            "exit status " + std::to_string(next.status));
  EXPECT_NE(testing::read_all(b.page()), kEarlierPage);
  EXPECT_EQ(testing::temporaries_in(b.pages()), std::vector<std::string>{"page.html.tmp_0"});
  std::vector<std::string> in_debug = testing::temporaries_in(debug);
  std::sort(in_debug.begin(), in_debug.end());
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(in_debug, expected);
}

// A product that is a symbolic link into the model's folder stays a link: the
// file it leads to is replaced from a temporary file beside it, the run says so
// once, and --check tells where it leads.
TEST(RunEnds, AProductThatIsALinkIsReplacedWhereItLeads) {
  struct Case {
    const char* name;
    const char* product;  // as the run names it
    const char* file;     // in the level folder
    const char* link;     // the link's text; relative to the level folder
    const char* target;   // the file it leads to, from the watershed's folder
    bool target_exists;
  };
  const Case cases[] = {
      {"the dated product, an absolute link", "level\\20200103_lvl.tb0", "20200103_lvl.tb0", "",
       "model/20200103_lvl.tb0", true},
      {"glb, a relative link", "level\\glb_lvl.tb0", "glb_lvl.tb0", "../model/glb_lvl.tb0",
       "model/glb_lvl.tb0", true},
      {"regl, a link to a file not made yet", "level\\regl_lvl.tb0", "regl_lvl.tb0",
       "../model/regl_lvl.tb0", "model/regl_lvl.tb0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Watershed s(testing::presets::two_downloads());
    fs::create_directories(s.dir("model"));
    const fs::path target = fs::canonical(s.dir("model")) / fs::path(c.target).filename();
    if (c.target_exists) s.write(c.target, "yesterday's product\n");
    const std::string link_text = *c.link != '\0' ? std::string(c.link) : target.string();
    fs::create_symlink(link_text, s.dir("level") / c.file);

    const testing::RunResult check = s.run({"--check", "2020_level.cfg"});
    const std::string checked = "products: " + std::string(c.product) + " is a link to " +
                                target.string() + " and can be replaced\n";
    if (c.target_exists) {
      EXPECT_NE(check.console.find(checked), std::string::npos) << check.console;
    }

    const testing::RunResult run = s.run({"2020_level.cfg"});
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string said = "warning: " + std::string(c.product) + " is a link to " +
                             target.string() + ": the file there is replaced, and the link kept\n";
    const std::size_t at = run.errors.find(said);
    EXPECT_NE(at, std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find(said, at + 1), std::string::npos) << "said once";
    EXPECT_TRUE(fs::is_symlink(s.dir("level") / c.file));
    EXPECT_EQ(fs::read_symlink(s.dir("level") / c.file).string(), link_text);
    const std::string written = testing::read_all(target);
    EXPECT_NE(written.find(":endHeader"), std::string::npos) << written;
    EXPECT_EQ(testing::temporaries_in(s.dir("level")), std::vector<std::string>{});
    EXPECT_EQ(testing::temporaries_in(s.dir("model")), std::vector<std::string>{});
  }
}

#else

TEST(RunEnds, PosixEndingsOnly) {
  GTEST_SKIP() << "closed pipes, POSIX signals and symbolic links are POSIX endings";
}

#endif

}  // namespace
}  // namespace quellix
