// The run summary's warnings about the downloads: folders missing, each
// station's files, earlier downloads' problems, lines passed over, gauges
// not reporting, other offsets and other prefixes.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "Utilities/run_summary.hpp"
#include "Utilities/run_summary_detail.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/text.hpp"
namespace quellix {
namespace {

using summary_detail::kNotReporting;

constexpr const char* kSuffix = "_daily_hydrometric.csv";

}  // namespace

// Download folders that do not exist: the latest download's on its own line,
// the earlier ones once, with how many and the newest (a year of entries with
// folders cleaned up would otherwise give a line each). True when some
// download folder exists.
bool RunSummary::warn_missing_folders(std::vector<std::string>& latest,
                                      std::vector<std::string>& earlier) const {
  std::set<std::string> seen;
  bool some_folder = false;
  int gone = 0;
  std::string newest;  // the earlier folder of the highest entry, with its line's end
  for (std::size_t j = 0; j < state_.entries.size(); ++j) {
    const std::string& entry = state_.entries[j];
    if (entry.empty()) continue;
    const std::string folder = folder_of(entry);
    if (folder_exists(folder)) {
      some_folder = true;
      continue;
    }
    if (!seen.insert(folder).second) continue;
    const std::string where =
        " (entry " + std::to_string(j + 1) + " of " + state_.config_name + ")";
    if (j + 1 == state_.entries.size()) {
      const bool redated = state_.last_entry_redated;
      latest.push_back(folder + ": download folder not found" +
                       (redated ? std::string(": the date rule moved the configuration's last "
                                              "entry to today's folder (today's download not "
                                              "made yet?)")
                                : where + "; check its name"));
    } else {
      ++gone;
      newest = folder + where;
    }
  }
  if (gone == 1) {
    earlier.push_back(newest.substr(0, newest.find(" (entry ")) + ": download folder not found" +
                      newest.substr(newest.find(" (entry ")) + "; check its name");
  } else if (gone > 1) {
    earlier.push_back("earlier downloads: " + std::to_string(gone) +
                      " download folders not found, the newest " + newest + "; check their names");
  }
  return some_folder;
}

// What one station's files told: its number's letters, readings ahead of the
// clock, downloads without its file, readings of another year.
void RunSummary::warn_station(int i, bool some_folder, std::vector<std::string>& out) const {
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
    // A file there but refused is named by its own warning: the number is right.
    if (some_folder && !s.missing.empty() && s.refused == 0) {
      out.push_back("station " + id + ": no file in any download; looked for " +
                    s.missing.back().second +
                    " (check the station number in level_station_list.xyz)");
    }
    return;
  }
  if (s.readings > 0 && s.in_year == 0) {
    out.push_back("station " + id + ": its files hold no reading of " +
                  std::to_string(state_.year_run) + " (wrong year in the configuration's name " +
                  state_.config_name + "?)");
  }
}

// Earlier downloads' problems were told on their own day: each kind once,
// with how many and the newest example.
void RunSummary::warn_earlier_files(std::vector<std::string>& out) const {
  const auto latest = static_cast<int>(state_.entries.size());
  int missing = 0;
  std::pair<int, std::string> newest{0, {}};
  for (int i = 1; i <= state_.station_count; ++i) {
    const Station& st = stations_[static_cast<std::size_t>(i - 1)];
    if (st.files == 0) continue;  // named as a station with no file at all
    for (const auto& m : st.missing) {
      if (m.first == latest) continue;
      ++missing;
      if (m.first >= newest.first) newest = m;
    }
  }
  if (missing > 0) {
    out.push_back("earlier downloads: " + std::to_string(missing) +
                  " station file(s) not found, the newest " + newest.second);
  }
  static const std::pair<FileProblem, const char*> kKinds[] = {
      {FileProblem::refused, "file(s) that cannot be read"},
      {FileProblem::empty, "empty file(s)"},
      {FileProblem::not_provider,
       "file(s) that are not the provider's (an HTML page or an error "
       "text?), their lines passed over"},
      {FileProblem::heading_only, "file(s) holding only their heading"},
      {FileProblem::other_station, "file(s) holding another station's readings"},
      {FileProblem::cut, "file(s) cut mid-line"},
      {FileProblem::recoded,
       "file(s) saved as UTF-16 or with CR-only line ends, read all the same"},
  };
  for (const auto& [kind, what] : kKinds) {
    int n = 0;
    const FileWarning* last = nullptr;
    for (const FileWarning& f : file_warnings_) {
      if (f.kind != kind || f.download == latest) continue;
      ++n;
      if (last == nullptr || f.download >= last->download) last = &f;
    }
    if (n > 0) {
      out.push_back("earlier downloads: " + std::to_string(n) + " " + what + ", the newest " +
                    last->name);
    }
  }
}

void RunSummary::warn_passed_over(std::vector<std::string>& out) const {
  if (passed_over_ == 0) return;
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

// A provider outage or a download not made stops every gauge at once: the
// run's clock is the reference when today lies in the run's year, else the
// newest reading of the run.
void RunSummary::warn_not_reporting(std::vector<std::string>& out) const {
  int newest = 0;  // the station of the newest reading
  int with_reading = 0;
  for (int i = 1; i <= state_.station_count; ++i) {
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
  for (int i = 1; i <= state_.station_count; ++i) {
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

namespace {

// "-05:00" for -300.
std::string offset_text(int minutes) {
  const int m = minutes < 0 ? -minutes : minutes;
  return std::string(minutes < 0 ? "-" : "+") + two_digits(m / 60) + ":" + two_digits(m % 60);
}

// "1 hour", "2 hours", "30 minutes", "1 hour 30 minutes".
std::string span_text(int minutes) {
  const int h = minutes / 60;
  const int m = minutes % 60;
  std::string out;
  if (h > 0) out.append(std::to_string(h)).append(h == 1 ? " hour" : " hours");
  if (m > 0) {
    if (!out.empty()) out += ' ';
    out.append(std::to_string(m)).append(" minutes");
  }
  return out;
}

// How the readings of `offset` lie against those of `reference` in rows
// that hold the same clock hour: "1 hour later".
std::string lie_text(int offset, int reference) {
  const int d = reference - offset;  // the same clock hour, d minutes later in UTC
  return span_text(d < 0 ? -d : d) + (d > 0 ? " later" : " earlier");
}

}  // namespace

// Every reading is placed by its own clock hour, so a station whose readings
// carry another offset than the others' holds, in each row, readings taken at
// another instant than theirs: never silent.
void RunSummary::warn_offsets(std::vector<std::string>& out) const {
  // The watershed's offset: that of most stations (their most frequent one),
  // then of most hours.
  std::map<int, std::pair<int, long>> by_offset;  // offset -> stations, hours
  for (const Station& s : stations_) {
    if (s.offsets.empty()) continue;
    const auto main =
        std::max_element(s.offsets.begin(), s.offsets.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    ++by_offset[main->first].first;
    for (const auto& [offset, hours] : s.offsets) by_offset[offset].second += hours;
  }
  if (by_offset.empty()) return;
  const int common =
      std::max_element(by_offset.begin(), by_offset.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first;
  constexpr const char* kWhy =
      "; each reading is placed by its own clock hour (the README's \"Which instant a row "
      "holds\")";
  for (int i = 1; i <= state_.station_count; ++i) {
    const Station& s = stations_[static_cast<std::size_t>(i - 1)];
    if (s.offsets.empty()) continue;
    const std::string id = "station " + station_id(state_, i);
    if (s.offsets.size() == 1 && s.offsets.front().first != common) {
      const int o = s.offsets.front().first;
      out.push_back(id + ": its readings carry the offset " + offset_text(o) +
                    " where the watershed's most common is " + offset_text(common) +
                    ", so its rows hold readings taken " + lie_text(o, common) +
                    " than the others'" + kWhy);
    } else if (s.offsets.size() > 1) {
      std::vector<std::pair<int, long>> sorted = s.offsets;
      std::sort(sorted.begin(), sorted.end(),
                [](const auto& a, const auto& b) { return a.second > b.second; });
      std::string list;
      for (const auto& [offset, hours] : sorted) {
        list += (list.empty() ? "" : ", ") + offset_text(offset) + " in " + std::to_string(hours) +
                " hour(s)";
      }
      std::string lies;
      for (const auto& [offset, hours] : sorted) {
        if (offset == common) continue;
        lies += (lies.empty() ? "" : ", ") + std::string("those of ") + offset_text(offset) + " " +
                lie_text(offset, common);
      }
      out.push_back(id + ": its readings carry more than one offset (" + list +
                    "), so its rows do not all hold the same instant: against the watershed's " +
                    offset_text(common) + ", " + lies + kWhy);
    }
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
                  std::to_string(j + 1) + " of " + state_.config_name + ")");
  }
}

}  // namespace quellix
