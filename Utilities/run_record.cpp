#include "Utilities/run_record.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/replace_file.hpp"
#include "common/version.hpp"

namespace quellix {
namespace {

// `text` with each line ended as the platform's text files are, the last one too.
void append_lines(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.append(line).append(platform::kLineEnd);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace

std::string run_record_text(const RunRecord& record) {
  std::string text;
  append_lines(text, std::string("quellix ") + kVersion + ": run of " + record.config + ", clock " +
                         (record.clock ? clock_text(*record.clock) : "unavailable"));
  append_lines(text, "Standard error:");
  append_lines(text, record.told);
  append_lines(text, "Last console line: " + record.last_line);
  append_lines(text, "exit status " + std::to_string(record.status));
  return text;
}

std::string write_run_record(const RunRecord& record) {
  // No debug folder: the operator has not asked for diagnostic files.
  if (platform::file_info(native_path("debug")).kind != platform::Kind::directory) return {};
  int error = 0;
  bool held = false;
  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(native_path(kRunRecord), error, &held);
  if (file) {
    const std::string text = run_record_text(record);
    error = file->write(text.data(), text.size());
    if (error == 0) error = file->commit(held);
    if (error == 0) return {};
  }
  return std::string(kRunRecord) + " not written: " + write_problem(error, held);
}

}  // namespace quellix
