/*
 * Tells, without writing a product, whether the product folders can be written to, why the dated
 * product has no row and which products were kept. product_folders checks the folders and
 * warn_product_folders prints what it found. The run state is only read, so the fields used here
 * must be filled beforehand.
 */
#include "Utilities/product_checks.hpp"

#include <cerrno>
#include <cstring>
#include <set>

#include "Utilities/level_products.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/text.hpp"

namespace quellix {

bool first_day_of_year(const RunState& state) {
  // Both tests are needed: on 1 January 2026 a run of 2025 has day 1 too, but its year is over and
  // has rows.
  return state.year_now == state.year_run && state.today_day_of_year == 1;
}

std::string no_rows_to_write(const RunState& state) {
  if (first_day_of_year(state)) {
    return "the dated product has no row to write: today is 1 January, the first day of " +
           std::to_string(state.year_run) +
           ", whose first rows come with tomorrow's run (products that hold readings are kept)";
  }
  return "the dated product has no row to write (" + std::to_string(state.hours_to_write) +
         " hours, time step " + std::to_string(state.step_hours) +
         " h; products that hold readings are kept)";
}

std::vector<std::string> kept_product_warnings(const RunState& state) {
  std::vector<std::string> out;
  for (const std::string& name : state.products_kept) {
    out.push_back(name + " kept: this run's rows hold no reading");
  }
  return out;
}

std::vector<ProductFolder> product_folders(const RunState& state) {
  std::set<std::string> folders = {"level\\"};
  if (state.output.tb0()) folders.insert(folder_of(state.output.name()));
  std::vector<ProductFolder> out;
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;  // the working directory
    const std::string path = folder_path(folder);
    // A path that exists but is not a directory also counts as ENOENT; writing is tried only on a
    // real directory.
    const int error = platform::file_info(path).kind != platform::Kind::directory
                          ? ENOENT
                          : platform::check_writable(path);
    out.push_back({folder, error});
  }
  return out;
}

int warn_product_folders(const RunState& state, std::ostream& err) {
  int printed = 0;
  for (const ProductFolder& f : product_folders(state)) {
    if (f.error == ENOENT) {
      err << "warning: " << f.folder
          << ": the products' folder does not exist; the run will stop when it writes them "
             "(create the folder)\n";
    } else if (f.error != 0) {
      err << "warning: " << f.folder
          << ": the products cannot be written there: " << std::strerror(f.error) << '\n';
    }
    printed += f.error != 0 ? 1 : 0;
  }
  return printed;
}

}  // namespace quellix
