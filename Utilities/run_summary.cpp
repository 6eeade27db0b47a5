#include "Utilities/run_summary.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "common/filecode.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/text.hpp"

namespace quellix {
namespace {

std::string two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string station_id(const RunState& state, int station) {
  return std::string(trim_right(state.idsta[static_cast<std::size_t>(station - 1)]));
}

}  // namespace

RunSummary::RunSummary(const RunState& state, PassedOverListing listing)
    : state_(state),
      listing_(std::move(listing)),
      stations_(static_cast<std::size_t>(state.nsta)) {}

void RunSummary::file_missing(int download, int station, const std::string& name) {
  const auto j = static_cast<std::size_t>(download - 1);
  if (j < state_.entries.size() && folder_exists(folder_of(state_.entries[j]))) {
    stations_[static_cast<std::size_t>(station - 1)].missing.push_back(name);
  }
}

void RunSummary::file_opened(int /*download*/, int station, const std::string& name,
                             std::string_view bytes) {
  ++stations_[static_cast<std::size_t>(station - 1)].files;
  const std::size_t nl = bytes.find('\n');
  std::string_view first = bytes.substr(0, nl);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  const std::string_view rest =
      nl == std::string_view::npos ? std::string_view{} : bytes.substr(nl + 1);
  if (bytes.empty()) {
    file_warnings_.push_back(name + ": the file is empty (a failed or interrupted download?)");
  } else if (!is_provider_heading(first)) {
    file_warnings_.push_back(
        name +
        ": its first line is not the provider's heading (an HTML page or an error text saved by "
        "a failed download?); its lines are passed over");
  } else if (rest.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    file_warnings_.push_back(name + ": only its heading, no reading (the station sent no data?)");
  }
}

void RunSummary::reading_placed(int station, int row, const CsvReading& reading) {
  Station& s = stations_[static_cast<std::size_t>(station - 1)];
  if (row > s.latest_row) {
    s.latest_row = row;
    s.latest = reading;
    s.latest.pending = {};
  }
}

void RunSummary::file_read(int /*download*/, int station, const std::string& /*name*/,
                           const FileCounts& counts) {
  Station& s = stations_[static_cast<std::size_t>(station - 1)];
  s.readings += counts.readings;
  s.in_year += counts.in_year;
  passed_over_ += counts.passed_over;
  files_passed_over_ += counts.passed_over > 0 ? 1 : 0;
}

bool RunSummary::no_reading_written() const {
  if (state_.dated_rows < 1) return false;
  return std::all_of(state_.rows_with_data.begin(), state_.rows_with_data.end(),
                     [](int n) { return n == 0; });
}

std::vector<std::string> RunSummary::warnings() const {
  std::vector<std::string> out;
  const std::string& cfg = state_.cfgfile;

  for (const auto& [line, item] : state_.uncounted_entries) {
    out.push_back(cfg + ", line " + std::to_string(line) + ": \"" + item +
                  "\" looks like a download entry but is not counted: entries begin with "
                  "..\\..\\ and use backslashes, also on Linux");
  }

  // Download folders that do not exist, each once.
  std::set<std::string> seen;
  bool some_folder = false;
  for (std::size_t j = 0; j < state_.entries.size(); ++j) {
    const std::string& entry = state_.entries[j];
    if (entry.empty()) continue;
    const std::string folder = folder_of(entry);
    if (folder_exists(folder)) {
      some_folder = true;
      continue;
    }
    if (!seen.insert(folder).second) continue;
    const bool redated = state_.last_entry_redated && j + 1 == state_.entries.size();
    out.push_back(folder + ": download folder not found" +
                  (redated ? std::string(": the date rule moved the configuration's last entry "
                                         "to today's folder (today's download not made yet?)")
                           : std::string(" (entry ") + std::to_string(j + 1) + " of " + cfg +
                                 "); check its name"));
  }

  for (int i = 1; i <= state_.nsta; ++i) {
    const Station& s = stations_[static_cast<std::size_t>(i - 1)];
    const std::string id = station_id(state_, i);
    if (s.files == 0) {
      if (some_folder && !s.missing.empty()) {
        out.push_back("station " + id + ": no file in any download; looked for " +
                      s.missing.back() + " (check the station number in level_station_list.xyz)");
      }
      continue;
    }
    if (!s.missing.empty()) {
      out.push_back("station " + id + ": no file in " + std::to_string(s.missing.size()) +
                    " download(s), e.g. " + s.missing.front());
    }
    if (s.readings > 0 && s.in_year == 0) {
      out.push_back("station " + id + ": its files hold no reading of " +
                    std::to_string(state_.year_run) + " (wrong year in the configuration's name " +
                    cfg + "?)");
    }
  }

  out.insert(out.end(), file_warnings_.begin(), file_warnings_.end());

  if (passed_over_ > 0) {
    const std::string what = std::to_string(passed_over_) + " line(s) passed over in " +
                             std::to_string(files_passed_over_) + " file(s)";
    if (listing_.listed) {
      out.push_back(what + ": listed in " + listing_.file + " (at most " +
                    std::to_string(listing_.per_file) + " per file)");
    } else {
      out.push_back(what +
                    ": not listed, there is no debug folder (create debug\\ to keep "
                    "the list)");
    }
  }

  if (no_reading_written()) {
    out.push_back("the dated product's " + std::to_string(state_.dated_rows) +
                  " rows hold no reading of any station: exit status 3 (wrong year in the "
                  "configuration's name, download folders that do not exist, or a wrong file "
                  "prefix in the entries?)");
  }
  return out;
}

void RunSummary::print(std::ostream& err, bool quiet) const {
  if (!quiet) {
    const bool hourly = state_.deltat == 1;
    err << "Run summary (" << state_.ndown << " downloads; times are the provider's local "
        << "standard time):\n";
    for (int i = 1; i <= state_.nsta; ++i) {
      const Station& s = stations_[static_cast<std::size_t>(i - 1)];
      const auto k = static_cast<std::size_t>(i - 1);
      std::string line = "  " + fixed_text(station_id(state_, i), 7) + "  " +
                         std::to_string(s.files) + " of " + std::to_string(state_.ndown) +
                         " files, ";
      const int with_data = k < state_.rows_with_data.size() ? state_.rows_with_data[k] : 0;
      line += std::to_string(with_data) + " of " + std::to_string(state_.dated_rows) +
              (hourly ? " hours" : " time steps") + " with data, ";
      if (s.latest_row > 0) {
        const CsvReading& r = s.latest;
        line += "latest reading " + std::to_string(r.year) + "-" + two(r.month) + "-" + two(r.day) +
                " " + two(r.hour) + ":" + two(r.minute);
      } else {
        line += "no reading placed";
      }
      if (k < state_.record_replaced.size() && state_.record_replaced[k] != 0) {
        line += ", replaced by the yearly record";
      }
      err << line << '\n';
    }
  }
  for (const std::string& w : warnings()) err << "warning: " << w << '\n';
  err.flush();
}

std::vector<ProductFolder> product_folders(const RunState& state) {
  std::set<std::string> folders = {"level\\"};
  const auto dated = state.fln.find(999);
  if (dated != state.fln.end() && find_filetype(dated->second) == "tb0") {
    folders.insert(folder_of(std::string(trim_right(dated->second))));
  }
  std::vector<ProductFolder> out;
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;  // the working directory
    const std::string path = folder_path(folder);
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
