/*
 * Routes a run's output: ordinary lines go to standard output or, when quiet, to a buffer that
 * discards them, while warnings pass through a tee that also appends them to a string. A second
 * tee without a target feeds the same string, so both kinds of text stay in order there. The
 * window prompt works apart from this, on the process's own streams.
 */
#include "common/console.hpp"

#include <iostream>
#include <streambuf>

namespace quellix {
namespace {

// Takes every character and keeps none: the console under --quiet.
class NullBuffer : public std::streambuf {
 protected:
  // An end-of-file result would set the stream's error state, and broken() would then report
  // standard output as refused in a quiet run.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

NullBuffer null_buffer;

}  // namespace

namespace detail {

// A target that refuses (standard error closed) never stops the copy: the
// record keeps what the run told, also when nobody could see it.
TeeBuffer::int_type TeeBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  copy_.push_back(traits_type::to_char_type(c));
  if (target_ != nullptr && !failed_ &&
      traits_type::eq_int_type(target_->sputc(traits_type::to_char_type(c)), traits_type::eof())) {
    failed_ = true;
  }
  return c;
}

std::streamsize TeeBuffer::xsputn(const char* s, std::streamsize n) {
  copy_.append(s, static_cast<std::size_t>(n));
  // A short write marks the target as failed for good. Returning n regardless keeps the stream
  // above in a good state, so later text still reaches the copy.
  if (target_ != nullptr && !failed_ && target_->sputn(s, n) != n) failed_ = true;
  return n;
}

int TeeBuffer::sync() {
  if (target_ != nullptr && !failed_ && target_->pubsync() != 0) failed_ = true;
  return 0;
}

}  // namespace detail

RunConsole::RunConsole(std::ostream& standard_out, std::ostream& standard_err, bool quiet)
    : std::ostream(quiet ? static_cast<std::streambuf*>(&null_buffer) : standard_out.rdbuf()),
      out_(standard_out),
      err_(standard_err),
      quiet_(quiet),
      tee_(standard_err.rdbuf(), told_),
      copy_only_(nullptr, told_),
      teed_err_(&tee_),
      told_only_(&copy_only_) {}

RunConsole::RunConsole()
    : std::ostream(kept_out.rdbuf()),
      out_(kept_out),
      err_(kept_err),
      quiet_(false),
      tee_(kept_err.rdbuf(), told_),
      copy_only_(nullptr, told_),
      teed_err_(&tee_),
      told_only_(&copy_only_) {}

std::ostream& RunConsole::warnings() {
  flush();
  out_.flush();
  return teed_err_;
}

std::ostream& RunConsole::warnings_untold() {
  flush();
  out_.flush();
  teed_err_.flush();
  return err_;
}

// Flushes first, since a buffered write may fail only when it is pushed out. The tee has to be
// asked directly because it reports success to teed_err_ even after its target refused.
RunConsole::Broken RunConsole::broken() {
  flush();
  out_.flush();
  teed_err_.flush();
  err_.flush();
  Broken b;
  b.out = fail() || out_.fail();
  b.err = tee_.target_failed() || err_.fail();
  return b;
}

bool holds_window(const platform::ConsoleUse& use) {
  return use.alone && use.input_is_console && use.interactive;
}

void hold_own_window(std::ostream& err, std::istream& in, const platform::ConsoleUse& use) {
  if (!holds_window(use)) return;
  err << "Press Enter to close this window." << std::endl;
  std::string line;
  std::getline(in, line);
}

// Standard output is flushed first so that the program's last lines stand above the prompt, which
// goes to standard error.
void hold_own_window() {
  std::cout.flush();
  hold_own_window(std::cerr, std::cin, platform::console_use());
}

}  // namespace quellix
