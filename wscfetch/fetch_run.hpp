// Downloads one file per station side by side, with retries, and saves each
// only when it is complete and the provider's file of that station.
//
// A saved file replaces today's file of that station at once and whole (it is
// written beside it under a temporary name and renamed); a response that is
// rejected, cut short or never comes leaves whatever was there, and no
// temporary file, behind.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "wscfetch/fetch_rules.hpp"
#include "wscfetch/http_client.hpp"

namespace quellix::wscfetch {

struct StationJob {
  std::string station;  // REQUIRES: valid_station(station)
  std::string url;
  std::string path;  // today's file, a platform path
};

struct FetchSettings {
  int jobs = 4;  // transfers at a time, at least 1
  RetryPolicy retry;
};

// Called after each station ends: (stations ended, all stations).
using ProgressFn = std::function<void(std::size_t done, std::size_t total)>;

// Called for a station whose new file was saved but holds no reading, and for
// one whose damaged file of today was replaced.
using WarningFn = std::function<void(const std::string& text)>;

// Fetches every job, at most `settings.jobs` at a time, and returns one report
// per job in the jobs' order. A job whose file of today exists and is the
// provider's file of its station asks If-Modified-Since that file's
// modification time; 304 then keeps it. A file of today that is not (cut,
// damaged, another's) is fetched whole and replaced, with a warning. A body
// cut at the end (its last line without a line end) is fetched again; a body
// worse than today's file with readings (no reading, or an older latest one)
// never replaces it: the station fails.
// How many station files this process has stored so far (put in place over
// today's file), read by the line an interrupt leaves. Async-signal-safe.
std::size_t files_stored() noexcept;

std::vector<StationReport> fetch_stations(HttpClient& client, const std::vector<StationJob>& jobs,
                                          const FetchSettings& settings, const ProgressFn& progress,
                                          const WarningFn& warn);

}  // namespace quellix::wscfetch
