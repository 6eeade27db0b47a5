#include "wscfetch/fetch_rules.hpp"

#include <algorithm>
#include <charconv>

#include "Utilities/csv_line.hpp"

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
  if (text.empty() || text.size() > 40 || !is_digit(text.front())) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return is_digit(c) || c == '-' || c == ':' || c == 'T' || c == '+' || c == 'Z' || c == '.';
  });
}

bool contains_html(std::string_view text) {
  std::string lower(text.substr(0, 512));
  for (char& c : lower) {
    if (is_upper(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("<html") != std::string::npos || lower.find("<!doctype") != std::string::npos;
}

std::string after_attempts(std::string what, int attempt) {
  if (attempt > 1) what += " after " + number(static_cast<std::size_t>(attempt)) + " attempts";
  return what;
}

// "new", "unchanged", "missing", "failed".
std::string_view outcome_name(Outcome outcome) noexcept {
  switch (outcome) {
    case Outcome::new_file:
      return "new";
    case Outcome::unchanged:
      return "unchanged";
    case Outcome::missing:
      return "missing";
    case Outcome::failed:
      return "failed";
  }
  return "failed";
}

}  // namespace

bool valid_station(std::string_view station) noexcept {
  return station.size() == 7 && std::all_of(station.begin(), station.end(),
                                            [](char c) { return is_digit(c) || is_upper(c); });
}

bool valid_province(std::string_view province) noexcept {
  return !province.empty() && std::all_of(province.begin(), province.end(), is_letter);
}

std::string daily_file_name(std::string_view province, std::string_view station) {
  std::string name(province);
  name.append("_").append(station).append("_daily_hydrometric.csv");
  return name;
}

std::string source_url(std::string_view base, std::string_view province, std::string_view station) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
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
  if (url.size() <= rest || url[rest] == '/') return false;
  return std::all_of(url.begin(), url.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

BodyCheck check_body(std::string_view body, std::string_view station) {
  BodyCheck out;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  if (body.empty()) {
    out.reason = "empty body";
    return out;
  }
  std::size_t end = body.find('\n');
  std::string_view heading = body.substr(0, end);
  if (heading.ends_with('\r')) heading.remove_suffix(1);
  // The same test the run applies to the files it reads.
  if (!is_provider_heading(heading)) {
    out.reason = contains_html(body) ? "an HTML page, not the provider's CSV file"
                                     : "the first line is not the provider's heading";
    return out;
  }
  std::string_view last_data;
  std::size_t line_number = 1;
  while (end != std::string_view::npos) {
    body.remove_prefix(end + 1);
    ++line_number;
    end = body.find('\n');
    std::string_view line = body.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (blank_line(line)) continue;
    if (!(line.starts_with(station) && line.size() > station.size() &&
          line[station.size()] == ',')) {
      const std::string_view first = line.substr(0, line.find(','));
      out.reason = "line " + number(line_number) +
                   (valid_station(first) ? " is a reading of another station, " + std::string(first)
                                         : " is not a reading of " + std::string(station));
      out.readings = 0;
      return out;
    }
    ++out.readings;
    last_data = line;
  }
  if (!last_data.empty()) {
    std::string_view stamp = last_data.substr(last_data.find(',') + 1);
    stamp = stamp.substr(0, stamp.find(','));
    if (looks_like_date_time(stamp)) out.latest = std::string(stamp);
  }
  out.valid = true;
  return out;
}

int backoff_ms(int attempt, const RetryPolicy& policy) {
  long long delay = policy.base_delay_ms;
  for (int i = 1; i < attempt && delay < policy.max_delay_ms; ++i) delay *= 2;
  return static_cast<int>(std::min<long long>(delay, policy.max_delay_ms));
}

std::optional<long long> retry_after_seconds(std::string_view value) {
  long long seconds = 0;
  const auto r = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size() ||
      !is_digit(value.front())) {
    return std::nullopt;
  }
  return seconds;
}

Decision decide(const HttpResponse& response, int attempt, const RetryPolicy& policy) {
  const bool attempts_left = attempt <= policy.retries;
  const auto retry_or_fail = [&](std::string what, const std::string* retry_after) {
    if (!attempts_left) return Decision{Verdict::fail, 0, after_attempts(std::move(what), attempt)};
    int delay = backoff_ms(attempt, policy);
    if (retry_after != nullptr) {
      if (const auto s = retry_after_seconds(*retry_after)) {
        delay = static_cast<int>(std::min<long long>(*s, policy.max_retry_after_ms / 1000) * 1000);
      }
    }
    return Decision{Verdict::retry, delay, std::move(what)};
  };

  switch (response.transport) {
    case Transport::too_large:
    case Transport::refused:
      return {Verdict::fail, 0, response.error};
    case Transport::timed_out:
      return retry_or_fail("timed out", nullptr);
    case Transport::failed:
      return retry_or_fail(response.error.empty() ? "transfer failed" : response.error, nullptr);
    case Transport::complete:
      break;
  }
  const int status = response.status;
  if (status == 200) {
    // A transfer that ended early without the transport noticing.
    if (const std::string* length = response.header("content-length")) {
      std::size_t expected = 0;
      const auto r = std::from_chars(length->data(), length->data() + length->size(), expected);
      if (r.ec == std::errc() && r.ptr == length->data() + length->size() &&
          expected != response.body.size()) {
        return retry_or_fail("transfer cut short (" + number(response.body.size()) + " of " +
                                 number(expected) + " bytes)",
                             nullptr);
      }
    }
    return {Verdict::store, 0, {}};
  }
  if (status == 304) return {Verdict::keep, 0, {}};
  if (status == 404 || status == 410) {
    return {Verdict::missing, 0,
            "no real-time file (HTTP " + number(static_cast<std::size_t>(status)) + ")"};
  }
  const std::string what = "HTTP " + number(static_cast<std::size_t>(std::max(status, 0)));
  if (status == 408 || status == 429 || (status >= 500 && status <= 599)) {
    return retry_or_fail(what, response.header("retry-after"));
  }
  return {Verdict::fail, 0, what};
}

std::string http_date(std::time_t t) {
  static constexpr const char* kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  long long secs = static_cast<long long>(t);
  long long days = secs / 86400;
  long long rem = secs % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  const long long weekday = ((days % 7) + 7) % 7;
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);

  const auto two = [](long long v) {
    std::string s(2, '0');
    s[0] = static_cast<char>('0' + v / 10);
    s[1] = static_cast<char>('0' + v % 10);
    return s;
  };
  std::string out = kDays[weekday];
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
  std::string line = padded_right(shown(report.station), 7) + "  " +
                     padded_right(outcome_name(report.outcome), 9) + "  ";
  switch (report.outcome) {
    case Outcome::new_file:
    case Outcome::unchanged:
      line += file_part();
      break;
    case Outcome::missing:
      line += report.reason;
      break;
    case Outcome::failed:
      line += report.reason;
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
