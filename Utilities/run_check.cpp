#include "Utilities/run_check.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Utilities/csv_intake.hpp"
#include "Utilities/run_inputs.hpp"
#include "Utilities/run_summary.hpp"
#include "Utilities/yearly_record.hpp"
#include "common/console.hpp"
#include "common/filecode.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

using Findings = std::vector<std::string>;

void print_overview(const RunState& state, std::ostream& out) {
  out << "check: " << state.cfgfile << ": year " << state.year_run << ", " << state.nsta
      << " station(s), " << state.ndown << " download entr" << (state.ndown == 1 ? "y" : "ies")
      << ", time step " << state.deltat << " h, " << state.nhours << " hours to write\n";
  for (const auto& [number, item] : state.uncounted_entries) {
    out << "check: line " << number << ": \"" << item
        << "\" looks like a download entry but is not counted (entries begin with ..\\..\\)\n";
  }
}

// One download: its folder, the station files found and those missing.
// Returns the number found.
int check_download(const RunState& state, std::size_t j, std::ostream& out) {
  const std::string& entry = state.entries[j];
  const bool redated = state.last_entry_redated && j + 1 == state.entries.size();
  out << "download " << j + 1 << ": " << (entry.empty() ? "(no entry)" : entry)
      << (redated ? "  (today's folder, by the date rule)" : "") << '\n';
  if (entry.empty()) return 0;
  const std::string folder = folder_of(entry);
  if (!folder_exists(folder)) {
    out << "  folder " << folder << " not found"
        << (redated ? " (today's download not made yet?)" : "") << '\n';
    return 0;
  }
  std::vector<std::string> missing;
  int found = 0;
  for (int i = 1; i <= state.nsta; ++i) {
    const std::string name = station_file_name(state, entry, i);
    if (platform::readable_file(native_path(name))) {
      ++found;
    } else {
      missing.push_back(name.substr(folder.size()));
    }
  }
  out << "  " << found << " of " << state.nsta << " station files found";
  if (!missing.empty()) {
    out << "; missing:";
    for (const std::string& m : missing) out << ' ' << m;
  }
  out << '\n';
  return found;
}

void check_downloads(const RunState& state, std::ostream& out, Findings& findings) {
  int files_found = 0;
  for (std::size_t j = 0; j < state.entries.size(); ++j) {
    files_found += check_download(state, j, out);
  }
  if (state.ndown > 0 && files_found == 0) {
    findings.push_back("no station file in any download: the products would hold no reading");
  } else if (state.ndown == 0) {
    findings.push_back("no download entry (lines beginning with ..\\..\\) in " + state.cfgfile);
  }
}

// The products: the dated file's type and the folders they go to.
void check_products(const RunState& state, std::ostream& out, Findings& findings) {
  const auto named = state.fln.find(999);
  const std::string name = named == state.fln.end() ? std::string() : named->second;
  const std::string output(trim_right(name));
  const std::string type = find_filetype(name);
  if (type != "tb0" && type.compare(0, 2, "nc") != 0) {
    findings.push_back("the output name \"" + output + "\" has the type \"" + type +
                       "\"; a run would stop with \"" + std::string(stops::unknown_file_type.text) +
                       "\" (expected tb0 or nc)");
  }
  for (const ProductFolder& f : product_folders(state)) {
    if (f.error == ENOENT) {
      out << "products: " << f.folder << " not found\n";
      findings.push_back("the products' folder " + f.folder + " does not exist (create it)");
    } else if (f.error != 0) {
      out << "products: " << f.folder << " cannot be written: " << std::strerror(f.error) << '\n';
      findings.push_back("the products' folder " + f.folder + " cannot be written");
    } else {
      out << "products: " << f.folder << " exists and can be written\n";
    }
  }
  out << "debug: debug\\ "
      << (folder_exists("debug\\")
              ? "exists"
              : "not found (the run goes on; passed-over lines are not listed)")
      << '\n';
}

void check_record_list(const RunState& state, RunConsole& console, std::ostream& out) {
  RecordList list;
  if (!read_record_list(state, console, list)) {
    out << "yearly record: no " << list.name << '\n';
    return;
  }
  const std::string record(trim_right(list.record_name));
  int matched = 0;
  for (const std::int64_t u : list.source) matched += u >= 0 ? 1 : 0;
  out << "yearly record: " << list.name << " names " << record << " ("
      << (platform::readable_file(native_path(record)) ? "found" : "not found") << "), "
      << list.nsta_yr << " column(s), " << matched << " station(s) of the list\n";
}

}  // namespace

Outcome run_check(RunState& state, RunConsole& console, const std::string& argument) {
  open_run_inputs(state, console, argument);
  std::ostream& out = console.stop_lines();
  Findings findings;
  print_overview(state, out);
  check_downloads(state, out, findings);
  check_products(state, out, findings);
  check_record_list(state, console, out);
  for (const std::string& f : findings) out << "check: " << f << '\n';
  return findings.empty() ? Outcome::check_usable : Outcome::check_unusable;
}

}  // namespace quellix
