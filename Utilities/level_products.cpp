#include "Utilities/level_products.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Utilities/csv_line.hpp"
#include "Utilities/level_thresholds.hpp"
#include "Utilities/product_review.hpp"
#include "common/console.hpp"
#include "common/files.hpp"
#include "common/free_format.hpp"
#include "common/platform.hpp"
#include "common/replace_file.hpp"
#include "common/stop.hpp"
#include "common/tb0_output.hpp"
#include "common/text.hpp"
#include "common/write_tb0.hpp"

namespace quellix {
namespace {

constexpr int kUnit = 999;
constexpr const char* kRegl = "level\\regl_lvl.tb0";
constexpr const char* kGlb = "level\\glb_lvl.tb0";

}  // namespace

void count_rows_with_data(RunState& state) {
  state.num_rows = state.step_hours > 0 ? state.hours_to_write / state.step_hours : 0;
  state.dated_rows = state.num_rows;
  state.rows_with_data.assign(static_cast<std::size_t>(state.station_count), 0);
  state.newest_data_row = 0;
  for (int r = 1; r <= state.num_rows && r <= state.outarray.rows; ++r) {
    const float* row = state.outarray.line(r);
    bool any = false;
    for (int j = 0; j < state.station_count; ++j) {
      const bool value = row[j] != kNoData;
      state.rows_with_data[static_cast<std::size_t>(j)] += value ? 1 : 0;
      any = any || value;
    }
    if (any) state.newest_data_row = r;
  }
}

namespace {

// Writes one product, the one fln[999] names, from outarray's first num_rows
// rows and completes it.
void write_product(RunState& state, RunConsole& console, tb0::Format format) {
  write_tb0(state, console, kUnit, 999, tb0::header, state.station_count, format);
  write_tb0(state, console, kUnit, 999, tb0::data, state.station_count, format);
  close_tb0(state, kUnit);
  say(console, "Closed ", fixed_text(state.fln[999], 72));
}

// A placeholder product: `rows` rows of the no-data value for every station.
void write_placeholder(RunState& state, RunConsole& console, const char* name, int rows,
                       tb0::Format format) {
  state.fln[999] = name;
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= state.station_count; ++j) state.outarray.at(i, j) = kNoData;
  }
  state.num_rows = rows;
  write_product(state, console, format);
}

// A run whose rows hold no reading (a wrong year, folders that do not exist)
// would replace a good product with empty rows that a model run then reads
// as observations: such a product is kept, and its new file dropped.
void keep_products_with_readings(RunState& state) {
  if (!dated_rows_hold_no_reading(state)) return;
  std::string bytes;
  for (auto it = state.completed.begin(); it != state.completed.end();) {
    const Tb0Output& file = **it;
    if (platform::read_whole(file.path(), bytes) && tb0_holds_reading(bytes)) {
      state.products_kept.push_back(file.name());
      it = state.completed.erase(it);  // removes its temporary file
    } else {
      ++it;
    }
  }
}

// A run that was killed (or interrupted before it could remove them) left
// temporary products beside the products: this run, which writes there, removes
// them and names them once.
void remove_left_temporaries(const RunState& state, RunConsole& console) {
  std::vector<std::string> removed;
  for (const LeftProductFile& f : left_product_temporaries(state)) {
    platform::remove_file(f.path);
    if (platform::file_info(f.path).kind == platform::Kind::missing) removed.push_back(f.name);
  }
  if (removed.empty()) return;
  console.warnings() << "warning: removed " << left_temporaries_text(removed) << '\n';
}

// A product that is a link (into the model's folder) is replaced where the
// link leads, and the run says so once, so that nobody looks for it beside
// the link.
void tell_linked_products(const RunState& state, RunConsole& console) {
  for (const std::string& name : level_product_names(state)) {
    // A link to a device is written in place, as the device itself is.
    if (platform::file_info(native_path(name)).kind == platform::Kind::other) continue;
    if (const std::string target = platform::link_target(native_path(name)); !target.empty()) {
      console.warnings() << "warning: " << name << " is a link to " << target
                         << ": the file there is replaced, and the link kept\n";
    }
  }
}

}  // namespace

std::vector<LeftProductFile> left_product_temporaries(const RunState& state) {
  std::vector<std::string> names = level_product_names(state);
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(native_path(name));
  // A linked product's temporary files are beside the file it leads to.
  for (std::size_t i = 0, n = names.size(); i < n; ++i) {
    if (std::string target = platform::link_target(paths[i]); !target.empty()) {
      names.push_back(target);
      paths.push_back(std::move(target));
    }
  }
  std::vector<LeftProductFile> out;
  for (const LeftTemporary& t : left_temporaries(paths)) {
    out.push_back({names[t.target] + t.suffix, paths[t.target] + t.suffix});
  }
  return out;
}

bool dated_rows_hold_no_reading(const RunState& state) {
  if (state.dated_rows < 1) return true;
  return std::all_of(state.rows_with_data.begin(), state.rows_with_data.end(),
                     [](int n) { return n == 0; });
}

bool tb0_holds_reading(std::string_view bytes) {
  // The line that ends the header, found without regard to case.
  std::size_t at = 0;
  bool in_data = false;
  while (at < bytes.size() && !in_data) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    constexpr std::string_view kEnd = ":endheader";
    in_data = line.size() >= kEnd.size() &&
              std::equal(kEnd.begin(), kEnd.end(), line.begin(), [](char a, char b) {
                return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
              });
    at = end + 1;
  }
  if (!in_data) return false;
  while (at < bytes.size()) {
    const std::size_t start = bytes.find_first_not_of(" \t\r\n", at);
    if (start == std::string_view::npos) break;
    std::size_t end = bytes.find_first_of(" \t\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    float value = kNoData;
    if (ff::to_real(bytes.substr(start, end - start), value) && std::isfinite(value) &&
        value != kNoData) {
      return true;
    }
    at = end;
  }
  return false;
}

int tb0_start_year(const std::string& path) {
  // Only a regular file is opened: a pipe or a device under the product's
  // name would block the open, and holds no product.
  if (platform::file_info(path).kind != platform::Kind::regular) return 0;
  std::FILE* f = platform::open_stream(path, "rb");
  if (f == nullptr) return 0;
  // The start date comes within the header's first lines, before the
  // column lists that grow with the stations.
  char head[4096];
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  const std::string_view text(head, n);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    constexpr std::string_view kKey = ":startdate";
    if (line.size() > kKey.size() &&
        std::equal(kKey.begin(), kKey.end(), line.begin(), [](char a, char b) {
          return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
        })) {
      std::string_view value = line.substr(kKey.size());
      value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
      int year = 0;
      std::size_t k = 0;
      for (; k < value.size() && k < 4 && value[k] >= '0' && value[k] <= '9'; ++k) {
        year = year * 10 + (value[k] - '0');
      }
      return k == 4 && (k == value.size() || value[k] == '/' || value[k] == '-') ? year : 0;
    }
    at = end + 1;
  }
  return 0;
}

std::string other_year_product(const RunState& state) {
  if (!state.output.tb0()) return {};
  const std::string& name = state.output.name();
  const int year = tb0_start_year(native_path(name));
  if (year == 0 || year == state.year_run) return {};
  // This year's name: the product's year written in its name replaced by the run's.
  std::string suggested = name;
  const std::string old_year = std::to_string(year);
  const std::size_t base =
      name.find_last_of('\\') == std::string::npos ? 0 : name.find_last_of('\\') + 1;
  const std::size_t at = name.find(old_year, base);
  const std::string line = std::to_string(state.output.line());
  if (at != std::string::npos) {
    suggested.replace(at, old_year.size(), std::to_string(state.year_run));
    return name + " holds the year " + old_year + " and this run is of " +
           std::to_string(state.year_run) + ": it is not replaced by another year's rows; name " +
           "this year's product in " + state.config_name + ", line " + line + ": :outputFile " +
           suggested;
  }
  return name + " holds the year " + old_year + " and this run is of " +
         std::to_string(state.year_run) + ": it is not replaced by another year's rows; name " +
         "a product of " + std::to_string(state.year_run) + " in " + state.config_name + ", line " +
         line + " (:outputFile)";
}

std::string device_product(const RunState& state) {
  const std::string& name = state.output.name();
  if (name.empty()) return {};
  const std::string device = platform::device_name(native_path(name));
  if (device.empty()) return {};
  char today[16];
  std::snprintf(today, sizeof today, "%04d%02d%02d", state.year_now % 10000, state.month_now % 100,
                state.day_now % 100);
  return name + " names the device " + device +
         ", not a file: Windows sends what is written there to the device and keeps no "
         "product; name a file in " +
         state.config_name + ", line " + std::to_string(state.output.line()) +
         ", e.g. :outputFile level\\" + today + "_lvl.tb0";
}

std::vector<std::string> level_product_names(const RunState& state) {
  std::vector<std::string> names;
  if (state.output.tb0()) names.push_back(state.output.name());
  names.emplace_back(kRegl);
  names.emplace_back(kGlb);
  return names;
}

std::string output_name_hint(const RunState& state) {
  const std::string& read = state.output.name();
  // The written name: what follows the label on the output-file line.
  std::string_view line = state.output.line_text();
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos) return {};
  at = line.find_first_of(" \t,", at);
  if (at == std::string_view::npos) return {};
  at = line.find_first_not_of(" \t,", at);
  if (at == std::string_view::npos || line[at] == '\'' || line[at] == '"') return {};
  const std::string_view written = trim_right(line.substr(at));
  if (read.empty() || written.size() <= read.size() || written.substr(0, read.size()) != read) {
    return {};
  }
  const char next = written[read.size()];
  if (next == '/') {
    std::string name(written.substr(0, written.find_first_of(" \t,")));
    std::replace(name.begin(), name.end(), '/', '\\');
    return "a slash ends the items of a configuration line, so only \"" + read +
           "\" was read: write the folders with backslashes, " + name;
  }
  if (next == ' ' || next == '\t') {
    return "the name was cut at a blank, so only \"" + read +
           "\" was read: quote a name that holds a blank, \"" + std::string(written) + "\"";
  }
  return {};
}

void review_level_rows(RunState& state) {
  state.num_rows = state.hours_to_write / state.step_hours;
  state.start_hour = 0;
  count_rows_with_data(state);
  review_new_rows(state);
  find_above_levels(state);
}

void review_replaced_product(RunState& state) { compare_with_replaced_product(state); }

void write_level_products(RunState& state, RunConsole& console) {
  // The type is known since the configuration was read; a type that names no
  // product stops the run here, once the intake has shown what it read.
  const OutputName& output = state.output;
  if (!output.known_type()) {
    std::ostream& err = console.warnings();
    err << state.config_name << ", line " << output.line() << ": the output name \""
        << output.name() << "\" has the type \"" << output.type()
        << "\" (the three characters after its first point); expected tb0, in small letters, "
           "or nc";
    if (const std::string hint = output_name_hint(state); !hint.empty()) err << "; " << hint;
    err << '\n';
    raise_stop(console, stops::unknown_file_type, output.type());
  }

  remove_left_temporaries(state, console);
  tell_linked_products(state, console);
  // The products change together: none is put in place before all are written.
  state.hold_completed = true;
  if (output.tb0()) {
    state.fln[999] = output.text();
    write_product(state, console, kLevelFormat);
  }
  // An nc name: no writer for that type is part of this program, only the
  // placeholders are written.
  write_placeholder(state, console, kRegl, 48, tb0::f9_3);
  write_placeholder(state, console, kGlb, kPlaceholderRows, kLevelFormat);
  keep_products_with_readings(state);
  commit_tb0(state, console);
  state.hold_completed = false;

  say_empty(console);
  say(console, "NOTE: WSC flows shifted", state.utc_shift, "hrs to Universal Time");
}

}  // namespace quellix
