#include "Utilities/debug_reporter.hpp"

#include "common/files.hpp"
#include "common/text.hpp"

namespace quellix {

void DebugFilesReporter::file_opened(int /*download*/, int station, const std::string& name,
                                     std::string_view /*bytes*/) {
  // Each station's file is told as unit 100 + its column, so that the info
  // file's lines read the same for the same station on every run.
  std::string info = " Opened unit= " + std::to_string(100 + station) + " filename = ";
  info.append(fixed_text(name, 72));
  info_.write_line(info);
  listed_ = 0;
}

void DebugFilesReporter::line_passed_over(int /*download*/, int /*station*/,
                                          const std::string& name, long line_number,
                                          LineFault fault, std::string_view line) {
  if (++listed_ > kListedPerFile) return;
  std::string note = name;
  note.append("  line ").append(std::to_string(line_number)).append(": ");
  note.append(describe(fault));
  note.append(": ");
  // Bytes that are not printable (an HTML page in another encoding, binary
  // garbage) are shown as ?, so that the list stays a readable text file.
  for (const char c : line.substr(0, kQuoted)) {
    const auto u = static_cast<unsigned char>(c);
    note.push_back(u >= 32 && u < 127 ? c : '?');
  }
  problems_.write_line(note);
}

void DebugFilesReporter::file_read(int /*download*/, int /*station*/, const std::string& name,
                                   const FileCounts& counts) {
  if (counts.passed_over > kListedPerFile) {
    problems_.write_line(name + ": " + std::to_string(counts.passed_over - kListedPerFile) +
                         " more lines passed over");
  }
}

}  // namespace quellix
