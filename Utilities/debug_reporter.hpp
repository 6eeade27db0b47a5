// The intake's reporter that keeps the diagnostic files under debug\.
#pragma once

#include <string>
#include <string_view>

#include "Utilities/debug_file.hpp"
#include "Utilities/station_file.hpp"

namespace quellix {

// The intake's reporter that keeps the debug files: one line in `info` per
// station file opened; in `problems`, one line per data line passed over, at
// most `kListedPerFile` per file and then one line with the count of the
// others, so that a garbage file cannot fill the disk with its own copy.
class DebugFilesReporter : public IntakeReporter {
 public:
  static constexpr long kListedPerFile = 20;
  static constexpr std::size_t kQuoted = 80;  // characters of a line quoted

  DebugFilesReporter(DebugFile& info, DebugFile& problems) : info_(info), problems_(problems) {}

  // Where the lines passed over are listed, for the run summary.
  PassedOverListing listing() const {
    return {problems_.usable(), problems_.name(), kListedPerFile};
  }
  void file_opened(int download, int station, const std::string& name,
                   std::string_view bytes) override;
  void line_passed_over(int download, int station, const std::string& name, long line_number,
                        LineFault fault, std::string_view line) override;
  void file_read(int download, int station, const std::string& name,
                 const FileCounts& counts) override;

 private:
  DebugFile& info_;
  DebugFile& problems_;
  long listed_ = 0;  // lines of the current file listed so far
};

}  // namespace quellix
