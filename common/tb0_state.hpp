// The part of the run state that the tb0 writer reads.
//
// A program that writes tb0 files fills these header fields, per-column tables
// and the `outarray` matrix, puts the file name in `fln`, and calls `write_tb0`.
// Texts are kept blank-padded to their stated width, as the header layouts cut
// and align them by width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/calendar.hpp"
#include "common/matrix.hpp"

namespace quellix {

class Tb0Output;  // an open tb0 file (tb0_output.hpp)

// Hours of the longest year: the rows of the hour-by-station matrices that any
// phase reads or writes.
inline constexpr int kYearHours = 8784;
inline constexpr float kNoData = -999.0f;

struct Tb0State {
  Tb0State();
  ~Tb0State();
  Tb0State(const Tb0State&) = delete;
  Tb0State& operator=(const Tb0State&) = delete;

  // File names by index (entry 999: the tb0 file being written). Names have no
  // fixed width; blanks at their end are not part of the name.
  std::map<int, std::string> fln;

  // Header fields.
  std::string coordsys_temp = std::string(10, ' ');  // 10 characters
  std::string ellipsoid = std::string(10, ' ');      // 10 characters
  int zone = 0;
  std::string source_file = std::string(32, ' ');  // 32 characters
  std::string written_by = std::string(40, ' ');   // 40 characters
  std::string data_name = std::string(40, ' ');    // 40 characters
  float nodata_value = kNoData;
  float unit_conversion = 1.0f;
  int num_columns = 0;
  int time_step = 0;
  int num_rows = 0;
  int start_year = 0;
  int start_month = 1;
  int start_day = 1;
  int start_hour = 0;
  bool second_locations = false;
  bool coeff_lines = false;

  // Per-column tables, entry i-1 for column i.
  std::vector<std::string> column_units;  // 10 characters each
  std::vector<std::string> column_type;   // 10 characters each
  std::vector<std::string> gname;         // 12 characters each
  std::vector<float> xsta, ysta;
  std::vector<float> xsta1, ysta1;  // read only when second_locations is true
  std::vector<float> value1, coeff1, coeff2, coeff3, coeff4;

  // The values written by the data call: row r, column k.
  HourMatrix outarray;

  // The clock read for each header's creation date.
  Clock clock = system_local_time;

  // Open tb0 files by unit number.
  std::map<int, std::unique_ptr<Tb0Output>> units;

  // Files that belong together (see commit_tb0 in write_tb0.hpp): while
  // `hold_completed` is set, close_tb0 completes each file under its
  // temporary name and keeps it here instead of putting it in place.
  // Dropped before commit_tb0, they leave their products as they were.
  bool hold_completed = false;
  std::vector<std::unique_ptr<Tb0Output>> completed;
};

}  // namespace quellix
