// wscgen's file text: the bytes of every file it writes.
//
// Provider files are laid out as the provider publishes them: the heading in
// Windows-1252 (not UTF-8), one line per reading with the station's standard
// time offset, levels in metres and discharges in m3/s with three decimals,
// an empty reading as a line of bare commas, and a lost reading as no line at
// all. A download's file is named PREFIX + ID + "_daily_hydrometric.csv" and
// lives in a folder named after the download day (YYYYMMDD). The watershed's
// own files (station list, run configuration, record list and yearly record)
// are laid out as the program reads them. Every file ends its lines with LF,
// or with CR LF throughout when asked.
//
// The readings come from the river model (wscgen_river.hpp); nothing here adds
// randomness, so the bytes depend only on the arguments. Errors are thrown as
// std::runtime_error naming the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace wscgen {

struct Station {
  std::string id;
  std::string prov;
  double lat = 0.0;
  double lon = 0.0;
  int offset_min = 0;  // local standard time minus UTC, in minutes
};

// One download: the folder its files go to, their name prefix, its date.
struct Download {
  std::filesystem::path folder;
  std::string prefix;
  std::int64_t day = 0;  // days since 1970-01-01
};

// A file or folder's name for messages: in the narrow text of the code page
// when it fits, else as UTF-8 (a name beyond the Windows code page).
std::string path_text(const std::filesystem::path& path);

// Why the last open or write failed, from errno: ": No such file or
// directory", or "" when the system gave no reason.
std::string failure_reason();

// The whole file at `path`, opened by its native name (wide on Windows, so
// that a folder with accents is found whatever the code page). Throws
// std::runtime_error naming the file and the reason.
std::string read_file(const std::filesystem::path& path, const std::string& what);

// Which readings each download's file holds, and how they are drawn.
struct Readings {
  std::uint64_t seed = 1;
  double gap_rate = 0.01;
  int days = 30;          // complete days before the download day
  int download_hour = 9;  // the download day holds readings before this hour, local
};

// The run configuration's header lines and download entries.
struct Configuration {
  std::string projection;
  int zone = 17;            // written after a UTM projection only
  std::string output_name;  // the :outputFile entry
  std::vector<std::string> entries;
};

// What the writers below have written: each adds its files and bytes to the
// Totals it is given.
struct Totals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// "YYYY-MM-DD" of a day number.
std::string date_text(std::int64_t day);

// The folder name of the download of `day`: YYYYMMDD.
std::string download_folder_name(std::int64_t day);

// The configuration's entry naming the download of `day`, relative to the
// working directory: ..\..\wsc\YYYYMMDD\PREFIX.
std::string download_entry(std::int64_t day, std::string_view prefix);

// Writes every station's file of every download. Each station's readings are
// drawn once over the span of all the downloads, so that downloads that
// overlap hold the same lines for the minutes they share.
void write_downloads(const std::vector<Station>& stations, const std::vector<Download>& downloads,
                     const Readings& readings, bool crlf, Totals& totals);

// level_station_list.xyz: "longitude latitude id" per station, five decimals.
void write_station_list(const std::vector<Station>& stations, bool crlf,
                        const std::filesystem::path& path, Totals& totals);

void write_configuration(const Configuration& config, bool crlf, const std::filesystem::path& path,
                         Totals& totals);

// The list naming the yearly record file `record_name` and its stations.
void write_record_list(std::string_view record_name, const std::vector<std::string>& ids, bool crlf,
                       const std::filesystem::path& path, Totals& totals);

// The whole-year hourly record of the stations `ids` in local standard time,
// one 12-character column each, without gaps.
void write_record(std::uint64_t seed, int year, const std::vector<std::string>& ids, bool crlf,
                  const std::filesystem::path& path, Totals& totals);

}  // namespace wscgen
