/*
 * Lines are kept only after open_at_start has set usable_ by a trial open; the first write then
 * truncates the file and holds it open.
 */
#include "Utilities/debug_file.hpp"

#include "common/files.hpp"
#include "common/platform.hpp"

namespace quellix {

DebugFile::~DebugFile() {
  if (file_ != nullptr) std::fclose(file_);
}

std::string debug_folder_problem() {
  const platform::Kind kind = platform::file_info(folder_path("debug\\")).kind;
  if (kind == platform::Kind::missing || kind == platform::Kind::directory) return {};
  return "debug\\ is a file, not a folder: the debug files and debug\\run_summary.txt are not "
         "written; move that file away and create the folder debug\\";
}

void DebugFile::open_at_start() {
  // Append mode creates a missing file without emptying an existing one.
  std::FILE* f = platform::open_stream(native_path(name_), "ab");
  usable_ = f != nullptr;
  if (f != nullptr) std::fclose(f);
}

void DebugFile::start_afresh() {
  // With file_ already open, another "wb" would wipe the lines this run wrote.
  if (!usable_ || file_ != nullptr) return;
  file_ = platform::open_stream(native_path(name_), "wb");
  if (file_ == nullptr) usable_ = false;
}

void DebugFile::write_line(std::string_view text) {
  start_afresh();
  if (file_ == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file_);
  // The stream is binary, so the line end is written explicitly.
  std::fwrite(platform::kLineEnd.data(), 1, platform::kLineEnd.size(), file_);
}

}  // namespace quellix
