#include "common/file_view.hpp"

#include "common/files.hpp"

namespace quellix {

bool FileView::open(std::string_view name) {
  release();
  const std::string path = native_path(name);
  if (path.empty()) return false;
  if (platform::map_file(path, map_, map_from_)) {
    bytes_ = std::string_view(map_.data, map_.size);
    return true;
  }
  if (!platform::read_whole(path, buffer_)) return false;
  bytes_ = buffer_;
  return true;
}

void FileView::release() noexcept {
  platform::unmap_file(map_);
  bytes_ = {};
}

}  // namespace quellix
