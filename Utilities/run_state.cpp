#include "Utilities/run_state.hpp"

#include "common/files.hpp"

namespace quellix {

RunState::RunState() = default;

DebugFile::~DebugFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void DebugFile::open_at_start() {
  std::FILE* f = std::fopen(native_path(name_).c_str(), "a");
  usable_ = f != nullptr;
  if (f != nullptr) std::fclose(f);
}

void DebugFile::write_line(std::string_view text) {
  if (!usable_) return;
  if (file_ == nullptr) {
    file_ = std::fopen(native_path(name_).c_str(), "w");
    if (file_ == nullptr) {
      usable_ = false;
      return;
    }
  }
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fputc('\n', file_);
}

}  // namespace quellix
