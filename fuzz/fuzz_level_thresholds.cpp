// level_thresholds.txt with any content: every station kept has a valid,
// unique number and at least one finite level of a unique, named kind; every
// other line that holds an item is one problem naming the file and its line.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "Utilities/level_thresholds.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace quellix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(fuzz::as_text(data, size));
  const LevelThresholds file = parse_level_thresholds(bytes, "t.txt");
  const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
  FUZZ_CHECK(file.stations.size() + file.problems.size() <= lines);
  std::set<std::string> numbers;
  int last_line = 0;
  for (const LevelThresholds::Station& s : file.stations) {
    FUZZ_CHECK(s.number.size() == 7);
    for (char c : s.number) FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'));
    FUZZ_CHECK(numbers.insert(s.number).second);
    FUZZ_CHECK(s.line > last_line);
    last_line = s.line;
    FUZZ_CHECK(!s.levels.empty());
    std::set<std::string> names;
    for (const NamedLevel& l : s.levels) {
      FUZZ_CHECK(!l.name.empty() && l.name.find('=') == std::string::npos);
      FUZZ_CHECK(l.name.find_first_of(" \t\r\n#") == std::string::npos);
      FUZZ_CHECK(std::isfinite(l.metres));
      FUZZ_CHECK(names.insert(l.name).second);
    }
  }
  for (const LevelThresholds::Problem& p : file.problems) {
    FUZZ_CHECK(p.text.starts_with("t.txt, line " + std::to_string(p.line) + ": "));
    FUZZ_CHECK(p.text.find_first_of("\r\n") == std::string::npos);
  }
  return 0;
}
