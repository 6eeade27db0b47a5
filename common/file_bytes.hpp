// One input file's bytes at a time, read into a buffer that is kept warm.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quellix {

// The whole content of one file at a time, read into one buffer that is kept
// and reused: the next file of a similar size overwrites the bytes of
// the one before, so no file costs a fresh allocation or a zero-fill.
//
// Files are read, not mapped: measured on the provider's station files (0.2
// to 0.5 MB each), mapping them cost over twice the processor time of reading
// them into a buffer that stays in the cache (every mapped page is a
// page-table update, every unmapping a TLB flush on each core), and a mapped
// file cut short by another program while it is read (a copy over it) would
// end the run with SIGBUS where a read only sees fewer bytes.
class FileBytes {
 public:
  // A buffer grown beyond this by an unusually large file is given back when
  // the bytes are released, so that every holder does not keep its size.
  static constexpr std::size_t kKeepCapacity = std::size_t{16} << 20;

  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // Reads the file `name` (as read_file names it, files.hpp). False, with no
  // bytes, when it cannot be opened or read or is not a regular file;
  // error() then says why.
  bool read(std::string_view name);
  // Why the last read failed (0 after one that succeeded): as read_file's error.
  int error() const noexcept { return error_; }
  // The file's bytes; valid until the next read or release.
  std::string_view bytes() const noexcept { return bytes_; }
  // Lets go of the file's bytes; the buffer is kept unless it grew large.
  void release() noexcept;

 private:
  std::string buffer_;
  std::string_view bytes_;
  int error_ = 0;
};

}  // namespace quellix
