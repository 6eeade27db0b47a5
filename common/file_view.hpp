// One input file's bytes at a time, without copying them where the system
// can map the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/platform.hpp"

namespace quellix {

// The whole content of one file at a time: read into one buffer that the view
// keeps and reuses, or, from `map_from` bytes on, mapped read-only (a device,
// a pipe or a mapping refused is read). Opening the next file releases the
// previous one, so a view holds at most one file's pages.
//
// Mapping pays only for large files: measured on the station files (0.5 MB
// each) of a virtual machine, mapping them cost twice the processor time of
// reading them into a buffer that stays in the cache, since every mapped page
// is a page-table update and every unmapping a TLB flush on each core. A file
// of many MB is mapped so that its bytes are not held twice (the system can
// take mapped pages back; a buffer it cannot).
class FileView {
 public:
  static constexpr std::size_t kMapFrom = std::size_t{16} << 20;

  explicit FileView(std::size_t map_from = kMapFrom) : map_from_(map_from) {}
  ~FileView() { release(); }
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  // Takes the file `name` (as read_file names it, files.hpp). False, with no
  // bytes, when it cannot be opened or read or is a folder.
  bool open(std::string_view name);
  // The file's bytes; valid until the next open or release.
  std::string_view bytes() const noexcept { return bytes_; }
  // Gives the file's pages back (unmaps it); the buffer's capacity is kept.
  void release() noexcept;

 private:
  std::size_t map_from_;
  platform::MappedView map_;
  std::string buffer_;
  std::string_view bytes_;
};

}  // namespace quellix
