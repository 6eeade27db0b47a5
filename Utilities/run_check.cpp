#include "Utilities/run_check.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Utilities/config_warnings.hpp"
#include "Utilities/csv_intake.hpp"
#include "Utilities/debug_file.hpp"
#include "Utilities/level_products.hpp"
#include "Utilities/level_thresholds.hpp"
#include "Utilities/product_checks.hpp"
#include "Utilities/product_review.hpp"
#include "Utilities/run_inputs.hpp"
#include "Utilities/run_record.hpp"
#include "Utilities/run_summary.hpp"
#include "Utilities/utc_shift.hpp"
#include "Utilities/yearly_record.hpp"
#include "common/console.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/replace_file.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

using Findings = std::vector<std::string>;

// What --check found, in two kinds: findings that mean a run would not give
// usable products, and notes on what a run would give otherwise than written
// (a download not read, a header line out of order): both are printed before
// the verdict, which tells them apart.
struct Report {
  Findings findings;
  Findings notes;
};

void print_overview(const RunState& state, std::ostream& out) {
  out << "check: " << state.config_name << ": year " << state.year_run << ", "
      << state.station_count << " station(s), " << state.download_count << " download entr"
      << (state.download_count == 1 ? "y" : "ies") << ", time step " << state.step_hours << " h, "
      << state.hours_to_write << " hours to write\n";
  for (const auto& [number, item] : state.uncounted_entries) {
    out << "check: line " << number << ": \"" << item
        << "\" looks like a download entry but is not counted (entries begin with ..\\..\\)\n";
  }
}

// The download folders that do not exist, apart from today's: told once, with
// how many and the newest, so that a year of entries with a month of folders
// cleaned up does not bury the rest.
struct MissingFolders {
  int count = 0;
  std::size_t newest = 0;  // the entry's index
  std::string folder;
};

// One download: its folder, the station files found and those missing.
// Returns the number found.
int check_download(const RunState& state, std::size_t j, std::ostream& out, Findings& notes,
                   MissingFolders& gone) {
  const std::string& entry = state.entries[j];
  const bool redated = state.last_entry_redated && j + 1 == state.entries.size();
  out << "download " << j + 1 << ": " << (entry.empty() ? "(no entry)" : entry)
      << (redated ? "  (today's folder, by the date rule)" : "") << '\n';
  if (entry.empty()) return 0;
  const std::string folder = folder_of(entry);
  if (!folder_exists(folder)) {
    out << "  folder " << folder << " not found"
        << (redated ? " (today's download not made yet?)" : "") << '\n';
    if (redated) {
      notes.push_back("download " + std::to_string(j + 1) + ": the folder " + folder +
                      " does not exist (today's download not made yet?): a run reads nothing "
                      "from it");
    } else {
      ++gone.count;
      gone.newest = j;
      gone.folder = folder;
    }
    return 0;
  }
  std::vector<std::string> missing;
  std::vector<std::string> refused;  // there, but a run could not read them
  int found = 0;
  for (int i = 1; i <= state.station_count; ++i) {
    const std::string name = station_file_name(state, entry, i);
    const int error = input_status(name);
    if (error == 0) {
      ++found;
    } else if (is_absent(error)) {
      missing.push_back(name.substr(folder.size()));
    } else {
      refused.push_back(input_problem(name, error));
    }
  }
  out << "  " << found << " of " << state.station_count << " station files found";
  if (!missing.empty()) {
    out << "; missing:";
    for (const std::string& m : missing) out << ' ' << m;
  }
  out << '\n';
  for (const std::string& r : refused) {
    out << "  " << r << '\n';
    notes.push_back(r + ": a run does not read it");
  }
  if (found == 0 && state.station_count > 0 &&
      platform::folder_names(folder_path(folder)).empty()) {
    // Nothing at all in it: no prefix or station number could be wrong.
    notes.push_back("download " + std::to_string(j + 1) + ": the folder " + folder + " is empty" +
                    (j + 1 == state.entries.size()
                         ? " (today's download not made, or still running?)"
                         : " (a download not made, or its files removed?)") +
                    ": a run reads nothing from it");
  } else if (found == 0 && state.station_count > 0) {
    notes.push_back("download " + std::to_string(j + 1) + ": no station file in " + folder +
                    " (a wrong file prefix in the entry, or the station numbers?)");
  }
  return found;
}

void check_downloads(const RunState& state, std::ostream& out, Findings& findings,
                     Findings& notes) {
  int files_found = 0;
  MissingFolders gone;
  const std::size_t first_note = notes.size();
  for (std::size_t j = 0; j < state.entries.size(); ++j) {
    files_found += check_download(state, j, out, notes, gone);
  }
  if (gone.count == 1) {
    notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(first_note),
                 "download " + std::to_string(gone.newest + 1) + ": the folder " + gone.folder +
                     " does not exist; check the entry: a run reads nothing from it");
  } else if (gone.count > 1) {
    notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(first_note),
                 std::to_string(gone.count) + " download folders do not exist, the newest " +
                     gone.folder + " (download " + std::to_string(gone.newest + 1) +
                     "); check the entries: a run reads nothing from them");
  }
  if (first_day_of_year(state)) {
    // Nothing to write yet is no fault of the configuration: its first rows
    // come with tomorrow's run.
    notes.push_back(no_rows_to_write(state) + ": a run today ends with status 3");
  } else if (state.hours_to_write / std::max(state.step_hours, 1) < 1) {
    findings.push_back(no_rows_to_write(state) + ": a run would end with status 3");
  } else if (state.download_count > 0 && files_found == 0) {
    findings.push_back("no station file in any download: the products would hold no reading");
  } else if (state.download_count == 0) {
    findings.push_back("no download entry (lines beginning with ..\\..\\) in " + state.config_name);
  }
}

// Each product that exists: whether a run could replace it. A run checks
// them all before it replaces any, and stops when one cannot be replaced.
void check_product_files(const RunState& state, std::ostream& out, Findings& findings) {
  for (const std::string& name : level_product_names(state)) {
    const std::string path = native_path(name);
    if (platform::file_info(path).kind == platform::Kind::missing) continue;
    if (!platform::device_name(path).empty()) continue;  // told with the output name
    if (const std::string other_year = other_year_product(state);
        !other_year.empty() && name == level_product_names(state).front()) {
      out << "products: " << name << " holds another year than the run's: a run would stop\n";
      findings.push_back(other_year);
      continue;
    }
    bool held = false;
    const int error = ReplacingFile::check_target(path, held);
    if (error == 0) {
      if (const std::string target = platform::link_target(path); !target.empty()) {
        out << "products: " << name << " is a link to " << target << " and can be replaced\n";
      } else {
        out << "products: " << name << " exists and can be replaced\n";
      }
      continue;
    }
    const std::string why = write_problem(error, held);
    out << "products: " << name << " cannot be replaced: " << why << '\n';
    findings.push_back(name + " cannot be replaced (" + why +
                       "): a run would stop before changing any product");
  }
}

// The products: the dated file's type and the folders they go to.
void check_products(const RunState& state, std::ostream& out, Findings& findings) {
  const std::string& output = state.output.name();
  if (const std::string device = device_product(state); !device.empty()) {
    out << "products: " << output << " names the device "
        << platform::device_name(native_path(output)) << ", not a file\n";
    findings.push_back(device + ": a run would stop before reading anything");
  } else if (!state.output.known_type()) {
    const std::string hint = output_name_hint(state);
    findings.push_back("the output name \"" + output + "\" has the type \"" + state.output.type() +
                       "\"; a run would stop with \"" + std::string(stops::unknown_file_type.text) +
                       "\" (expected tb0 or nc)" + (hint.empty() ? "" : "; " + hint));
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
  check_product_files(state, out, findings);
  // Named, not removed: --check writes nothing, and they do not change a run's products.
  if (const auto left = left_product_temporaries(state); !left.empty()) {
    std::vector<std::string> names;
    for (const LeftProductFile& f : left) names.push_back(f.name);
    out << "products: " << left_temporaries_text(names) << " (a run removes them)\n";
  }
  if (const std::string debug = debug_folder_problem(); !debug.empty()) {
    out << "debug: " << debug << '\n';
  } else {
    out << "debug: debug\\ "
        << (folder_exists("debug\\")
                ? "exists"
                : "not found (the run goes on; passed-over lines are not listed)")
        << '\n';
  }
  if (const auto left = left_end_temporaries(""); !left.empty()) {
    std::vector<std::string> names;
    for (const LeftEndFile& f : left) names.push_back(f.name);
    out << "debug: " << left_temporaries_text(names) << " (a run removes them)\n";
  }
}

void check_record_list(const RunState& state, RunConsole& console, std::ostream& out,
                       Findings& findings) {
  RecordList list;
  if (!read_record_list(state, console, list)) {
    out << "yearly record: no " << list.name << '\n';
    return;
  }
  const std::string record(trim_right(list.record_name));
  int matched = 0;
  for (const std::int64_t u : list.source) matched += u >= 0 ? 1 : 0;
  const int record_error = input_status(record);
  std::string state_of = "found";
  if (is_absent(record_error)) {
    state_of = "not found";
  } else if (record_error == platform::kNotAFile) {
    state_of = "not a file";
  } else if (record_error != 0) {
    state_of = std::string("cannot be read: ") + std::strerror(record_error);
  }
  out << "yearly record: " << list.name << " names " << record << " (" << state_of << "), "
      << list.nsta_yr << " column(s), " << matched << " station(s) of the list\n";
  // A record that is there but cannot be read stops a run.
  if (record_error != 0 && !is_absent(record_error)) {
    findings.push_back(input_problem(record, record_error) + ": a run would stop with \"" +
                       std::string(stops::record_not_opened.text) + "\"");
  }
}

}  // namespace

Outcome run_check(RunState& state, RunConsole& console, const std::string& argument) {
  open_run_inputs(state, console, argument);
  std::ostream& out = console.stop_lines();
  Report report;
  print_overview(state, out);
  report.notes = config_warnings(state);
  // The verdict a run would give: the station files read as a run reads
  // them, nothing written.
  RunSummary summary(state, PassedOverListing{});
  summary.dry_run();
  {
    const DownloadReading reading(state, console);
    if (!reading.warning().empty()) {
      report.notes.push_back(reading.warning());
      summary.add_warning(reading.warning());
    }
    check_downloads(state, out, report.findings, report.notes);
    for (std::string& w : moved_entry_warnings(state)) report.notes.push_back(std::move(w));
    read_csv_files(state, console, summary);
  }

  check_products(state, out, report.findings);
  check_record_list(state, console, out, report.findings);
  for (const std::string& n : report.notes) out << "check: " << n << '\n';
  // Named, but not a finding: the levels file changes nothing a run writes.
  for (const std::string& p : level_problem_warnings(state)) out << "check: " << p << '\n';
  for (const std::string& f : report.findings) out << "check: " << f << '\n';
  if (!report.findings.empty()) return Outcome::check_unusable;
  // 1 January of the run's year: no row to judge yet.
  if (first_day_of_year(state)) return Outcome::check_first_day;
  // A run that would write its products gives this verdict (one that would
  // stop gives none).
  merge_yearly_record(state, console);
  shift_to_utc(state);
  count_rows_with_data(state);
  review_products(state);
  find_above_levels(state);
  // What a run's rows would hold that needs a look: holes of readings not
  // read and values the products would lose.
  const RunSummary::ProductRows rows = summary.product_rows();
  for (const std::string* finding : {&rows.run_holes, &rows.taken_away}) {
    if (finding->empty()) continue;
    out << "check: " << *finding << '\n';
    report.notes.push_back(*finding);
  }
  const RunSummary::Judgement told = summary.judge();
  out << told.verdict << '\n';
  for (const std::string& line : told.levels) out << line << '\n';
  return report.notes.empty() ? Outcome::check_usable : Outcome::check_findings;
}

}  // namespace quellix
