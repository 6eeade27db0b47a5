// Any bytes as a downloaded body: check_body reads only inside it (the body
// lies in a block of exactly its size, so the sanitizer sees any read past
// it), and accepts it only when it is the provider's file of the station as
// the rule says: the run's heading, then lines that are blank or begin with the
// station and a comma, every line ended.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Utilities/csv_line.hpp"
#include "fuzz/fuzz_support.hpp"
#include "wscfetch/fetch_rules.hpp"

using namespace quellix;

namespace {

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the station: a usual one, one with a T, a short one.
  static constexpr std::string_view kStations[] = {"02GA003", "05TD001", "0"};
  if (size == 0) return -1;
  const std::string_view station = kStations[data[0] % 3];
  const std::size_t n = size - 1;
  const std::unique_ptr<char[]> block(new char[n == 0 ? 1 : n]);
  for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<char>(data[i + 1]);
  const std::string_view body(block.get(), n);

  const wscfetch::BodyCheck check = wscfetch::check_body(body, station);
  FUZZ_CHECK(!(check.valid && check.cut));
  FUZZ_CHECK(check.valid || !check.reason.empty());
  if (!check.valid) return 0;

  std::string_view rest = body;
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  FUZZ_CHECK(!rest.empty() && rest.back() == '\n');
  std::size_t readings = 0;
  std::size_t end = rest.find('\n');
  std::string_view heading = rest.substr(0, end);
  if (heading.ends_with('\r')) heading.remove_suffix(1);
  // The heading test is the one the run applies to the files it reads.
  FUZZ_CHECK(is_provider_heading(heading));
  rest.remove_prefix(end + 1);
  while (!rest.empty()) {
    end = rest.find('\n');
    FUZZ_CHECK(end != std::string_view::npos);
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (blank(line)) continue;
    FUZZ_CHECK(line.size() > station.size() && line.starts_with(station) &&
               line[station.size()] == ',');
    ++readings;
  }
  FUZZ_CHECK(readings == check.readings);
  FUZZ_CHECK(check.latest.size() <= 40);
  return 0;
}
