#include "common/file_view.hpp"

#include "common/files.hpp"
#include "common/platform.hpp"

namespace quellix {

bool FileView::open(std::string_view name) {
  release();
  const std::string path = native_path(name);
  if (path.empty()) return false;
  if (!platform::read_whole(path, buffer_)) return false;
  bytes_ = buffer_;
  return true;
}

void FileView::release() noexcept {
  bytes_ = {};
  if (buffer_.capacity() > kKeepCapacity) std::string().swap(buffer_);
}

}  // namespace quellix
