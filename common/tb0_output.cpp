/*
 * Gathers the lines of a tb0 product in one buffer and hands them in large blocks to a
 * `ReplacingFile`. Callers take room with `reserve` and `commit`, or append with `line` and
 * `write_block`; `flush` passes the gathered bytes on. `close` runs `finish` and then
 * `put_in_place`; a caller that runs the two itself must keep that order, since only `finish`
 * writes out what is still in the buffer. A failed write resets `file_` and drops the gathered
 * bytes before it throws, so later code must expect a null `file_`.
 */
#include "common/tb0_output.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/console.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

// What a person does about a write failure with the errno value `error`.
std::string_view write_failure_fix(int error) {
  switch (error) {
    case ENOSPC:
      return "free some space on that disk and run again";
#ifdef EDQUOT
    case EDQUOT:
      return "free some of the quota or ask for a larger one, and run again";
#endif
    case EFBIG:
      return "raise the limit (ulimit -f) or run where there is none";
    default:
      // EIO lands here too: it has a reason of its own below, but shares this general advice.
      return "look at the disk or the share that holds it, and run again";
  }
}

}  // namespace

std::string write_failure_reason(int error) {
  switch (error) {
    case ENOSPC:
      return "the disk is full";
#ifdef EDQUOT
    case EDQUOT:
      return "the disk quota is used up";
#endif
    case EFBIG:
      return "the file would be larger than this process may write (a file size limit)";
    case EIO:
      return "the disk or the network share failed to take the bytes";
    default:
      return "the system refused to write it";
  }
}

void tb0_open_failure(RunConsole& console, std::string_view name) {
  // The name as a 60-character field, as the toolset's messages show it.
  raise_stop(console, stops::tb0_not_opened, fixed_text(name, 60));
}

std::unique_ptr<Tb0Output> Tb0Output::open(const std::string& path, std::string name, int& error,
                                           RunConsole* console) {
  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(path, error);
  if (!file) return nullptr;
  // The constructor is private, so `std::make_unique` cannot reach it.
  std::unique_ptr<Tb0Output> out(new Tb0Output());
  out->file_ = std::move(file);
  out->name_ = std::move(name);
  out->path_ = path;
  out->console_ = console;
  out->capacity_ = kBlock;
  out->buf_ = std::make_unique_for_overwrite<char[]>(out->capacity_);
  return out;
}

Tb0Output::~Tb0Output() = default;  // an uncommitted file removes its temporary file

void Tb0Output::fail(std::string_view what, int error) {
  file_.reset();
  used_ = 0;
  std::string text(what);
  text += ' ';
  text += name_;
  text += ": ";
  text += std::strerror(error);
  throw RunStop(std::move(text));
}

// The warning needs `reason` first; only then is it moved into the exception. Without a console,
// the exception alone carries the cause.
void Tb0Output::fail_to_write(int error) {
  file_.reset();
  used_ = 0;
  std::string reason = write_failure_reason(error);
  if (console_ != nullptr) {
    // The stop's lines can only guess at the cause: standard error says it.
    console_->warnings() << name_ << ": cannot be written to its end: " << reason << " ("
                         << std::strerror(error)
                         << "); no product was changed: " << write_failure_fix(error) << '\n';
    print_stop_lines(*console_, stops::tb0_not_written, fixed_text(name_, 60));
  }
  throw ProductNotWritten(name_, std::move(reason));
}

void Tb0Output::flush() {
  if (used_ == 0) return;
  if (!file_) fail_to_write(EBADF);
  if (const int error = file_->write(buf_.get(), used_); error != 0) fail_to_write(error);
  used_ = 0;
}

// With 576 bytes free and `n` = 1000, the buffer is flushed and the pointer is its start again. A
// request above the capacity gets a new buffer; nothing needs copying because the flush has
// emptied the old one. The pointer holds only until the next call that may flush.
char* Tb0Output::reserve(std::size_t n) {
  if (capacity_ - used_ < n) {
    flush();
    if (capacity_ < n) {
      capacity_ = n;
      buf_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
  }
  return buf_.get() + used_;
}

void Tb0Output::line(std::string_view text) {
  constexpr std::string_view end = platform::kLineEnd;
  char* p = reserve(text.size() + end.size());
  std::memcpy(p, text.data(), text.size());
  std::memcpy(p + text.size(), end.data(), end.size());
  commit(text.size() + end.size());
}

void Tb0Output::write_block(std::string_view bytes) {
  if (bytes.size() < capacity_ - used_) {
    std::memcpy(buf_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return;
  }
  // The gathered bytes come earlier in the file, so they must go out first.
  flush();
  // `flush` returns early on an empty buffer without looking at `file_`, so the null check is
  // needed here as well.
  if (!file_) fail_to_write(EBADF);
  if (const int error = file_->write(bytes.data(), bytes.size()); error != 0) {
    fail_to_write(error);
  }
}

void Tb0Output::finish() {
  flush();
  if (!file_) return;
  if (const int error = file_->finish(); error != 0) fail_to_write(error);
}

int Tb0Output::replaceable(bool& held) const {
  held = false;
  return file_ ? file_->check_replaceable(held) : 0;
}

int Tb0Output::put_in_place(bool& held) {
  held = false;
  if (!file_) return 0;
  const int error = file_->commit(held);
  // Reset on success and failure alike: a second call finds null and returns 0.
  file_.reset();
  return error;
}

void Tb0Output::fail_to_replace(int error, bool held) {
  if (held && console_ != nullptr) {
    // Another program took hold of the product while it was written: the
    // earlier product stays, and the run stops as when it is held at the open.
    tb0_open_failure(*console_, name_);
  }
  fail("Unable to replace", error);
}

void Tb0Output::close() {
  finish();
  bool held = false;
  if (const int error = put_in_place(held); error != 0) fail_to_replace(error, held);
}

}  // namespace quellix
