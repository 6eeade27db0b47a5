// One CSV data line with any content. A reading has a real date and clock
// hour; the shortcut for the provider's usual layout gives exactly what the
// general reading gives; the hour's row always lies within the year's table.
#include <cmath>
#include <cstring>
#include <string>

#include "Utilities/csv_line.hpp"
#include "Utilities/hourly_series.hpp"
#include "common/calendar.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace quellix;

namespace {

bool same_level(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The file reader hands over lines without their line end.
  const std::string_view input = fuzz::as_text(data, size);
  const std::string line(input.substr(0, input.find('\n')));

  std::string scratch;
  CsvReading fast, general;
  const LineFault f1 = read_csv_line(line, scratch, fast);
  const LineFault f2 = read_csv_line(line, scratch, general, false);
  FUZZ_CHECK(f1 == f2);
  if (f1 != LineFault::none) return 0;

  FUZZ_CHECK(fast.year == general.year && fast.month == general.month && fast.day == general.day &&
             fast.hour == general.hour);
  FUZZ_CHECK(fast.minute == general.minute && offset_of(fast) == offset_of(general) &&
             fast.station == general.station);
  FUZZ_CHECK(offset_of(fast) <= 0 && offset_of(fast) >= -(99 * 60 + 99));
  FUZZ_CHECK(same_level(level_of(fast), level_of(general)));

  FUZZ_CHECK(fast.month >= 1 && fast.month <= 12);
  FUZZ_CHECK(fast.day >= 1 && fast.day <= days_in_month_every_fourth(fast.year, fast.month));
  FUZZ_CHECK(fast.hour >= 0 && fast.hour <= 23);
  for (int year_run : {fast.year - 1, fast.year, fast.year + 1, 2020, 2021}) {
    const int row = hour_row(year_run, fast.year, fast.month, fast.day, fast.hour);
    FUZZ_CHECK(row >= 0 && row <= kYearHours);
    // The hours before row 1 that the first rows hold never reach past the shift.
    const int eve = eve_row(year_run, 4, fast.year, fast.month, fast.day, fast.hour);
    FUZZ_CHECK(eve == 1 || (eve >= -3 && eve <= 0 && row == 0));
  }
  return 0;
}
