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
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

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

// The console of a run, passed to every phase. As an ostream it carries the
// system's console lines (standard output). It also knows where the stop lines
// go, which is standard output even when the other lines are dropped
// (--quiet), and where what this program adds goes: warnings, the run summary
// and the explanation of a stop (standard error).
class RunConsole : private detail::KeptStreams, public std::ostream {
 public:
  RunConsole(std::ostream& standard_out, std::ostream& standard_err, bool quiet);
  // A console that keeps its lines and stop lines (str()) and its warnings
  // (warnings_str()) instead of printing them.
  RunConsole();

  // Where the stop lines go: standard output, also under --quiet.
  std::ostream& stop_lines() noexcept { return out_; }
  // Where warnings and explanations go, with standard output flushed first so
  // that a terminal shows the lines in the order they were written.
  std::ostream& warnings();
  bool quiet() const noexcept { return quiet_; }

  // What a keeping console was given.
  std::string str() const { return kept_out.str(); }
  std::string warnings_str() const { return kept_err.str(); }

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool quiet_;
};

}  // namespace quellix
