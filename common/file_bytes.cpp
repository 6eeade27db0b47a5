/*
 * Refills one buffer per read and exposes it as a view.
 */
#include "common/file_bytes.hpp"

#include "common/files.hpp"

namespace quellix {

bool FileBytes::read(std::string_view name) {
  release();
  if (!read_file(name, buffer_, error_)) return false;
  bytes_ = buffer_;
  return true;
}

void FileBytes::release() noexcept {
  bytes_ = {};
  // clear() would keep the capacity; the swap frees it.
  if (buffer_.capacity() > kKeepCapacity) std::string().swap(buffer_);
}

}  // namespace quellix
