// Fixed-width output fields: the layouts of every tb0 line and of the console's
// fixed-layout echoes.
//
// Each function writes exactly `width` characters (never more, never fewer):
// the std::string forms append to `out` and allocate nothing beyond its growth;
// the char* forms write at `p` and return `p + width`, allocate nothing and
// never throw (REQUIRES: `width` writable characters at `p`). A `width` of 0 or
// less writes nothing. Numbers never go through streams or the locale.
//
// Real values are formatted from their exact binary value (a float converts to
// double exactly), rounded correctly to the decimals asked for, so the fields
// agree character for character with the Fortran compiler's formatted output:
//   - a value exactly half-way between two results rounds to the even one
//     (0.125 with 2 decimals is "0.12", 2.5 with none is "2."), as the
//     compiler's default rounding does;
//   - a negative value keeps its "-" even when it rounds to zero, and so does
//     -0.0 ("-0.000" with 3 decimals);
//   - NaN is "NaN", right-aligned, never signed; infinity is "Infinity" /
//     "-Infinity" when the field has room for it, else "Inf" / "-Inf"; a field
//     narrower than that is asterisks.
#pragma once

#include <string>
#include <string_view>

namespace quellix::fields {

// Text field: a shorter text is preceded by blanks, a longer one cut to its first `width`.
void put_text(std::string& out, std::string_view text, int width);
char* put_text(char* p, std::string_view text, int width) noexcept;

// Integer field: right-aligned, "-" before a negative value, `width` asterisks when it does not
// fit.
void put_int(std::string& out, long long value, int width);
char* put_int(char* p, long long value, int width) noexcept;

// Fixed-point field w.d: rounded to `decimals`, right-aligned, the point always
// written, a "0" before the point for magnitudes below 1 when there is room,
// `width` asterisks when the value does not fit.
// REQUIRES: 0 <= decimals <= 60.
void put_fixed(std::string& out, float value, int width, int decimals);
char* put_fixed(char* p, float value, int width, int decimals) noexcept;

// Exponent field w.d: [-]0.ddddE+xx right-aligned; the "0" is left out when the
// field has no room for it; `width` asterisks when it does not fit even then.
// The d digits are the first d significant digits, rounded; zero is 0.000E+00.
// REQUIRES: 1 <= digits <= 60.
void put_exp(std::string& out, float value, int width, int digits);
char* put_exp(char* p, float value, int width, int digits) noexcept;

// `n` blanks (nothing when n <= 0).
void put_blanks(std::string& out, int n);

// Reads a real from a fixed-column field as formatted input does: blanks are
// ignored, an all-blank field is 0, and without a decimal point the last
// `decimals` digits are the fraction (12345 reads as 12.345 with 3). A field
// that is only a sign, a point or an exponent, or beyond a real's range, is
// not a number. Returns false when the field is not a number.
bool read_fixed_real(std::string_view field, int decimals, float& value) noexcept;

}  // namespace quellix::fields
