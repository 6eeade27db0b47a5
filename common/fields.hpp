// Fixed-width output fields: the layouts of every tb0 line and of the console's
// fixed-layout echoes.
//
// Each function appends exactly `width` characters to `out` (never more, never
// fewer) and never allocates beyond the growth of `out`. Numbers never go
// through streams or the locale. Single-precision values are formatted from
// their exact binary value.
#pragma once

#include <string>
#include <string_view>

namespace quellix::fields {

// Text field: a shorter text is preceded by blanks, a longer one cut to its first `width`.
void put_text(std::string& out, std::string_view text, int width);

// Integer field: right-aligned, "-" before a negative value, `width` asterisks when it does not fit.
void put_int(std::string& out, long long value, int width);

// Fixed-point field w.d: rounded to `decimals`, right-aligned, the point always
// written, a "0" before the point for magnitudes below 1 when there is room,
// `width` asterisks when the value does not fit.
void put_fixed(std::string& out, float value, int width, int decimals);

// Exponent field w.d: [-]0.ddddE+xx right-aligned; the "0" is left out when the
// field has no room for it; `width` asterisks when it does not fit even then.
void put_exp(std::string& out, float value, int width, int digits);

// `n` blanks (nothing when n <= 0).
void put_blanks(std::string& out, int n);

}  // namespace quellix::fields
