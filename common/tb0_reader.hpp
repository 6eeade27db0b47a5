// Reads a tb0 file back into plain values: the header keywords, the column
// metadata and the data block, as `write_tb0` lays them out.
//
// What is read:
//   - "#" lines are comments and blank header lines are passed over; every
//     other header line is ":Keyword value" (leading blanks allowed, keywords
//     matched without regard to case). Keywords this reader does not know are
//     kept in `other`, in file order; a known keyword given twice is an error,
//     and ":FileType tb0" must come before :endHeader.
//   - The column lists (:ColumnUnits, :ColumnType, :ColumnName and the numeric
//     lists) must all have one entry per column. Entries are separated by
//     blanks; when that does not give the right count (a name holding a blank,
//     or numbers that fill their fields and touch), the writer's fixed columns
//     are used instead.
//   - After :endHeader, one row per time step with one value per column; a row
//     of more than 9999 values goes on after each 9999th value on a further
//     line. With no columns every row is an empty line.
//   - A UTF-8 byte-order mark and CR line ends read as if absent.
//
// Nothing here throws on bad input or reads outside it: a file that does not
// follow the layout gives false and one line "NAME:LINE: what was expected".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellix {

struct Tb0StartDate {
  int year = 0, month = 1, day = 1, hour = 0;
};

struct Tb0Table {
  // Header texts, without the blanks of their fields.
  std::string file_type;  // after ":FileType", e.g. "tb0  ASCII  EnSim 1.0"
  std::string application, version, written_by, creation_date, source_file, name;
  std::string projection, ellipsoid;
  std::optional<int> zone;
  std::optional<float> no_data_value;
  std::optional<Tb0StartDate> start_date;
  std::optional<int> delta_t;  // hours between rows
  std::optional<float> unit_conversion;

  // Keywords not listed above (":Keyword" as written, value trimmed), in file order.
  std::vector<std::pair<std::string, std::string>> other;

  // Column metadata: each list present in the file has num_columns entries;
  // a list the file does not have stays empty.
  std::size_t num_columns = 0;
  std::vector<std::string> column_units, column_type, column_names;
  std::vector<float> location_x, location_y, location_x1, location_y1;
  std::vector<float> coeff1, coeff2, coeff3, coeff4, value1;

  // Data block, row after row: the value of column c (0-based) in row r (0-based)
  // is values[r * num_columns + c].
  std::size_t num_rows = 0;
  std::vector<float> values;

  float at(std::size_t row, std::size_t column) const { return values[row * num_columns + column]; }
};

// Reads the bytes of a tb0 file into `out` (replacing its content). On failure
// returns false and sets `error` to "<source_name>:<line>: <what was expected>";
// `out` then holds what was read so far.
bool read_tb0(std::string_view bytes, Tb0Table& out, std::string& error,
              std::string_view source_name = "tb0");

// The same for a file on disk; a file that cannot be read gives "<path>: <reason>".
bool read_tb0_file(const std::string& path, Tb0Table& out, std::string& error);

}  // namespace quellix
