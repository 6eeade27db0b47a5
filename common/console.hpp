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
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  void add(T value) {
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
inline void say_fixed(std::ostream& console, std::string_view line) {
  console << line << '\n';
}

}  // namespace quellix
