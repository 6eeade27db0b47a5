// The tb0 file writer shared by the toolset's programs.
//
// A caller fills the header fields, per-column tables and `outarray` of a
// `Tb0State`, sets `fln[name_index]`, then calls `write_tb0` twice on one unit:
// header_switch 1 opens the file and writes the header, any other value writes
// `num_rows` data lines. The caller ends the file with `close_tb0`.
//
// A product is never half-written: the header call opens a temporary file in
// the target folder, and `close_tb0` renames it over the product once every
// line is on disk. A run that stops earlier leaves the earlier product as it was.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "common/tb0_state.hpp"

namespace quellix {

// An open tb0 file: a temporary file beside the product, written through one
// large buffer and renamed over the product by `close()`.
//
// - The temporary file is "<product>.tmp<pid>_<n>", created exclusively in the
//   product's own folder so that the rename is atomic.
// - It takes the permission bits of the product it replaces; a new product gets
//   0666 less the umask, like any file the program creates. Owner and group are
//   those of the running user.
// - A product that exists and is not a regular file (a device such as
//   /dev/null, a pipe) has nothing to replace: it is written in place.
// - Every failed write (disk full, file size limit, I/O error) throws RunStop
//   with one line naming the product; SIGXFSZ is held back during each write
//   so that a file size limit shows as such a line instead of killing the run.
// - Lines end as the platform's text files do (CRLF on Windows, LF elsewhere).
// - A product that another program holds open so that it cannot be replaced
//   (Windows) is refused at the open, and reported at `close()` with the
//   writer's open-failure lines when it was taken while being written.
// - Destroyed before `close()` succeeded (a run stopped by an exception), it
//   removes its temporary file: the product stays as it was.
class Tb0Output {
 public:
  // Opens a temporary file for the product at `path` (a platform path);
  // `name` is the product's name as the system shows it in messages.
  // Returns nullptr and sets `error` (an errno value) when it cannot be opened.
  // `console`, when given, receives the open-failure lines of a product found
  // held open at `close()`.
  static std::unique_ptr<Tb0Output> open(const std::string& path, std::string name, int& error,
                                         std::ostream* console = nullptr);

  ~Tb0Output();
  Tb0Output(const Tb0Output&) = delete;
  Tb0Output& operator=(const Tb0Output&) = delete;

  // Room for `n` characters at the returned pointer; the buffer is written out
  // first when it lacks that room. Follow with `commit(n_used)`.
  char* reserve(std::size_t n);
  void commit(std::size_t n) noexcept { used_ += n; }

  // Appends `text`, then a line end.
  void line(std::string_view text);

  // Writes out the buffer, puts the file on disk (fsync) and renames it over
  // the product. Throws RunStop naming the product on any failure, after
  // removing the temporary file; a product held open by another program stops
  // the run with "Program aborted in write_tb0 @ 52" after the open-failure lines.
  void close();

  const std::string& name() const noexcept { return name_; }

 private:
  Tb0Output() = default;
  void flush();
  void discard() noexcept;  // closes and removes the temporary file
  [[noreturn]] void fail(std::string_view what, int error);

  int fd_ = -1;
  std::string path_;  // the product
  std::string temp_;  // empty when written in place
  std::string name_;
  std::ostream* console_ = nullptr;
  std::unique_ptr<char[]> buf_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

// Opens the file named by state.fln[name_index] (header_switch == 1) and writes
// the header, or writes the data lines (any other header_switch).
//
// Header call: prints " Opened unit= <unit> filename=<first 40 characters of
// the name>". On an open failure prints the writer's failure lines to `console`
// and throws RunStop("Program aborted in write_tb0 @ 52"); nothing is created.
// A unit that still holds a file is closed first, as close_tb0 would.
// Data call: REQUIRES a header call on `unit_number`, num_rows <= outarray.rows
// and num_columns <= outarray.cols; otherwise throws RunStop with one line
// saying which (nothing is read outside the matrix).
// Any RunStop thrown while a file is open discards that file's temporary file.
void write_tb0(Tb0State& state, std::ostream& console, int unit_number, int name_index,
               int header_switch, int header_columns, int format_code);

// Completes the file open on `unit_number`: flushes it and puts it in place of
// the product. Throws RunStop with one clear line naming the file when the
// bytes cannot be written (disk full). Does nothing when the unit is not open.
void close_tb0(Tb0State& state, int unit_number);

}  // namespace quellix
