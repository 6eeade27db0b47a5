/*
 * Holds the decisions of a station download as functions of their arguments: they read no clock,
 * file or network and keep no state between calls. valid_station guards the names that
 * daily_file_name and source_url build. For an answer, decide weighs the transport and the HTTP
 * status into store, keep, missing, retry or fail; check_body then judges the text itself,
 * decide_cut_body covers a text cut short, and worse_than_today compares it with the file already
 * held. Times are compared as seconds since 1970 in UTC, so readings with different offsets rank
 * rightly. Attempts count from 1 throughout.
 */
#include "wscfetch/fetch_rules.hpp"

#include <algorithm>
#include <charconv>

#include "Utilities/csv_line.hpp"
#include "common/civil_date.hpp"

namespace quellix::wscfetch {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_letter(char c) { return is_upper(c) || (c >= 'a' && c <= 'z'); }

std::string number(std::size_t n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

// Text wider than `width` comes back whole: a large number pushes its column out rather than
// losing digits.
std::string padded_left(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string padded_right(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.resize(width, ' ');
  return out;
}

// The station as shown: a listed number may hold any bytes, the terminal gets printable ASCII.
std::string shown(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
  }
  return out;
}

bool blank_line(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// A date-time as the provider writes it (2026-12-13T09:55:00-05:00), loosely:
// only what one may print as it stands.
bool looks_like_date_time(std::string_view text) {
  // Only the length and the characters are tested, so "2026-99" passes here; reading_time is the
  // one that refuses impossible dates.
  if (text.empty() || text.size() > 40 || !is_digit(text.front())) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return is_digit(c) || c == '-' || c == ':' || c == 'T' || c == '+' || c == 'Z' || c == '.';
  });
}

bool contains_html(std::string_view text) {
  // Only the first 512 bytes are copied and searched, which bounds the work on a large body; a tag
  // further down is not found.
  std::string lower(text.substr(0, 512));
  for (char& c : lower) {
    if (is_upper(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("<html") != std::string::npos || lower.find("<!doctype") != std::string::npos;
}

// The `n` digits at `at` as a number, or -1 when they are not all digits.
long long digits_at(std::string_view text, std::size_t at, std::size_t n) {
  // Text that is too short gives -1 as well, so callers may ask for digits past the end without
  // checking the length first.
  if (at + n > text.size()) return -1;
  long long v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (!is_digit(text[i])) return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

std::optional<long long> epoch_seconds(long long y, long long mo, long long d, long long h,
                                       long long mi, long long s) {
  // The lower bounds also catch the -1 of digits_at, so the parsers pass its results straight in
  // and test only the optional. A leap second (60) is refused.
  if (y < 0 || mo < 1 || mo > 12 || d < 1 || d > civil::days_in_month(y, static_cast<int>(mo)) ||
      h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) {
    return std::nullopt;
  }
  return civil::days_from_civil(y, static_cast<int>(mo), static_cast<int>(d)) * 86400 + h * 3600 +
         mi * 60 + s;
}

// Indexed by days since 1970-01-01 modulo 7; that day was a Thursday, so the list must start
// there.
constexpr const char* kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string after_attempts(std::string what, int attempt) {
  if (attempt > 1) what += " after " + number(static_cast<std::size_t>(attempt)) + " attempts";
  return what;
}

// "new", "unchanged", "missing", "failed".
std::string_view result_name(FetchResult result) noexcept {
  switch (result) {
    case FetchResult::new_file:
      return "new";
    case FetchResult::unchanged:
      return "unchanged";
    case FetchResult::missing:
      return "missing";
    case FetchResult::failed:
      return "failed";
  }
  // Reached only by a value that is none of the enumerators.
  return "failed";
}

}  // namespace

// Exactly seven characters, with no separator, dot or space among them, so a number that passes
// can stand in a file name and an address without escaping.
bool valid_station(std::string_view station) noexcept {
  return station.size() == 7 && std::all_of(station.begin(), station.end(),
                                            [](char c) { return is_digit(c) || is_upper(c); });
}

bool valid_province(std::string_view province) noexcept {
  return !province.empty() && std::all_of(province.begin(), province.end(), is_letter);
}

// "ON" and "02AB001" give "ON_02AB001_daily_hydrometric.csv". Neither part is checked here; the
// caller does that first.
std::string daily_file_name(std::string_view province, std::string_view station) {
  std::string name(province);
  name.append("_").append(station).append("_daily_hydrometric.csv");
  return name;
}

std::string source_url(std::string_view base, std::string_view province, std::string_view station) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  // The slashes at the end of the base are gone by now, so a base written with or without them
  // gives the same address.
  std::string url(base);
  url.append("/").append(province).append("/daily/").append(daily_file_name(province, station));
  return url;
}

bool valid_base_url(std::string_view url) noexcept {
  std::string scheme;
  for (char c : url.substr(0, 8)) scheme.push_back(is_upper(c) ? static_cast<char>(c + 32) : c);
  std::size_t rest = 0;
  if (scheme.starts_with("https://")) {
    rest = 8;
  } else if (scheme.starts_with("http://")) {
    rest = 7;
  } else {
    return false;
  }
  // `rest` is where the host begins: an address that stops after its scheme, or has a slash there,
  // names no host.
  if (url.size() <= rest || url[rest] == '/') return false;
  // Control characters, spaces and bytes above ASCII are refused; a high byte fails one of the two
  // comparisons whether char is signed or not.
  return std::all_of(url.begin(), url.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// `valid` is set only at the very end, so each early return leaves a refused body with its reason.
// The station must not be empty, and the body is only viewed, never changed.
BodyCheck check_body(std::string_view body, std::string_view station) {
  BodyCheck out;
  // The byte order mark goes before the emptiness test, so a body of nothing else counts as empty,
  // and the heading is compared without it.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  if (body.empty()) {
    out.reason = "empty body";
    return out;
  }
  // With no line end at all, `end` is npos and the heading is the whole body; a right heading then
  // falls to the cut test below.
  std::size_t end = body.find('\n');
  std::string_view heading = body.substr(0, end);
  if (heading.ends_with('\r')) heading.remove_suffix(1);
  // The same test the run applies to the files it reads.
  if (!is_provider_heading(heading)) {
    out.reason = contains_html(body) ? "an HTML page, not the provider's CSV file"
                                     : "the first line is not the provider's heading";
    return out;
  }
  // Before the lines: a line cut in two is not a reading of another station.
  if (body.back() != '\n') {
    // Sets this case apart from a wrong file: a cut body may come whole next time, which is why
    // decide_cut_body allows another attempt.
    out.cut = true;
    out.reason = "the last line has no line end: cut short";
    return out;
  }
  std::string_view last_data, last_level;
  std::size_t line_number = 1;
  // `end` is the line end of the line just handled. As the body closes with a line end, the last
  // pass sees an empty line, skips it as blank and finds npos, which ends the loop. Blank lines
  // still count in `line_number`, so the number in a reason matches the file; the first line after
  // the heading is 2.
  while (end != std::string_view::npos) {
    body.remove_prefix(end + 1);
    ++line_number;
    end = body.find('\n');
    std::string_view line = body.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (blank_line(line)) continue;
    // The comma is required so that a longer number beginning with this station's digits is not
    // taken for it; the length test keeps the index inside the line.
    if (!(line.starts_with(station) && line.size() > station.size() &&
          line[station.size()] == ',')) {
      // The first column is quoted only when it has the form of a station number, so arbitrary
      // bytes from the server do not get into the message.
      const std::string_view first = line.substr(0, line.find(','));
      out.reason = "line " + number(line_number) +
                   (valid_station(first) ? " is a reading of another station, " + std::string(first)
                                         : " is not a reading of " + std::string(station));
      // Readings counted before the bad line are dropped: a refused body reports none.
      out.readings = 0;
      return out;
    }
    ++out.readings;
    // The latest reading is the last one in file order; times are not compared here.
    last_data = line;
    // The third column: the level, empty on a line that has none.
    const std::size_t level = line.find(',', station.size() + 1);
    // `level` is the comma after the date-time, the second on the line. A line that ends before it
    // has no level column, and a column of spaces or tabs counts as empty.
    if (level != std::string_view::npos) {
      const std::string_view rest = line.substr(level + 1);
      if (!blank_line(rest.substr(0, rest.find(',')))) last_level = line;
    }
  }
  const auto stamp_of = [](std::string_view line) {
    // The second column, between the first two commas. Anything that does not look like a
    // date-time becomes an empty string, so `latest` can be empty although there are readings.
    std::string_view stamp = line.substr(line.find(',') + 1);
    stamp = stamp.substr(0, stamp.find(','));
    return looks_like_date_time(stamp) ? std::string(stamp) : std::string();
  };
  if (!last_data.empty()) out.latest = stamp_of(last_data);
  if (!last_level.empty()) out.latest_level = stamp_of(last_level);
  // A heading with no reading under it is valid too, with `readings` at 0.
  out.valid = true;
  return out;
}

int backoff_ms(int attempt, const RetryPolicy& policy) {
  long long delay = policy.base_delay_ms;
  // Doubles once for each attempt after the first and stops at the limit, so many attempts cannot
  // overflow. With a base of 500 and a limit of 3000, attempts 1 to 5 wait 500, 1000, 2000, 3000
  // and 3000 ms.
  for (int i = 1; i < attempt && delay < policy.max_delay_ms; ++i) delay *= 2;
  return static_cast<int>(std::min<long long>(delay, policy.max_delay_ms));
}

std::optional<long long> retry_after_seconds(std::string_view value, std::string_view date) {
  long long seconds = 0;
  const auto r = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // The whole value must be a number. from_chars would take a minus sign, hence the test of the
  // first character; a number too large for the type is not used either.
  if (!value.empty() && r.ec == std::errc() && r.ptr == value.data() + value.size() &&
      is_digit(value.front())) {
    return seconds;
  }
  const std::optional<long long> until = parse_http_date(value);
  const std::optional<long long> sent = parse_http_date(date);
  // A date is measured against the server's own Date field, not the local clock, so a wrong clock
  // here does not change the wait. Without a readable Date there is no answer, and a moment
  // already past means 0.
  if (!until || !sent) return std::nullopt;
  return std::max(*until - *sent, 0LL);
}

// Seconds since 1970 in UTC: 2026-12-13T09:55:00-05:00 gives the same number as 2026-12-13T14:55Z.
// Seconds, their fraction and the zone may be missing.
std::optional<long long> reading_time(std::string_view text) {
  // 2026-12-13T09:55 at least.
  if (text.size() < 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':') {
    return std::nullopt;
  }
  const long long y = digits_at(text, 0, 4), mo = digits_at(text, 5, 2), d = digits_at(text, 8, 2),
                  h = digits_at(text, 11, 2), mi = digits_at(text, 14, 2);
  long long s = 0;
  std::string_view rest = text.substr(16);
  if (rest.starts_with(':')) {
    s = digits_at(rest, 1, 2);
    // A text that ends in ":" or ":5" has fewer than three characters left, and removing more than
    // there are is undefined. Its seconds are already -1, which epoch_seconds refuses.
    rest.remove_prefix(std::min<std::size_t>(3, rest.size()));
    if (rest.starts_with('.')) {
      rest.remove_prefix(1);
      // The fraction is dropped, not rounded, but a point must have at least one digit after it.
      if (rest.empty() || !is_digit(rest.front())) return std::nullopt;
      while (!rest.empty() && is_digit(rest.front())) rest.remove_prefix(1);
    }
  }
  // Stays 0 for "Z" and for a text with no zone, which is thus read as UTC.
  long long offset = 0;
  if (rest == "Z") {
    rest = {};
  } else if (!rest.empty()) {
    // Reading these before the length test is sound because digits_at checks its bounds. In the
    // condition below, the length must stay first, since it protects the direct indexing.
    const long long oh = digits_at(rest, 1, 2), om = digits_at(rest, 4, 2);
    if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':' || oh < 0 ||
        oh > 23 || om < 0 || om > 59) {
      return std::nullopt;
    }
    offset = (oh * 3600 + om * 60) * (rest[0] == '-' ? -1 : 1);
  }
  const std::optional<long long> local = epoch_seconds(y, mo, d, h, mi, s);
  if (!local) return std::nullopt;
  // An offset says how far local time is ahead of UTC, so it is subtracted: -05:00 is -18000 and
  // adds five hours.
  return *local - offset;
}

// Empty when there is nothing to warn of, which includes a file without readings, without a date
// on its last line, or stale as a whole. One dated level within the last 24 hours is enough to
// stay silent, even when the newest lines have none.
std::string no_level_warning(const StationReport& report, long long now) {
  if (report.readings == 0 || report.latest.empty() || stale_reading(report.latest, now)) {
    return {};
  }
  // Recent lines with a level: the gauge is reporting.
  if (!report.latest_level.empty() && !stale_reading(report.latest_level, now)) return {};
  return report.station + ": its newest readings have no level (latest reading " + report.latest +
         ", " +
         (report.latest_level.empty() ? std::string("no level in the file")
                                      : "latest level " + report.latest_level) +
         "): a gauge that reports discharge only, or a failed sensor?";
}

bool stale_reading(std::string_view latest, long long now) {
  const std::optional<long long> t = reading_time(latest);
  // Exactly 24 hours is not stale yet. A time that cannot be read is not stale either, nor is one
  // ahead of `now`.
  return t && now - *t > 24 * 3600;
}

// An empty result means the new body may replace today's file; otherwise the text is the reason
// for keeping it.
std::string worse_than_today(const BodyCheck& body, const BodyCheck& today) {
  // A file of today that is invalid or holds no reading has nothing to lose.
  if (!today.valid || today.readings == 0) return {};
  const std::optional<long long> was = reading_time(today.latest);
  // Instants are compared, not texts: against a file ending at 09:55-05:00, a body ending at
  // 14:50Z is five minutes older and is refused. Equal times let the body through, so corrections
  // to earlier lines can arrive. A body without readings, or with an unreadable last time, loses
  // to a dated file.
  const std::optional<long long> is = reading_time(body.latest);
  // A file whose last reading has no date-time cannot be ranked: any valid body may replace it.
  if (body.readings > 0 && (!was || (is && *is >= *was))) return {};
  const std::string ends = body.readings == 0    ? "its heading (no reading)"
                           : body.latest.empty() ? "an undated reading"
                                                 : body.latest;
  return "the server's file ends at " + ends + ", today's file at " + today.latest + ": kept";
}

// Takes this one fixed form of 29 characters; the length is tested first because the indexing
// after it relies on it. Names must match in case too.
std::optional<long long> parse_http_date(std::string_view text) {
  // "Sun, 06 Nov 1994 08:49:37 GMT"
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
      text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
    return std::nullopt;
  }
  // Remains 0 when no month name matches, which is refused below.
  long long month = 0;
  for (long long i = 0; i < 12; ++i) {
    if (text.substr(8, 3) == kMonths[i]) month = i + 1;
  }
  const long long y = digits_at(text, 12, 4);
  // The years http_date writes with four digits.
  if (month == 0 || y < 1970) return std::nullopt;
  const std::optional<long long> t =
      epoch_seconds(y, month, digits_at(text, 5, 2), digits_at(text, 17, 2), digits_at(text, 20, 2),
                    digits_at(text, 23, 2));
  // The weekday must agree with the date: 6 November 1994 is day 9075, and 9075 % 7 is 3, "Sun".
  // The remainder cannot be negative because years before 1970 were turned away above.
  if (!t || text.substr(0, 3) != kWeekdays[(*t / 86400) % 7]) return std::nullopt;
  return t;
}

namespace {

// Another attempt while attempts remain (after the backoff, or the wait the
// server's Retry-After asks for), else the end with `what`.
Decision retry_or_fail(std::string what, int attempt, const RetryPolicy& policy,
                       const std::string* retry_after = nullptr,
                       const std::string* date = nullptr) {
  // `retries` counts the attempts after the first: with 3, attempts 1 to 3 lead to another and the
  // fourth ends as "... after 4 attempts". With 0 the first failure is final.
  if (attempt > policy.retries) {
    return Decision{Verdict::fail, 0, after_attempts(std::move(what), attempt)};
  }
  int delay = backoff_ms(attempt, policy);
  if (retry_after != nullptr) {
    // A usable Retry-After replaces the backoff even when it is shorter, down to no wait at all;
    // an unusable one leaves the backoff in place.
    if (const auto s =
            retry_after_seconds(*retry_after, date != nullptr ? *date : std::string_view{})) {
      // Limited in seconds before the multiplication, so a huge value from the server cannot
      // overflow. The limit is cut to whole seconds: 60500 ms allows 60000.
      delay = static_cast<int>(std::min<long long>(*s, policy.max_retry_after_ms / 1000) * 1000);
    }
  }
  return Decision{Verdict::retry, delay, std::move(what)};
}

// The one phrase of each cause, whichever client saw it. A refused redirect
// names the scheme it led to (redirect_words).
struct CauseWords {
  Cause cause;
  std::string_view words;
};
// The first row must stay the general one: cause_words falls back on it for a cause that has no
// row.
constexpr CauseWords kCauseWords[] = {
    {Cause::other, "the transfer failed"},
    {Cause::cut_short, "the transfer ended before the whole file came"},
    {Cause::connection_lost, "the connection was reset or closed before the answer came"},
    {Cause::cannot_connect, "could not connect to the server"},
    {Cause::name_not_resolved, "the server name could not be resolved"},
    {Cause::proxy_name_not_resolved, "the proxy's name could not be resolved"},
    {Cause::proxy_refused, "the proxy refused the connection"},
    {Cause::timed_out, "timed out"},
    {Cause::redirect_refused,
     "the server redirected to an address that is not http or https, "
     "which is refused"},
    {Cause::too_many_redirects, "too many redirects"},
    {Cause::certificate_not_trusted, "the server's certificate is not trusted"},
    {Cause::secure_connection_failed, "the secure connection could not be set up"},
    {Cause::bad_response, "the server's answer is not HTTP"},
};

std::string_view cause_words(Cause cause) {
  for (const CauseWords& c : kCauseWords) {
    if (c.cause == cause) return c.words;
  }
  return kCauseWords[0].words;
}

// A refused redirect, with the scheme of the address it led to when the
// redirect's Location field shows it: "a file: address".
std::string redirect_words(const HttpResponse& response) {
  const std::string* location = response.header("location");
  if (location == nullptr) return std::string(cause_words(Cause::redirect_refused));
  const std::size_t colon = location->find(':');
  // No colon gives an empty scheme. In a relative address such as "/a:b" the part before the colon
  // holds a slash, which the loop below rejects.
  std::string scheme = location->substr(0, colon == std::string::npos ? 0 : colon);
  for (char& c : scheme) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') scheme.clear();
    // Leaves the loop as soon as the scheme is emptied, since `c` refers into the string just
    // cleared and must not be used again.
    if (scheme.empty()) break;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (scheme.empty() || scheme == "https") {
    return std::string(cause_words(Cause::redirect_refused));
  }
  // From https, http is refused too: a redirect never lowers the protection.
  if (scheme == "http") return "the server redirected from https to http, which is refused";
  return "the server redirected to a " + scheme + ": address, which is refused";
}

}  // namespace

std::string transfer_reason(const HttpResponse& response) {
  // Whatever a client named it, a timeout is a timeout; its detail says nothing more.
  if (response.transport == Transport::timed_out || response.cause == Cause::timed_out) {
    return std::string(cause_words(Cause::timed_out));
  }
  std::string words = response.cause == Cause::redirect_refused
                          ? redirect_words(response)
                          : std::string(cause_words(response.cause));
  // The client's own detail follows in brackets, unless it is empty or would only repeat the
  // phrase.
  if (!response.error.empty() && response.error != words) words += " (" + response.error + ")";
  return words;
}

// For a body that decide accepted for storing but check_body found cut, as can happen when the
// server states no length. It gets the same attempts and backoff as a transfer known to be short.
Decision decide_cut_body(int attempt, const RetryPolicy& policy) {
  return retry_or_fail(
      std::string(cause_words(Cause::cut_short)) + " (the last line has no line end)", attempt,
      policy);
}

// The transport is settled first: the status and body are looked at only once a whole answer came.
// Causes that another attempt would meet again fail at once.
Decision decide(const HttpResponse& response, int attempt, const RetryPolicy& policy) {
  switch (response.transport) {
    case Transport::too_large:
      return {Verdict::fail, 0, response.error};
    case Transport::refused:
      return {Verdict::fail, 0, transfer_reason(response)};
    case Transport::timed_out:
    case Transport::failed:
      return retry_or_fail(transfer_reason(response), attempt, policy);
    case Transport::complete:
      break;
  }
  const int status = response.status;
  if (status == 200) {
    // A transfer that ended early without the transport noticing.
    if (const std::string* length = response.header("content-length")) {
      std::size_t expected = 0;
      const auto r = std::from_chars(length->data(), length->data() + length->size(), expected);
      // The length counts only when the whole field is a number; a missing or unreadable one is
      // passed over. A body longer than stated is treated as a mismatch too.
      if (r.ec == std::errc() && r.ptr == length->data() + length->size() &&
          expected != response.body.size()) {
        return retry_or_fail(std::string(cause_words(Cause::cut_short)) + " (" +
                                 number(response.body.size()) + " of " + number(expected) +
                                 " bytes)",
                             attempt, policy);
      }
    }
    // Says only that the transfer looks whole; whether the text is this station's file is for
    // check_body to tell.
    return {Verdict::store, 0, {}};
  }
  if (status == 304) return {Verdict::keep, 0, {}};
  // Final at once and apart from failure: the server answered, and it has no file for the station.
  if (status == 404 || status == 410) {
    return {Verdict::missing, 0,
            "no real-time file (HTTP " + number(static_cast<std::size_t>(status)) + ")"};
  }
  // A negative status would turn into a huge number in the unsigned conversion, so it is shown as
  // 0.
  const std::string what = "HTTP " + number(static_cast<std::size_t>(std::max(status, 0)));
  // Timeouts, rate limits and server errors may pass, so these are tried again, with the server's
  // wait when it gives one. Other statuses, such as 403, fail on the first attempt.
  if (status == 408 || status == 429 || (status >= 500 && status <= 599)) {
    return retry_or_fail(what, attempt, policy, response.header("retry-after"),
                         response.header("date"));
  }
  return {Verdict::fail, 0, what};
}

// Built by arithmetic and the name tables, so the locale and time zone of the machine have no
// effect. parse_http_date reads the result back for years 1970 to 9999.
std::string http_date(std::time_t t) {
  long long secs = static_cast<long long>(t);
  long long days = secs / 86400;
  long long rem = secs % 86400;
  // Division rounds toward zero, so a time before 1970 leaves a negative remainder. For -1 the day
  // becomes -1 and the remainder 86399: Wed, 31 Dec 1969 23:59:59.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  const long long weekday = ((days % 7) + 7) % 7;
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  const long long z = days + 719468;
  // An era is 400 years, or 146097 days. The subtraction makes the division round down for
  // negative days, so `doe` stays between 0 and 146096.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years are counted from March here, which puts the leap day last and gives the months a regular
  // pattern. For 6 November 1994 `doy` is 250, so `mp` is 8, the day 250 - 245 + 1 = 6 and the
  // month 8 + 3 = 11.
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March year that began the calendar year before, hence the
  // added 1.
  const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);

  const auto two = [](long long v) {
    std::string s(2, '0');
    // Holds for 0 to 99 only, which covers the days, hours, minutes and seconds passed to it.
    s[0] = static_cast<char>('0' + v / 10);
    s[1] = static_cast<char>('0' + v % 10);
    return s;
  };
  std::string out = kWeekdays[weekday];
  out += ", " + two(d) + " " + kMonths[m - 1] + " " + number(static_cast<std::size_t>(y)) + " " +
         two(rem / 3600) + ":" + two(rem / 60 % 60) + ":" + two(rem % 60) + " GMT";
  return out;
}

std::string summary_line(const StationReport& report) {
  const auto file_part = [&report] {
    return padded_left(number(report.bytes), 9) + " bytes  " +
           padded_left(number(report.readings), 6) + " readings  latest " +
           (report.latest.empty() ? std::string("none") : report.latest);
  };
  // The widths fit a valid station number and "unchanged", the longest result, so the columns line
  // up. The station is cleaned first because an invalid number from the list is reported here as
  // well.
  std::string line = padded_right(shown(report.station), 7) + "  " +
                     padded_right(result_name(report.result), 9) + "  ";
  switch (report.result) {
    case FetchResult::new_file:
    case FetchResult::unchanged:
      line += file_part();
      break;
    case FetchResult::missing:
      line += report.reason;
      break;
    case FetchResult::failed:
      line += report.reason;
      // In this case the size, readings and latest time describe the earlier file that was kept,
      // not what the failed attempt received.
      if (report.has_file) {
        line += "; today's earlier file kept: " + number(report.bytes) + " bytes, " +
                number(report.readings) + " readings, latest " +
                (report.latest.empty() ? std::string("none") : report.latest);
      }
      break;
  }
  return line;
}

}  // namespace quellix::wscfetch
