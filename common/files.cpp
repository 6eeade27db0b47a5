#include "common/files.hpp"

#include "common/platform.hpp"

namespace quellix {

std::string_view trim_right(std::string_view text) noexcept {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

std::string fixed_text(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string native_path(std::string_view name) {
  std::string path(trim_right(name));
  if constexpr (!platform::kBackslashIsSeparator) {
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
  }
  return path;
}

bool file_exists(std::string_view name) {
  const std::string path = native_path(name);
  if (path.empty()) return false;
  return platform::file_info(path).kind != platform::Kind::missing;
}

bool read_file(std::string_view name, std::string& bytes) {
  const std::string path = native_path(name);
  if (path.empty()) return false;
  return platform::read_whole(path, bytes);
}

}  // namespace quellix
