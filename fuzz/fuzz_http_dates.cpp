// Any bytes as the header fields wscfetch reads: a Retry-After value and a
// Date field (split at the first newline). parse_http_date accepts exactly
// what http_date writes, so every date it takes formats back to the same
// text; a Retry-After wait is never negative, is the number itself when
// given as digits, and is the difference of the two dates when given as one.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.hpp"
#include "wscfetch/fetch_rules.hpp"

using namespace quellix;

namespace {

void check_date(std::string_view text) {
  const std::optional<long long> t = wscfetch::parse_http_date(text);
  if (!t) return;
  FUZZ_CHECK(*t >= 0);
  FUZZ_CHECK(wscfetch::http_date(static_cast<std::time_t>(*t)) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const std::size_t nl = input.find('\n');
  const std::string_view value = input.substr(0, nl);
  const std::string_view date =
      nl == std::string_view::npos ? std::string_view{} : input.substr(nl + 1);
  check_date(value);
  check_date(date);

  const std::optional<long long> wait = wscfetch::retry_after_seconds(value, date);
  if (!wait) return 0;
  FUZZ_CHECK(*wait >= 0);
  if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos) {
    long long seconds = -1;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), seconds);
    FUZZ_CHECK(r.ec == std::errc() && *wait == seconds);
  } else {
    const auto until = wscfetch::parse_http_date(value);
    const auto sent = wscfetch::parse_http_date(date);
    FUZZ_CHECK(until && sent);
    FUZZ_CHECK(*wait == (*until > *sent ? *until - *sent : 0));
  }

  // A reading's date-time never makes the stale test or the ranking misbehave.
  if (const auto t = wscfetch::reading_time(value)) {
    FUZZ_CHECK(!wscfetch::stale_reading(value, *t + 24 * 3600));
    FUZZ_CHECK(wscfetch::stale_reading(value, *t + 24 * 3600 + 1));
  }
  return 0;
}
