// The one way a run ends early.
//
// A fatal condition anywhere in a run prints its own console lines, then throws
// `RunStop` carrying the short stop text. Only `main` catches it: it prints the
// text as the last console line and returns `exit_status`. Nothing else in the
// program turns errors into text or exit codes.
#pragma once

#include <stdexcept>
#include <string>

namespace quellix {

struct RunStop : std::runtime_error {
  // REQUIRES: text is the exact stop text (capitals and spacing as the system prints them).
  explicit RunStop(std::string text, int exit_status = 1)
      : std::runtime_error(text), text_(std::move(text)), status_(exit_status) {}
  const std::string& text() const noexcept { return text_; }
  int exit_status() const noexcept { return status_; }

 private:
  std::string text_;
  int status_;
};

}  // namespace quellix
