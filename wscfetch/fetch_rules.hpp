// The rules of one download, as pure functions: which names may go into an
// address or a file name, what a response means (keep, retry, give up), what
// makes a body the provider's file, and how a station's fetch result is reported.
// Nothing here touches the network, a file or the clock, so every rule is
// tested on its own with plain values.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "wscfetch/http_client.hpp"

namespace quellix::wscfetch {

inline constexpr std::string_view kDefaultBaseUrl =
    "https://dd.weather.gc.ca/today/hydrometric/csv";

// True for exactly seven characters, each a digit or a capital letter A-Z
// (02GA003, 05TD001). Only such a number goes into an address or a file name.
bool valid_station(std::string_view station) noexcept;

// True for one or more ASCII letters (ON, QC).
bool valid_province(std::string_view province) noexcept;

// The provider's daily file name: PROV_STATION_daily_hydrometric.csv.
std::string daily_file_name(std::string_view province, std::string_view station);

// BASE/PROV/daily/PROV_STATION_daily_hydrometric.csv; `base` without its trailing slashes.
// REQUIRES: valid_province(province) and valid_station(station).
std::string source_url(std::string_view base, std::string_view province, std::string_view station);

// True when `url` starts with http:// or https:// (any case), has something after
// it and holds only printable ASCII without blanks.
bool valid_base_url(std::string_view url) noexcept;

// What a body holds when it is the provider's file of one station.
struct BodyCheck {
  bool valid = false;
  bool cut = false;          // the provider's heading, but the last line has no line end
  std::string reason;        // why it is not, when not valid
  std::size_t readings = 0;  // data lines (blank lines not counted)
  std::string latest;        // the last data line's date-time, when it looks like one
  // The date-time of the last data line whose level (third column) is not
  // empty, when it looks like one: a gauge whose newest lines have no level
  // sends lines but no level.
  std::string latest_level;
};

// Checks that `body` is the provider's daily file of `station`: an optional
// UTF-8 byte-order mark, then a heading line that begins with "ID," or " ID,"
// and holds "Date", then lines that each begin with "STATION," (blank lines,
// CR included, are allowed anywhere after the heading), the last one ended by
// its line end (LF or CRLF): the provider ends every line, so a body whose
// last line has none was cut. The bytes are never changed or decoded: the
// heading is Windows-1252. An empty body is not valid; a heading alone is
// valid with no reading.
BodyCheck check_body(std::string_view body, std::string_view station);

// A reading's date-time as the provider writes it, 2026-12-13T09:55:00-05:00
// (seconds optional, an offset +HH:MM / -HH:MM or Z, none read as UTC), as
// seconds since 1970 UTC; nullopt for anything else, a date that does not
// exist included.
std::optional<long long> reading_time(std::string_view text);

// True when the reading date-time `latest` is more than 24 hours before `now`
// (seconds since 1970 UTC); false when `latest` is not a date-time.
bool stale_reading(std::string_view latest, long long now);

// Whether a body may replace today's file that holds readings: only when it
// holds readings itself and its latest reading is not older than the file's.
// Empty when it may; otherwise why not ("the server's file ends at ...,
// today's file at ...: kept").
std::string worse_than_today(const BodyCheck& body, const BodyCheck& today);

struct RetryPolicy {
  int retries = 3;                 // further attempts after the first
  int base_delay_ms = 1000;        // the wait before the first retry; doubled for each next one
  int max_delay_ms = 30000;        // the longest backoff wait
  int max_retry_after_ms = 60000;  // the longest wait a server's Retry-After obtains
};

enum class Verdict {
  store,    // a whole 200 response: check its body, then save it
  keep,     // 304: today's file is current
  missing,  // 404 or 410: the station has no real-time file
  retry,    // try again after `delay_ms`
  fail,     // give up: `reason`
};

struct Decision {
  Verdict verdict = Verdict::fail;
  int delay_ms = 0;
  std::string reason;
};

// What ended a transfer, in the station's words: one phrase per cause, the
// same for both clients ("the transfer ended before the whole file came", "the
// server redirected to a file: address, which is refused", "the proxy refused
// the connection"), then the client's own text in parentheses when it has one
// ("... (Transferred a partial file)"). A timeout is "timed out", alone.
std::string transfer_reason(const HttpResponse& response);

// What to do with the outcome of attempt number `attempt` (1 for the first).
// Connection errors, timeouts, responses cut short (a transfer error, fewer
// bytes than Content-Length, or a body whose last line has no line end), 408,
// 429 and 5xx are retried while attempts
// remain; other statuses are final, and so are a body past the size limit and
// a transfer the client refused (redirect loop, certificate).
Decision decide(const HttpResponse& response, int attempt, const RetryPolicy& policy);

// A 200 body whose check found it cut (BodyCheck::cut): retried like a
// transfer cut short while attempts remain, else failed.
Decision decide_cut_body(int attempt, const RetryPolicy& policy);

// The wait before the attempt after `attempt`: base * 2^(attempt-1), at most max_delay_ms.
int backoff_ms(int attempt, const RetryPolicy& policy);

// The wait a Retry-After field asks for, in seconds: its digits, or its HTTP
// date less the response's own Date field (`date`; the server's clock, so
// that a wrong clock here does not matter), at least 0. nullopt for anything
// else, and for a date without a Date field to measure it from: the backoff
// then applies.
std::optional<long long> retry_after_seconds(std::string_view value, std::string_view date = {});

// `t` (seconds since 1970 UTC) as an HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string http_date(std::time_t t);

// An HTTP date in the form http_date writes (RFC 9110's IMF-fixdate, the one
// servers send), weekday and date checked, as seconds since 1970 UTC; nullopt
// for anything else. For every t it accepts, http_date(t) gives `text` back.
std::optional<long long> parse_http_date(std::string_view text);

enum class FetchResult { new_file, unchanged, missing, failed };

// One station's line of the summary.
struct StationReport {
  std::string station;  // as listed (shown with any byte outside printable ASCII as '?')
  FetchResult result = FetchResult::failed;
  std::string reason;  // failed and missing: why
  int status = 0;      // missing: the HTTP status that said so (404, 410)
  // new and unchanged: today's file; failed: the earlier file of today that stays, if any.
  bool has_file = false;
  std::size_t bytes = 0;
  std::size_t readings = 0;
  std::string latest;
  std::string latest_level;  // BodyCheck::latest_level of today's file
  int attempts = 0;
};

// The warning for a stored file whose newest readings have no level while its
// latest reading is recent (24 hours before `now`, seconds since 1970 UTC):
// "02GA003: its newest readings have no level (latest reading ..., latest
// level ...)"; empty otherwise.
std::string no_level_warning(const StationReport& report, long long now);

// "02GA003  new        431200 bytes   8928 readings  latest 2026-12-13T09:55:00-05:00",
// "02GA099  missing    no real-time file (HTTP 404)",
// "02GA041  failed     HTTP 500 after 4 attempts; today's earlier file kept: ...".
std::string summary_line(const StationReport& report);

}  // namespace quellix::wscfetch
