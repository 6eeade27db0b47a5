// The provider's usual line, STATION,YYYY-MM-DDTHH:MM:SS-HH:MM,LEVEL[,...]:
// the rules a line must meet to be taken without the general reading. Both
// the full reading of a line (csv_line.cpp) and the look at a line whose hour
// is already filled (station_file.cpp) follow these rules and no others, so
// the two cannot drift apart. A line refused here is read the general way,
// so refusing is always safe; accepting must give what the general reading
// gives (the fuzz targets csv_line and csv_file check both). Header only: the
// rules run on nearly every line of every file.
#pragma once

#include <cstdint>
#include <cstring>

#include "Utilities/csv_line.hpp"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quellix {

// True when `c` may stand in the station item of a usual line. Whatever would
// split or end the item in the general reading is refused (a semicolon and a
// comma separate items, a slash ends the list, quotes and a star change how
// an item reads, a blank or a control character splits it).
constexpr bool usual_station_char(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  return u > ' ' && c != '\'' && c != '"' && c != '/' && c != '*' && c != ';' && c != ',';
}

// True when the 26 characters at `t` are "dddd-dd-ddTdd:dd:dd-dd:dd," with d a
// digit. Nearly every line of a provider's file passes here, so the test runs
// on 8 characters at a time: each character is XORed with the one expected
// (a digit position expects "0"), which leaves 0 to 9 for a digit and 0 for the
// right separator; any other result shows in the high bit of one of two sums.
inline bool usual_date_time(const char* t) noexcept {
  static constexpr char kShape[] = "0000-00-00T00:00:00-00:00,";
  // Separator positions must match exactly; digit positions may hold 0 to 9.
  static constexpr char kExact[] =
      "\0\0\0\0\xff\0\0\xff\0\0\xff\0\0\xff\0\0\xff\0\0\xff\0\0\xff\0\0\xff";
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  constexpr std::uint64_t kAbove9 = 0x7676767676767676ull;  // 10 + 0x76 sets the high bit
  std::uint64_t bad = 0;
  for (const int at : {0, 8, 16, 18}) {
    std::uint64_t x, shape, exact;
    std::memcpy(&x, t + at, 8);
    std::memcpy(&shape, kShape + at, 8);
    std::memcpy(&exact, kExact + at, 8);
    const std::uint64_t v = x ^ shape;
    bad |= (v | (v + kAbove9)) &
           kHigh;  // a byte above 9 (no carry: each v byte is below 0x80 here or flagged)
    bad |= v & exact;
  }
  return bad == 0;
}

// The most digits before the point of a usual level: any such level fits
// the products' field (kLevelFormat) whatever its sign and rounding, with room
// for a "-" and for a carry (99999.9996 written as 100000.000). A longer
// level, which may not fit, is read the general way, where the field decides.
constexpr std::size_t kUsualWholeDigits = static_cast<std::size_t>(
    tb0::data_layout(kLevelFormat).width - tb0::data_layout(kLevelFormat).decimals - 3);
static_assert(!tb0::data_layout(kLevelFormat).exponent && kUsualWholeDigits >= 1 &&
              kUsualWholeDigits <= 38);  // 38: beyond, a real may overflow

namespace usual_detail {

// Moves `q` past digits with at most one point among them (to the first
// other character, or to a second point), setting `digit` when there was a
// digit. Reads no further than `readable`.
inline void skip_plain_digits(const char*& q, const char* readable, bool& digit) noexcept {
#if defined(__SSE2__)
  // A level is a few characters: one look at 16 of them finds where it ends.
  if (readable - q >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i nine = _mm_set1_epi8(9);
    const auto digits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, nine), d)));
    const auto points =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
    const unsigned stop = ~(digits | points) & 0xFFFFu;
    if (stop != 0) {
      const int n = __builtin_ctz(stop);
      const unsigned before = (1u << n) - 1;
      const unsigned p = points & before;
      if ((p & (p - 1)) != 0) {
        // The second point ends the number: what follows decides.
        const int second = __builtin_ctz(p & (p - 1));
        digit = (digits & ((1u << second) - 1)) != 0;
        q += second;
        return;
      }
      digit = (digits & before) != 0;
      q += n;
      return;
    }
  }
#endif
  bool point = false;
  for (; q < readable; ++q) {
    if (*q >= '0' && *q <= '9') {
      digit = true;
    } else if (*q == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
}

}  // namespace usual_detail

// The end of the level item that starts at `level`, on a line that ends at
// `line_end` (its line end excluded); null when the item is no usual level.
// A usual level is [-]digits[.digits] with at least one digit and at most
// kUsualWholeDigits digits before the point (beyond, it may not fit the
// products: the general reading decides), or nothing before a further item (an empty level at the
// line's end leaves the tenth item missing, which the general reading tells).
// The item ends at a comma or at `line_end`. Reads no further than
// `readable`, which is at or after `line_end`.
inline const char* usual_level_end(const char* level, const char* line_end,
                                   const char* readable) noexcept {
  const char* q = level;
  const bool minus = q < line_end && *q == '-';
  if (minus) ++q;
  bool digit = false;
  usual_detail::skip_plain_digits(q, readable, digit);
  if (q > line_end) return nullptr;  // only read past a line end that is a digit or a point
  if (q != line_end && *q != ',') return nullptr;
  if (q == level) return q == line_end ? nullptr : q;  // empty: a further item must follow
  if (!digit) return nullptr;
  const auto size = static_cast<std::size_t>(q - level) - (minus ? 1 : 0);
  if (size > kUsualWholeDigits) {
    const char* start = level + (minus ? 1 : 0);
    const void* point = std::memchr(start, '.', size);
    const std::size_t whole =
        point == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(point) - start);
    if (whole > kUsualWholeDigits) return nullptr;
  }
  return q;
}

}  // namespace quellix
