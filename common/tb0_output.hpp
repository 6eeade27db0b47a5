// The open tb0 file: a product written through one large buffer into a
// file that replaces the product only when complete.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "common/replace_file.hpp"
#include "common/stop.hpp"

namespace quellix {

class RunConsole;

// An open tb0 file: a temporary file beside the product, written through one
// large buffer and renamed over the product by `close()`.
//
// - The temporary file and its rename are those of `ReplacingFile`
//   (replace_file.hpp): "<product>.tmp<pid>_<n>" beside the product, the old
//   product's permission bits, devices written in place.
// - Every failed write (disk full, file size limit, I/O error) stops the run
//   with "Program aborted in write_tb0: products not written"
//   (ProductNotWritten): the stop's lines name the product, and standard error
//   the reason in plain words with its fix; SIGXFSZ is held back during each
//   write so that a file size limit shows as such a stop instead of killing
//   the run.
// - Lines end as the platform's text files do (CRLF on Windows, LF elsewhere).
// - A product that another program holds open so that it cannot be replaced
//   (Windows) is refused at the open, and reported at `close()` with the
//   writer's open-failure lines when it was taken while being written.
// - Destroyed before `close()` succeeded (a run stopped by an exception), it
//   removes its temporary file: the product stays as it was.
// The stop of a product that could not be written to its end: the run's
// verdict names the product and the reason.
struct ProductNotWritten : RunStop {
  ProductNotWritten(std::string product_name, std::string why)
      : RunStop(std::string(stops::tb0_not_written.text)),
        product(std::move(product_name)),
        reason(std::move(why)) {}
  std::string product;  // as Quellix shows it, "level\20200103_lvl.tb0"
  std::string reason;   // plain words, "the disk is full"
};

// Why a write failed with the errno value `error`, in plain words for a
// person who has to mend it ("the disk is full").
std::string write_failure_reason(int error);

class Tb0Output {
 public:
  // Opens a temporary file for the product at `path` (a platform path);
  // `name` is the product's name as Quellix shows it in messages.
  // Returns nullptr and sets `error` (an errno value) when it cannot be opened.
  // `console`, when given, receives the open-failure lines of a product found
  // held open at `close()`.
  static std::unique_ptr<Tb0Output> open(const std::string& path, std::string name, int& error,
                                         RunConsole* console = nullptr);

  ~Tb0Output();
  Tb0Output(const Tb0Output&) = delete;
  Tb0Output& operator=(const Tb0Output&) = delete;

  // Room for `n` characters at the returned pointer; the buffer is written out
  // first when it lacks that room. Follow with `commit(n_used)`.
  char* reserve(std::size_t n);
  void commit(std::size_t n) noexcept { used_ += n; }

  // Appends `text`, then a line end.
  void line(std::string_view text);

  // Appends `bytes` written as they are, without a copy into the buffer.
  void write_block(std::string_view bytes);

  // Writes out the buffer, puts the file on disk (fsync) and renames it over
  // the product. Throws RunStop naming the product on any failure, after
  // removing the temporary file; a product held open by another program stops
  // the run with "Program aborted in write_tb0 @ 52" after the open-failure lines.
  // The same as `finish`, then `put_in_place` and, when it fails, `fail_to_replace`.
  void close();

  // Writes out the buffer and puts the file on disk under its temporary
  // name; the product is not touched yet. Throws ProductNotWritten on a
  // failure, after removing the temporary file.
  void finish();

  // After `finish`: 0 when the product could be replaced now, else an errno
  // value, with `held` set when another program holds it open (Windows).
  int replaceable(bool& held) const;

  // After `finish`: renames the temporary file over the product. 0, or an
  // errno value (the temporary file then removed, the product as it was) with
  // `held` set when another program holds the product open. Never throws.
  int put_in_place(bool& held);

  // Stops the run for a failed `put_in_place`: the open-failure lines and
  // "Program aborted in write_tb0 @ 52" for a held product, else one line
  // "Unable to replace <name>: <reason>".
  [[noreturn]] void fail_to_replace(int error, bool held);

  const std::string& name() const noexcept { return name_; }
  // The product's platform path.
  const std::string& path() const noexcept { return path_; }

 private:
  Tb0Output() = default;
  void flush();
  [[noreturn]] void fail(std::string_view what, int error);
  [[noreturn]] void fail_to_write(int error);

  std::unique_ptr<ReplacingFile> file_;  // null once closed or discarded
  std::string name_;
  std::string path_;
  RunConsole* console_ = nullptr;
  std::unique_ptr<char[]> buf_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

// Prints the writer's open-failure lines for the product `name` to `console`
// and stops the run with "Program aborted in write_tb0 @ 52".
[[noreturn]] void tb0_open_failure(RunConsole& console, std::string_view name);

}  // namespace quellix
