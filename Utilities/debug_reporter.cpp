#include "Utilities/debug_reporter.hpp"

#include "common/files.hpp"

namespace quellix {

void DebugFilesReporter::file_opened(int /*download*/, int station, const std::string& name,
                                     std::string_view /*bytes*/) {
  // The unit number the toolset's logs show: 100 + the station's column.
  std::string info = " Opened unit= " + std::to_string(100 + station) + " filename = ";
  info.append(fixed_text(name, 72));
  info_.write_line(info);
}

void DebugFilesReporter::line_passed_over(int /*download*/, int /*station*/,
                                          const std::string& name, long line_number,
                                          LineFault fault, std::string_view line) {
  std::string note = name;
  note.append("  line ").append(std::to_string(line_number)).append(": ");
  note.append(describe(fault));
  note.append(": ").append(line.substr(0, 120));
  problems_.write_line(note);
}

}  // namespace quellix
