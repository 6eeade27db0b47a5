/*
 * Drops the old view before read_file overwrites the buffer it points into, so a failed open
 * leaves none.
 */
#include "common/file_view.hpp"

#include "common/files.hpp"

namespace quellix {

bool FileView::open(std::string_view name) {
  release();
  if (!read_file(name, buffer_, error_)) return false;
  bytes_ = buffer_;
  return true;
}

void FileView::release() noexcept {
  bytes_ = {};
  if (buffer_.capacity() > kKeepCapacity) std::string().swap(buffer_);
}

}  // namespace quellix
