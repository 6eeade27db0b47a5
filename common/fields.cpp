#include "common/fields.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quellix::fields {
namespace {

// 10^0 .. 10^19: every power of ten a 64-bit unsigned value can reach.
constexpr std::uint64_t kPow10[20] = {1ULL,
                                      10ULL,
                                      100ULL,
                                      1000ULL,
                                      10000ULL,
                                      100000ULL,
                                      1000000ULL,
                                      10000000ULL,
                                      100000000ULL,
                                      1000000000ULL,
                                      10000000000ULL,
                                      100000000000ULL,
                                      1000000000000ULL,
                                      10000000000000ULL,
                                      100000000000000ULL,
                                      1000000000000000ULL,
                                      10000000000000000ULL,
                                      100000000000000000ULL,
                                      1000000000000000000ULL,
                                      10000000000000000000ULL};

// Decimal digits of n (0 for n == 0).
int count_digits(std::uint64_t n) noexcept {
  const int guess = (std::bit_width(n) * 1233) >> 12;  // 1233 / 4096 ~ log10(2)
  return guess + (guess < 20 && n >= kPow10[guess] ? 1 : 0);
}

// Writes the digits of n right to left, ending just before `q`.
template <typename U>
char* digits_backwards(char* q, U n) noexcept {
  do {
    *--q = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  return q;
}

// Decimal counts up to this one are formatted by integer arithmetic alone:
// the float's 24-bit significand times 10^12 still fits 64 bits.
constexpr int kFastDecimals = 12;

// Widest decimal expansion of a float in fixed notation: 39 integer digits,
// the point and up to 60 decimals.
constexpr int kMaxDecimals = 60;
constexpr std::size_t kDigitBuffer = 128;

char* asterisks(char* p, int width) noexcept {
  std::memset(p, '*', static_cast<std::size_t>(width));
  return p + width;
}

// Writes `text` right-aligned in `width` (REQUIRES: text.size() <= width).
char* right_aligned(char* p, const char* text, int len, int width) noexcept {
  std::memset(p, ' ', static_cast<std::size_t>(width - len));
  std::memcpy(p + (width - len), text, static_cast<std::size_t>(len));
  return p + width;
}

// NaN and infinity take the compiler's forms in both real field kinds.
char* put_nonfinite(char* p, float value, int width) noexcept {
  if (width < 3) return asterisks(p, width);
  if (value != value) return right_aligned(p, "NaN", 3, width);
  if (value > 0) {
    return width >= 8 ? right_aligned(p, "Infinity", 8, width) : right_aligned(p, "Inf", 3, width);
  }
  if (width == 3) return asterisks(p, width);
  return width >= 9 ? right_aligned(p, "-Infinity", 9, width) : right_aligned(p, "-Inf", 4, width);
}

// Blanks up to the start of a `len`-character number right-aligned in
// `width`, then its "-" and its optional leading "0"; returns where the rest goes.
char* number_lead(char* p, int width, int len, bool negative, bool add_zero) noexcept {
  std::memset(p, ' ', static_cast<std::size_t>(width - len));
  p += width - len;
  if (negative) *p++ = '-';
  if (add_zero) *p++ = '0';
  return p;
}

// Lays out a fixed-point field from the digits of the rounded magnitude
// (`digits`, at least decimals + 1 of them, the last `decimals` after the point).
char* layout_fixed(char* p, bool negative, const char* digits, int ndigits, int width,
                   int decimals) noexcept {
  int int_digits = ndigits - decimals;
  // A zero integer part is optional: it goes when the field is too narrow for
  // it. With no decimals it is the only digit and must stay.
  const bool zero_optional = decimals > 0 && int_digits == 1 && digits[0] == '0';
  if (zero_optional) {
    ++digits;
    --ndigits;
    int_digits = 0;
  }
  int len = (negative ? 1 : 0) + ndigits + 1;
  if (len > width) return asterisks(p, width);
  const bool add_zero = zero_optional && len < width;
  if (add_zero) ++len;
  char* q = number_lead(p, width, len, negative, add_zero);
  std::memcpy(q, digits, static_cast<std::size_t>(int_digits));
  q += int_digits;
  *q++ = '.';
  std::memcpy(q, digits + int_digits, static_cast<std::size_t>(decimals));
  return p + width;
}

// The exact value |value| x 10^decimals rounded to an integer, half-way cases
// to even, when it fits 64 bits; false when the general path must take over.
bool scaled_round(std::uint32_t bits, int decimals, std::uint64_t& out) noexcept {
  if (decimals > kFastDecimals) return false;
  const std::uint32_t biased = (bits >> 23) & 0xFFU;
  const std::uint32_t frac = bits & 0x7FFFFFU;
  const std::uint64_t mant = biased == 0 ? frac : (frac | 0x800000U);
  const int exp2 = (biased == 0 ? 1 : static_cast<int>(biased)) - 150;
  if (mant == 0) {
    out = 0;
    return true;
  }
  // mant < 2^24 and 10^12 < 2^40: the product fits.
  const std::uint64_t q = mant * kPow10[decimals];
  if (exp2 >= 0) {
    if (exp2 >= 64 || (exp2 > 0 && (q >> (64 - exp2)) != 0)) return false;
    out = q << exp2;
    return true;
  }
  const int s = -exp2;
  if (s >= 64) return false;
  std::uint64_t n = q >> s;
  const std::uint64_t rem = q & ((1ULL << s) - 1);
  const std::uint64_t half = 1ULL << (s - 1);
  if (rem > half || (rem == half && (n & 1U) != 0)) ++n;
  out = n;
  return true;
}

// Lays out a fixed-point field from n = |value| x 10^D rounded, straight into
// the field from its right end. D is a constant so that the splits into
// digits are multiplications.
template <int D>
char* fixed_digits(char* p, std::uint64_t n, bool negative, int width) noexcept {
  const int nd = count_digits(n);
  const int int_digits = nd > D ? nd - D : 0;
  // With no decimals a zero integer part is the only digit and must be written;
  // otherwise it is written only when the field has room for it.
  const bool zero_needed = int_digits == 0 && D == 0;
  const int len = (negative ? 1 : 0) + int_digits + 1 + D + (zero_needed ? 1 : 0);
  if (len > width) return asterisks(p, width);
  const bool zero = zero_needed || (int_digits == 0 && len < width);
  char* q = p + width;
  std::uint64_t ip = n;
  if constexpr (D > 0) {
    constexpr std::uint64_t p10 = kPow10[D];
    ip = n / p10;
    const std::uint64_t fraction = n - ip * p10;
    // Fraction digits, leading zeros included.
    char* const stop = q - D;
    q = fraction <= 0xFFFFFFFFU ? digits_backwards(q, static_cast<std::uint32_t>(fraction))
                                : digits_backwards(q, fraction);
    while (q > stop) *--q = '0';
  }
  *--q = '.';
  if (ip != 0) {
    q = ip <= 0xFFFFFFFFU ? digits_backwards(q, static_cast<std::uint32_t>(ip))
                          : digits_backwards(q, ip);
  } else if (zero) {
    *--q = '0';
  }
  if (negative) *--q = '-';
  while (q > p) *--q = ' ';
  return p + width;
}

using FixedDigits = char* (*)(char*, std::uint64_t, bool, int) noexcept;
template <std::size_t... D>
constexpr std::array<FixedDigits, sizeof...(D)> fixed_digits_table(std::index_sequence<D...>) {
  return {&fixed_digits<static_cast<int>(D)>...};
}
// One entry per decimal count of the fast path.
constexpr auto kFixedDigits = fixed_digits_table(std::make_index_sequence<kFastDecimals + 1>{});

// Large or tiny magnitudes and many decimals: the library's exact conversion.
// Kept out of line so that the common case carries no large stack frame.
[[gnu::noinline]] char* fixed_general(char* p, float value, bool negative, int width,
                                      int decimals) noexcept {
  char buf[kDigitBuffer];
  const double mag = negative ? -static_cast<double>(value) : static_cast<double>(value);
  const int d = decimals > kMaxDecimals ? kMaxDecimals : decimals;
  const auto r = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::fixed, d);
  if (r.ec != std::errc{}) return asterisks(p, width);
  // Drop the point: the layout needs the digits alone.
  char* dot = static_cast<char*>(std::memchr(buf, '.', static_cast<std::size_t>(r.ptr - buf)));
  int ndigits = static_cast<int>(r.ptr - buf);
  if (dot != nullptr) {
    std::memmove(dot, dot + 1, static_cast<std::size_t>(r.ptr - dot - 1));
    --ndigits;
  }
  return layout_fixed(p, negative, buf, ndigits, width, d);
}

}  // namespace

char* put_text(char* p, std::string_view text, int width) noexcept {
  if (width <= 0) return p;
  const auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) {
    std::memcpy(p, text.data(), w);
    return p + width;
  }
  return right_aligned(p, text.data(), static_cast<int>(text.size()), width);
}

char* put_int(char* p, long long value, int width) noexcept {
  if (width <= 0) return p;
  const bool negative = value < 0;
  // Unsigned negation keeps the most negative value exact.
  unsigned long long mag = negative ? 0ULL - static_cast<unsigned long long>(value)
                                    : static_cast<unsigned long long>(value);
  char buf[24];
  char* end = buf + sizeof buf;
  char* q = end;
  do {
    *--q = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  if (negative) *--q = '-';
  const int len = static_cast<int>(end - q);
  if (len > width) return asterisks(p, width);
  return right_aligned(p, q, len, width);
}

char* put_fixed(char* p, float value, int width, int decimals) noexcept {
  if (width <= 0) return p;
  if (!std::isfinite(value)) return put_nonfinite(p, value, width);
  if (decimals < 0) decimals = 0;  // outside the contract, but never outside the tables
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;  // -0.0 and values rounding to zero keep their "-"
  std::uint64_t n = 0;
  if (scaled_round(bits, decimals, n)) {
    return kFixedDigits[static_cast<std::size_t>(decimals)](p, n, negative, width);
  }
  return fixed_general(p, value, negative, width, decimals);
}

char* put_exp(char* p, float value, int width, int digits) noexcept {
  if (width <= 0) return p;
  if (!std::isfinite(value)) return put_nonfinite(p, value, width);
  const bool negative = std::signbit(value);
  const double mag = negative ? -static_cast<double>(value) : static_cast<double>(value);
  const int d = digits < 1 ? 1 : (digits > kMaxDecimals ? kMaxDecimals : digits);
  // "D.DDDe+XX": d significant digits, correctly rounded, half-way cases to even.
  char buf[kDigitBuffer];
  const auto r = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific, d - 1);
  if (r.ec != std::errc{}) return asterisks(p, width);
  char mantissa[kDigitBuffer];
  int nm = 0;
  const char* s = buf;
  for (; *s != 'e'; ++s) {
    if (*s != '.') mantissa[nm++] = *s;
  }
  int exp10 = 0;
  std::from_chars(s + 1 + (s[1] == '+' ? 1 : 0), r.ptr, exp10);
  // 0.d1d2... form: one more than the exponent of d1.d2...; zero keeps +00.
  if (mag != 0.0) ++exp10;
  // Float exponents stay within -44..+39: two exponent digits always suffice.
  int len = (negative ? 1 : 0) + 1 + nm + 4;
  if (len > width) return asterisks(p, width);
  const bool add_zero = len < width;
  if (add_zero) ++len;
  char* q = number_lead(p, width, len, negative, add_zero);
  *q++ = '.';
  std::memcpy(q, mantissa, static_cast<std::size_t>(nm));
  q += nm;
  *q++ = 'E';
  *q++ = exp10 < 0 ? '-' : '+';
  const int ae = exp10 < 0 ? -exp10 : exp10;
  *q++ = static_cast<char>('0' + ae / 10);
  *q++ = static_cast<char>('0' + ae % 10);
  return p + width;
}

namespace {
// Appends a field of `width` characters through its char* form.
template <typename F>
void append_field(std::string& out, int width, F&& put) {
  if (width <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(width));
  put(out.data() + at);
}
}  // namespace

void put_text(std::string& out, std::string_view text, int width) {
  append_field(out, width, [&](char* p) { put_text(p, text, width); });
}

void put_int(std::string& out, long long value, int width) {
  append_field(out, width, [&](char* p) { put_int(p, value, width); });
}

void put_fixed(std::string& out, float value, int width, int decimals) {
  append_field(out, width, [&](char* p) { put_fixed(p, value, width, decimals); });
}

void put_exp(std::string& out, float value, int width, int digits) {
  append_field(out, width, [&](char* p) { put_exp(p, value, width, digits); });
}

void put_blanks(std::string& out, int n) {
  if (n > 0) out.append(static_cast<std::size_t>(n), ' ');
}

namespace {

// A fixed field's mantissa without its blanks: digits and at most one point.
struct FixedMantissa {
  char text[64];
  std::size_t size = 0;
  bool point = false;
};

inline void skip_field_blanks(std::string_view field, std::size_t& i) noexcept {
  while (i < field.size() && field[i] == ' ') ++i;
}

// The mantissa's digits and point from `i`, blanks among them passed over, up
// to the first other character; `i` stops there. False when there is no
// digit or there are more than the mantissa holds.
inline bool gather_mantissa(std::string_view field, std::size_t& i, FixedMantissa& m) noexcept {
  // Counted apart from `m`: a character stored into its text could otherwise
  // be taken to change its size, read again after every digit.
  std::size_t size = 0;
  bool point = false, digits = false;
  for (; i < field.size(); ++i) {
    const char c = field[i];
    if (c == ' ') continue;
    if (c >= '0' && c <= '9') {
      digits = true;
      if (size + 1 >= sizeof m.text) return false;
      m.text[size++] = c;
    } else if (c == '.' && !point) {
      point = true;
      if (size + 1 >= sizeof m.text) return false;
      m.text[size++] = c;
    } else {
      break;
    }
  }
  m.size = size;
  m.point = point;
  return digits;
}

// The exponent from `i` to the field's end: E or D with an optional sign, or
// a sign alone, then digits (blanks passed over), held to a bound far past a
// real's range. False when it has no digit or another character.
inline bool read_field_exponent(std::string_view field, std::size_t i,
                                long long& exponent) noexcept {
  char c = field[i];
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    ++i;
    skip_field_blanks(field, i);
    c = i < field.size() ? field[i] : ' ';
  }
  bool exp_negative = false;
  if (c == '+' || c == '-') {
    exp_negative = c == '-';
    ++i;
  }
  bool exp_digits = false;
  for (; i < field.size(); ++i) {
    const char d = field[i];
    if (d == ' ') continue;
    if (d < '0' || d > '9') return false;
    exp_digits = true;
    exponent = std::min<long long>(exponent * 10 + (d - '0'), 100000);
  }
  if (!exp_digits) return false;
  if (exp_negative) exponent = -exponent;
  return true;
}

// [-]MANTISSAe<exponent> rounded to a float by from_chars. False beyond the
// range of a real: an overflow is not a level; an underflow is zero.
inline bool scaled_real(const FixedMantissa& m, bool negative, long long exponent,
                        float& value) noexcept {
  char text[96];
  std::size_t n = 0;
  if (negative) text[n++] = '-';
  std::copy(m.text, m.text + m.size, text + n);
  n += m.size;
  text[n++] = 'e';
  const auto r = std::to_chars(text + n, text + sizeof text, exponent);
  float parsed = 0.0f;
  const auto p = std::from_chars(text, r.ptr, parsed);
  if (p.ec == std::errc::invalid_argument || p.ptr != r.ptr) return false;
  if (p.ec == std::errc::result_out_of_range) {
    if (exponent > 0) return false;
    parsed = negative ? -0.0f : 0.0f;
  }
  value = parsed;
  return true;
}

}  // namespace

bool read_fixed_real(std::string_view field, int decimals, float& value) noexcept {
  // Gather the field without its blanks: sign, digits, point, exponent.
  std::size_t i = 0;
  skip_field_blanks(field, i);
  if (i == field.size()) {
    value = 0.0f;
    return true;
  }
  bool negative = false;
  if (field[i] == '+' || field[i] == '-') {
    negative = field[i] == '-';
    ++i;
  }
  FixedMantissa mantissa;
  if (!gather_mantissa(field, i, mantissa)) return false;
  long long exponent = 0;
  if (i < field.size() && !read_field_exponent(field, i, exponent)) return false;
  if (!mantissa.point) exponent -= decimals;
  return scaled_real(mantissa, negative, exponent, value);
}

}  // namespace quellix::fields
