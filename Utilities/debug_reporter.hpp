// The intake's reporter that keeps the diagnostic files under debug\.
#pragma once

#include <string>
#include <string_view>

#include "Utilities/csv_intake.hpp"
#include "Utilities/debug_file.hpp"

namespace quellix {

// The intake's reporter that keeps the debug files: one line in `info` per
// station file opened, one line in `problems` per data line passed over.
class DebugFilesReporter : public IntakeReporter {
 public:
  DebugFilesReporter(DebugFile& info, DebugFile& problems) : info_(info), problems_(problems) {}
  void file_opened(int download, int station, const std::string& name,
                   std::string_view bytes) override;
  void line_passed_over(int download, int station, const std::string& name, long line_number,
                        LineFault fault, std::string_view line) override;

 private:
  DebugFile& info_;
  DebugFile& problems_;
};

}  // namespace quellix
