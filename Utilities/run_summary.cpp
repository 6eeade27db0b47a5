#include "Utilities/run_summary.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "common/calendar.hpp"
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

constexpr const char* kSuffix = "_daily_hydrometric.csv";

// A reading is dated after the run's clock when it lies more than this many
// minutes after it: a gauge's clock may run a little fast.
constexpr long long kAheadAllowed = 60;
// A station's latest reading is old when it lies more than this many minutes
// before the run's clock or the run's newest reading.
constexpr long long kNotReporting = 24 * 60;

}  // namespace

std::string RunSummary::Stamp::text() const {
  return std::to_string(year) + "-" + two(month) + "-" + two(day) + " " + two(hour) + ":" +
         two(minute);
}

RunSummary::RunSummary(const RunState& state, PassedOverListing listing)
    : state_(state),
      listing_(std::move(listing)),
      clock_utc_(utc_minutes(state.clock())),
      stations_(static_cast<std::size_t>(state.nsta)),
      files_in_download_(static_cast<std::size_t>(std::max(state.ndown, 0))) {}

void RunSummary::file_missing(int download, int station, const std::string& name) {
  const auto j = static_cast<std::size_t>(download - 1);
  if (j < state_.entries.size() && folder_exists(folder_of(state_.entries[j]))) {
    stations_[static_cast<std::size_t>(station - 1)].missing.push_back(name);
  }
}

void RunSummary::file_opened(int download, int station, const std::string& name,
                             std::string_view bytes) {
  ++stations_[static_cast<std::size_t>(station - 1)].files;
  const auto j = static_cast<std::size_t>(download - 1);
  if (j < files_in_download_.size()) ++files_in_download_[j];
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
    s.latest.station = {};
    s.latest.offset_minutes = offset_of(reading);
    s.latest.zone = nullptr;
  }
  const Stamp stamp{reading.year,
                    reading.month,
                    reading.day,
                    reading.hour,
                    reading.minute,
                    utc_minutes(reading.year, reading.month, reading.day, reading.hour,
                                reading.minute, offset_of(reading))};
  if (stamp.utc > clock_utc_ + kAheadAllowed) {
    ++s.ahead;
    if (stamp.utc > s.ahead_last.utc) s.ahead_last = stamp;
  } else if (stamp.utc > s.current.utc) {
    s.current = stamp;
  }
}

void RunSummary::file_read(int /*download*/, int station, const std::string& name,
                           const FileCounts& counts) {
  if (!counts.other_station.empty()) {
    file_warnings_.push_back(name + " holds " + counts.other_station +
                             "'s readings: a misnamed file?");
  }
  if (counts.cut) {
    file_warnings_.push_back(name +
                             ": the file ends mid-line: a cut download? Its last line, without "
                             "line end and short of the provider's ten columns, is passed over");
  }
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

  warn_other_prefixes(out);

  for (int i = 1; i <= state_.nsta; ++i) {
    const Station& s = stations_[static_cast<std::size_t>(i - 1)];
    const std::string id = station_id(state_, i);
    if (std::any_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
      std::string capitals = id;
      for (char& c : capitals) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
      out.push_back("station " + id +
                    " in level_station_list.xyz has small letters: the provider "
                    "writes " +
                    capitals +
                    " (its file names and addresses use capitals; Windows "
                    "finds either, Linux only the exact name)");
    }
    if (s.ahead > 0) {
      out.push_back("station " + id + ": " + std::to_string(s.ahead) +
                    " hour(s) filled by readings dated after the run's clock, the latest " +
                    s.ahead_last.text() + " (a wrong clock at the gauge, or a wrong file?)");
    }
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

  warn_not_reporting(out);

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

// A provider outage or a download not made stops every gauge at once: the
// run's clock is the reference when today lies in the run's year, else the
// newest reading of the run.
void RunSummary::warn_not_reporting(std::vector<std::string>& out) const {
  int newest = 0;  // the station of the newest reading
  int with_reading = 0;
  for (int i = 1; i <= state_.nsta; ++i) {
    const Stamp& c = stations_[static_cast<std::size_t>(i - 1)].current;
    if (!c.set()) continue;
    ++with_reading;
    if (newest == 0 || c.utc > stations_[static_cast<std::size_t>(newest - 1)].current.utc) {
      newest = i;
    }
  }
  if (newest == 0) return;
  const Stamp& top = stations_[static_cast<std::size_t>(newest - 1)].current;
  const bool by_clock = state_.year_now == state_.year_run && clock_utc_ >= top.utc;
  const long long reference = by_clock ? clock_utc_ : top.utc;
  const std::string before = by_clock ? std::string("the run's clock")
                                      : "the run's newest reading (" + station_id(state_, newest) +
                                            ", " + top.text() + ")";

  std::vector<int> old;
  for (int i = 1; i <= state_.nsta; ++i) {
    const Stamp& c = stations_[static_cast<std::size_t>(i - 1)].current;
    if (c.set() && reference - c.utc > kNotReporting) old.push_back(i);
  }
  if (old.size() >= 2 && static_cast<int>(old.size()) == with_reading) {
    out.push_back(
        "every station's gauge not reporting? none has a reading in the 24 hours before " + before +
        "; the newest is " + station_id(state_, newest) + "'s of " + top.text() +
        " (today's download not made, or a provider outage?)");
    return;
  }
  for (int i : old) {
    out.push_back("station " + station_id(state_, i) +
                  ": gauge not reporting? its latest reading, " +
                  stations_[static_cast<std::size_t>(i - 1)].current.text() +
                  ", is more than 24 hours before " + before);
  }
}

// An entry whose folder holds the provider's files, but under another prefix
// than the entry's (OM_ for ON_): every station of that download is missing.
void RunSummary::warn_other_prefixes(std::vector<std::string>& out) const {
  std::set<std::string> seen;
  for (std::size_t j = 0; j < state_.entries.size() && j < files_in_download_.size(); ++j) {
    const std::string& entry = state_.entries[j];
    if (entry.empty() || files_in_download_[j] > 0) continue;
    const std::string folder = folder_of(entry);
    const std::string wanted = entry.substr(folder.size());
    if (!seen.insert(entry).second || !folder_exists(folder)) continue;
    std::set<std::string> prefixes;
    const std::string_view suffix = kSuffix;
    for (const std::string& name : platform::folder_names(folder_path(folder))) {
      if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
      const std::size_t cut = name.find('_');
      if (cut == 0 || cut >= name.size() - suffix.size()) continue;
      prefixes.insert(name.substr(0, cut + 1));
    }
    if (prefixes.empty() || prefixes.count(wanted) > 0) continue;
    std::string found;
    for (const std::string& p : prefixes) {
      if (!found.empty()) found += p == *prefixes.rbegin() ? " and " : ", ";
      found += p;
    }
    out.push_back(folder + ": holds " + found + " files; the entry asks for " +
                  (wanted.empty() ? std::string("no prefix") : wanted) + " (entry " +
                  std::to_string(j + 1) + " of " + state_.cfgfile + ")");
  }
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
