// Console records.
//
// A free-format record begins with one blank and shows its items one after
// another: a text as it stands, a number after one blank (none is added when
// the text before it already ends with a blank), a text after a number after
// one blank (none when the text begins with one), a flag as T or F, a real in
// its shortest exact decimal form. Fixed-layout lines are written as built.
#pragma once

#include <charconv>
#include <concepts>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "common/platform.hpp"

namespace quellix {

namespace detail {

// Builds a record item by item, remembering whether the last item was a number
// so that a text after a number is set off by one blank.
struct RecordBuilder {
  std::string line = " ";
  bool after_number = false;

  void blank_before_number() {
    if (line.back() != ' ') line.push_back(' ');
  }
  void add(std::string_view text) {
    if (after_number && !text.empty() && text.front() != ' ') line.push_back(' ');
    line.append(text);
    after_number = false;
  }
  void add(const char* text) { add(std::string_view(text)); }
  void add(const std::string& text) { add(std::string_view(text)); }
  void add(bool flag) {
    blank_before_number();
    line.push_back(flag ? 'T' : 'F');
    after_number = true;
  }
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) void add(T value) {
    blank_before_number();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    line.append(buf, r.ptr);
    after_number = true;
  }
  void add(float value) {
    blank_before_number();
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    line.append(buf, r.ptr);
    after_number = true;
  }
};

}  // namespace detail

// Prints one free-format record: " " followed by the items.
template <typename... Items>
void say(std::ostream& console, const Items&... items) {
  detail::RecordBuilder record;
  (record.add(items), ...);
  record.line.push_back('\n');
  console << record.line;
}

// Prints an empty line.
inline void say_empty(std::ostream& console) { console << '\n'; }

// Prints a fixed-layout line as it stands (no leading blank).
inline void say_fixed(std::ostream& console, std::string_view line) { console << line << '\n'; }

namespace detail {
// The streams of a console that keeps what it is given (tests, fuzzers,
// benchmarks): a base, so that they exist before the ostream that uses them.
struct KeptStreams {
  std::ostringstream kept_out;
  std::ostringstream kept_err;
};
}  // namespace detail

namespace detail {
// Passes every character on to `target` and keeps a copy in `copy`.
class TeeBuffer : public std::streambuf {
 public:
  TeeBuffer(std::streambuf* target, std::string& copy) : target_(target), copy_(copy) {}
  // True once the target refused a character: the copy is still whole.
  bool target_failed() const noexcept { return failed_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  std::streambuf* target_;  // nullptr: the copy only
  std::string& copy_;
  bool failed_ = false;
};
}  // namespace detail

// The console of a run, passed to every phase. As an ostream it carries
// Quellix's console lines (standard output). It also knows where the stop lines
// go, which is standard output even when the other lines are dropped
// (--quiet), and where what this program adds goes: warnings, the run summary
// and the explanation of a stop (standard error).
//
// What goes to standard error through it is also kept (told()), so that the
// run can leave a record of it for a person who did not see the window.
class RunConsole : private detail::KeptStreams, public std::ostream {
 public:
  RunConsole(std::ostream& standard_out, std::ostream& standard_err, bool quiet);
  // A console that keeps its lines and stop lines (str()) and its warnings
  // (warnings_str()) instead of printing them.
  RunConsole();

  // Where the stop lines go: standard output, also under --quiet.
  std::ostream& stop_lines() noexcept { return out_; }
  // Where warnings and explanations go, with standard output flushed first so
  // that a terminal shows the lines in the order they were written. Kept in
  // told() as well.
  std::ostream& warnings();
  // Standard error without the copy: for what the record holds in another
  // form (the short summary of --quiet, when the record has the whole one).
  std::ostream& warnings_untold();
  // Into told() only: what the record keeps beyond what standard error shows.
  std::ostream& told_only() noexcept { return told_only_; }
  bool quiet() const noexcept { return quiet_; }

  // What a keeping console was given.
  std::string str() const { return kept_out.str(); }
  std::string warnings_str() const { return kept_err.str(); }
  // Everything written to warnings() and told_only(), in order.
  const std::string& told() const noexcept { return told_; }

  // Which of standard output and standard error refused a write so far (a
  // pipe closed early, a full disk): the run goes on without them.
  struct Broken {
    bool out = false;
    bool err = false;
  };
  Broken broken();

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool quiet_;
  std::string told_;
  detail::TeeBuffer tee_;
  detail::TeeBuffer copy_only_;
  std::ostream teed_err_;
  std::ostream told_only_;
};

// A program started by a double-click or a drag onto it runs in a window of
// its own, which closes when it ends: its messages would go with it. Only
// then, and only when a person can answer at that window, does it wait.
// From a console, a script or a scheduled task (another process shares the
// console, standard input is a file, a pipe or nothing, or no person can see
// the window) it never waits.
bool holds_window(const platform::ConsoleUse& use);

// When holds_window(use): asks "Press Enter to close this window." on `err`
// and waits for a line (or the end) of `in`.
void hold_own_window(std::ostream& err, std::istream& in, const platform::ConsoleUse& use);

// The same for this process's console, standard error and standard input:
// called by each program's main as it returns.
void hold_own_window();

}  // namespace quellix
