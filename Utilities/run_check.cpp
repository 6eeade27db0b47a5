#include "Utilities/run_check.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#include "Utilities/phases.hpp"
#include "Utilities/run_summary.hpp"
#include "Utilities/write_level_tb0.hpp"
#include "common/console.hpp"
#include "common/filecode.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/stop.hpp"

namespace quellix {
namespace {}  // namespace

int run_check(const std::string& argument, std::ostream& out, std::ostream& err,
              const Clock& clock) {
  std::vector<std::string> problems;
  RunState state;
  state.clock = clock;
  // The system's own lines of the readers are not shown; a stop's lines are.
  RunConsole console(out, err, true);
  try {
    take_config_argument(state, argument);
    std::string time;
    date_time(state.clock, state.cday, time);
    if (!platform::readable_file(native_path(state.cfgfile))) {
      out << "check: " << state.cfgfile << ": the configuration file cannot be opened\n";
      out << "check: a run would stop at once (" << stops::config_not_opened.text << ")\n";
      return 1;
    }
    run_calendar(state, console);
    read_station_list(state, console);
    read_run_config(state, console);
  } catch (const RunStop& stop) {
    out << "check: a run would stop: " << stop.text() << '\n';
    return 1;
  }

  out << "check: " << state.cfgfile << ": year " << state.year_run << ", " << state.nsta
      << " station(s), " << state.ndown << " download entr" << (state.ndown == 1 ? "y" : "ies")
      << ", time step " << state.deltat << " h, " << state.nhours << " hours to write\n";
  for (const auto& [number, item] : state.uncounted_entries) {
    out << "check: line " << number << ": \"" << item
        << "\" looks like a download entry but is not counted (entries begin with ..\\..\\)\n";
  }

  int files_found = 0;
  for (std::size_t j = 0; j < state.entries.size(); ++j) {
    const std::string& entry = state.entries[j];
    const bool redated = state.last_entry_redated && j + 1 == state.entries.size();
    out << "download " << j + 1 << ": " << (entry.empty() ? "(no entry)" : entry)
        << (redated ? "  (today's folder, by the date rule)" : "") << '\n';
    if (entry.empty()) continue;
    const std::string folder = folder_of(entry);
    if (!folder_exists(folder)) {
      out << "  folder " << folder << " not found"
          << (redated ? " (today's download not made yet?)" : "") << '\n';
      continue;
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
    files_found += found;
    out << "  " << found << " of " << state.nsta << " station files found";
    if (!missing.empty()) {
      out << "; missing:";
      for (const std::string& m : missing) out << ' ' << m;
    }
    out << '\n';
  }
  if (state.ndown > 0 && files_found == 0) {
    problems.push_back("no station file in any download: the products would hold no reading");
  } else if (state.ndown == 0) {
    problems.push_back("no download entry (lines beginning with ..\\..\\) in " + state.cfgfile);
  }

  // The products: the dated file's type and the folders they go to.
  const std::string output(trim_right(state.fln[999]));
  const std::string type = find_filetype(state.fln[999]);
  if (type != "tb0" && type.compare(0, 2, "nc") != 0) {
    problems.push_back("the output name \"" + output + "\" has the type \"" + type +
                       "\"; a run would stop with \"" + std::string(stops::unknown_file_type.text) +
                       "\" (expected tb0 or nc)");
  }
  for (const ProductFolder& f : product_folders(state)) {
    if (f.error == ENOENT) {
      out << "products: " << f.folder << " not found\n";
      problems.push_back("the products' folder " + f.folder + " does not exist (create it)");
    } else if (f.error != 0) {
      out << "products: " << f.folder << " cannot be written: " << std::strerror(f.error) << '\n';
      problems.push_back("the products' folder " + f.folder + " cannot be written");
    } else {
      out << "products: " << f.folder << " exists and can be written\n";
    }
  }
  out << "debug: debug\\ "
      << (folder_exists("debug\\")
              ? "exists"
              : "not found (the run goes on; passed-over lines are not listed)")
      << '\n';

  try {
    RecordList list;
    if (read_record_list(state, console, list)) {
      const std::string record(trim_right(list.record_name));
      int matched = 0;
      for (const std::int64_t u : list.source) matched += u >= 0 ? 1 : 0;
      out << "yearly record: " << list.name << " names " << record << " ("
          << (platform::readable_file(native_path(record)) ? "found" : "not found") << "), "
          << list.nsta_yr << " column(s), " << matched << " station(s) of the list\n";
    } else {
      out << "yearly record: no " << list.name << '\n';
    }
  } catch (const RunStop& stop) {
    out << "check: a run would stop: " << stop.text() << '\n';
    return 1;
  }

  for (const std::string& p : problems) out << "check: " << p << '\n';
  out << (problems.empty() ? "check: a run would find its station files and write its products\n"
                           : "check: a run would not give usable products\n");
  out.flush();
  return problems.empty() ? 0 : 1;
}

}  // namespace quellix
