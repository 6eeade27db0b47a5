// The level products: the dated level file and the two placeholders.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Utilities/run_state.hpp"

namespace quellix {

// What the products will hold, before any is written, in two steps called
// one after the other just before write_level_products. First the dated
// rows themselves, from memory: the rows with data (count_rows_with_data),
// each station's newest value, its holes, the stations at or above a level
// that matters. Then the product this run replaces, read from disk: the
// values it held that these rows take away.
void review_level_rows(RunState& state);
void review_replaced_product(RunState& state);

// The most rows a placeholder writes (level\glb_lvl.tb0): it overwrites
// that many of outarray's first rows with the no-data value.
inline constexpr int kPlaceholderRows = 192;

// Writes the dated level file when the output name's type is tb0 (none for
// nc), then level\regl_lvl.tb0 (48 rows) and level\glb_lvl.tb0 (192 rows) of
// the no-data value, and prints the note on the shift. Stops the run on an
// unknown type or a product that cannot be written.
//
// The products change together: each is written under a temporary name, and
// none replaces its product before all are written and every product has
// been checked to be replaceable (commit_tb0), so that a run that stops while
// writing them leaves all of them as they were. Temporary files of the
// products left by runs that no longer run are removed first, and named in one
// warning. When the dated rows hold no
// reading at all, a product that holds a reading is not replaced by one
// without any: it is kept, and named in `products_kept`.
void write_level_products(RunState& state, RunConsole& console);

// Counts, per station, the dated product's rows (hours_to_write / step_hours) that hold a
// value, and finds the newest such row (dated_rows, rows_with_data,
// newest_data_row), from outarray after the shift. The placeholders overwrite
// the top rows of outarray afterwards, so this comes first.
void count_rows_with_data(RunState& state);

// The names of the products a run writes, as Quellix writes them: the
// dated level file (when its type is tb0), level\regl_lvl.tb0, level\glb_lvl.tb0.
std::vector<std::string> level_product_names(const RunState& state);

// The temporary files of the products that runs no longer running left beside
// them (left_temporaries), each as its product's name followed by its suffix
// ("level\\regl_lvl.tb0.tmp26690_1"), with its platform path.
struct LeftProductFile {
  std::string name;
  std::string path;
};
std::vector<LeftProductFile> left_product_temporaries(const RunState& state);

// True when none of the dated product's rows holds a value of any station,
// also when it has no row at all (the first day of the run's year), as counted
// by review_level_rows: the run ends with status 3.
bool dated_rows_hold_no_reading(const RunState& state);

// The year of the :StartDate in the header of the tb0 file at `path` (a
// platform path), read from its first lines only; 0 when the file is missing,
// not a regular file, or has no readable start date.
int tb0_start_year(const std::string& path);

// When the dated product (the :outputFile name) exists and holds another year
// than the run's, the one line that says so: the product, its year, the run's
// year and the configuration line to change. Empty otherwise. A run stops on
// it before it writes any product, since replacing a whole year's product
// with the first rows of another year loses that year.
std::string other_year_product(const RunState& state);

// When the dated product's name (:outputFile) is a device's on this platform
// (Windows: level\CON.tb0, NUL, com1.tb0), the one line that says so: the
// name, the device, and the configuration line to change. Empty otherwise.
// What is written there goes to the device and no product stays, so a run
// stops on it before it reads anything.
std::string device_product(const RunState& state);

// True when the tb0 text `bytes` holds at least one value other than the
// no-data value in its data lines (the lines after :endHeader, whatever the
// case of the keyword). A text without :endHeader holds none.
bool tb0_holds_reading(std::string_view bytes);

// A hint for an output name whose type is not tb0 or nc because the
// configuration's line was cut: at a slash (folders are written with
// backslashes) or at a blank (a name holding one must be quoted). Empty when
// the name read is the name written.
std::string output_name_hint(const RunState& state);

}  // namespace quellix
