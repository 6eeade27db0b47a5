// The next year's run configuration and yearly record list, made from this
// year's: the bytes wscfetch --new-year writes. Nothing here touches a file.
//
// A configuration covers the year its name begins with ("2026_level.cfg"), and
// its products' rows are the hours of that year. The next year's keeps its
// header lines as written, names the next year's dated product and holds
// today's download entry as its only entry, in the encoding, line ends and
// quotes of this year's: what a forecaster would otherwise copy and edit by
// hand on 1 January.
#pragma once

#include <string>
#include <string_view>

namespace quellix::wscfetch {

// "<year + 1><rest>" for a file named "<year><rest>" ("2026_level.cfg" gives
// "2027_level.cfg"); "" when the name does not begin with the four digits of
// `year`, or the next year has more than four.
std::string next_year_name(std::string_view name, int year);

// The next year's configuration, or why there is none.
struct NextYearConfig {
  enum class Result {
    made,             // `bytes` and `product` hold it
    product_unnamed,  // no product given, and this year's does not begin with <year>0101
    refused,          // `why` says why it cannot be made
  };
  Result result = Result::refused;
  std::string bytes;    // made: the next year's configuration
  std::string product;  // made: its product as the run reads it; product_unnamed:
                        // this year's product, as the run reads it
  std::string why;      // refused
};

// The next year's configuration from `config`, the bytes of the configuration
// of `year` whose :outputFile line is line `output_line` (1-based, as the run
// counts it after undoing UTF-16), with `entry` as its only download entry:
//   - every line before the :outputFile line byte for byte;
//   - the :outputFile line with its product named `product`, or, when
//     `product` is empty, with the <year>0101 its file's name (after its last
//     backslash) begins with made <year + 1>0101 (product_unnamed when it does
//     not begin so: a name of another form is not guessed); the name keeps
//     its quotes, its folder and the rest of the line;
//   - `entry` as the last entry was written (entry_as_written), ended as the
//     file's first line is; nothing after it: the entries and other lines
//     after the :outputFile line belong to this year's downloads;
//   - the encoding of `config`.
// Refused, with `why`, for a configuration that cannot be written back as it
// was (decode_config), a line that holds no product name, or a result whose
// product or entry would not read back as given (checked with the run's own
// free-format reading).
NextYearConfig next_year_config(std::string_view config, int year, int output_line,
                                std::string_view entry, std::string_view product);

// The next year's yearly record list, or why there is none.
struct NextYearList {
  enum class Result {
    made,     // `bytes` names the next year's record
    no_year,  // the record's name does not hold the year: it is not guessed
    refused,  // `why` says why it cannot be made
  };
  Result result = Result::refused;
  std::string bytes;   // made
  std::string record;  // made: the next year's record name; no_year: this year's
  std::string why;     // refused
};

// The next year's record list from `list`, the bytes of the yearly record
// list of `year`: the record file's name (line 2, columns 13 to 42) with each
// <year> that stands as a number of its own (no digit beside it) made
// <year + 1>, in the same columns; every other byte as it was, in the same
// encoding. no_year when the name holds no such <year>; refused, with `why`,
// when the list cannot be written back as it was or has no record name.
NextYearList next_year_record_list(std::string_view list, int year);

}  // namespace quellix::wscfetch
