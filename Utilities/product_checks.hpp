// What can be told of the products apart from writing them: whether the
// folders they go to can take them (a run warns before reading any station
// file, --check tells it), why the dated product has no row, and which
// products a run without readings kept.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Utilities/run_state.hpp"

namespace quellix {

// Why the dated product has no row (no_reading_written with dated_rows 0):
// 1 January of the run's year, or fewer hours than one time step.
std::string no_rows_to_write(const RunState& state);

// True on 1 January of the run's year: the dated product has no row to write
// yet, and the configuration is not at fault for it.
bool first_day_of_year(const RunState& state);

// The products that the run kept because its rows hold no reading.
std::vector<std::string> kept_product_warnings(const RunState& state);

// A folder the products go to (level\ and the dated product's own) and
// whether it can take them: 0, ENOENT when it does not exist, or the errno of
// the refusal to write there.
struct ProductFolder {
  std::string folder;
  int error = 0;
};
std::vector<ProductFolder> product_folders(const RunState& state);

// Warns on `err` when a folder the products go to is missing or cannot be
// written, before any CSV file is read (the run itself stops later, in the
// writer). Returns the warnings printed.
int warn_product_folders(const RunState& state, std::ostream& err);

}  // namespace quellix
