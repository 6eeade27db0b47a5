// The chart's numbers as SVG text, quickly: a page draws thousands of charts.
// Coordinates are written to a tenth of a pixel, as printf's "%.1f" writes
// them or as short as they read, and an inline chart's lines as path data of
// relative steps. Inline, for the drawing's hot loops.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

namespace quellix::svg::detail {

// Ten times `v`, rounded as printf's "%.1f" rounds `v`, quickly: a page
// draws thousands of charts. Ten times a coordinate is rounded to a whole
// number; only a value within a millionth of a tie, where the product's own
// rounding could decide, is left to to_chars (false), which rounds the exact
// value.
inline bool fast_tenths(double v, long long& n) {
  const double t = v * 10;
  if (!(std::fabs(t) < 1e9)) return false;
  // Without branches on the digits, which no processor could predict.
  auto whole = static_cast<long long>(t);                           // towards zero
  whole -= static_cast<long long>(static_cast<double>(whole) > t);  // the floor
  const double frac = t - static_cast<double>(whole);               // exact below 2^52
  if (std::fabs(frac - 0.5) <= 1e-6) return false;
  n = whole + static_cast<long long>(frac > 0.5);
  return true;
}

// Ten times `v` rounded as put_num writes it. An inline chart's coordinates
// lie inside the chart; anything else is held to a bound.
inline long long tenths_of(double v) {
  long long n = 0;
  if (fast_tenths(v, n)) return n;
  if (!std::isfinite(v)) return 0;
  if (std::fabs(v) >= 1e14) return v < 0 ? -1000000000000000LL : 1000000000000000LL;
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  long long whole = 0;
  for (const char* c = buf; c != r.ptr; ++c) {
    if (*c >= '0' && *c <= '9') whole = whole * 10 + (*c - '0');
  }
  return buf[0] == '-' ? -whole : whole;
}

// Tenths as digits at `p`: "12", "1.2", "0.4", "-0.4"; `bare` leaves out
// the zero before the point (".4"), as path data allows. Returns the end;
// writes at most 21 characters.
inline char* tenths_text(char* p, long long n, bool bare) {
  if (n < 0) *p++ = '-';
  auto a = static_cast<unsigned long long>(n < 0 ? -n : n);
  const auto fraction = static_cast<char>('0' + a % 10);
  a /= 10;
  if (a >= 1000) {
    char digits[24];
    char* d = digits + sizeof digits;
    do {
      *--d = static_cast<char>('0' + a % 10);
      a /= 10;
    } while (a != 0);
    while (d != digits + sizeof digits) *p++ = *d++;
  } else if (a >= 100) {
    *p++ = static_cast<char>('0' + a / 100);
    *p++ = static_cast<char>('0' + a / 10 % 10);
    *p++ = static_cast<char>('0' + a % 10);
  } else if (a >= 10) {
    *p++ = static_cast<char>('0' + a / 10);
    *p++ = static_cast<char>('0' + a % 10);
  } else if (a > 0 || !bare || fraction == '0') {
    *p++ = static_cast<char>('0' + a);
  }
  if (fraction != '0') {
    *p++ = '.';
    *p++ = fraction;
  }
  return p;
}

inline void put_tenths(std::string& out, long long n, bool bare) {
  char buf[24];
  out.append(buf, tenths_text(buf, n, bare));
}

// `v` with one decimal, exactly as printf's "%.1f" writes it.
inline void put_num(std::string& out, double v) {
  long long n = 0;
  if (fast_tenths(v, n)) {
    char buf[32];
    char* p = buf;
    // printf keeps the sign of a negative value that rounds to zero ("-0.0").
    if (n == 0 && std::signbit(v)) *p++ = '-';
    p = tenths_text(p, n, false);
    if (n % 10 == 0) {
      *p++ = '.';
      *p++ = '0';
    }
    out.append(buf, p);
    return;
  }
  char buf[400];  // the longest double in fixed notation fits
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  out.append(buf, r.ptr);
}

inline std::string num(double v) {
  std::string out;
  put_num(out, v);
  return out;
}

// `v` to one decimal as short as it reads ("64", "146.4"), for the
// attributes of an inline chart.
inline void put_short(std::string& out, double v) { put_tenths(out, tenths_of(v), false); }

// SVG path data in tenths of a pixel, in few characters, written straight
// into the chart's text: each run starts at an absolute point and goes on in
// steps relative to the point before, each step the difference of the
// rounded points, so that no rounding adds up along a line and every point
// lands where put_num would put it. Numbers are parted by a space only where
// a sign or a second decimal point does not part them already.
class PathData {
 public:
  explicit PathData(std::string& out) : d_(out), start_(out.size()) {}
  ~PathData() { flush(); }
  PathData(const PathData&) = delete;
  PathData& operator=(const PathData&) = delete;

  void move_to(double x, double y) {
    x_ = tenths_of(x);
    y_ = tenths_of(y);
    command('M');
    number(x_);
    number(y_);
    in_line_ = false;
  }
  // A straight step to (x, y) from the point before.
  void line_to(double x, double y) {
    const long long x1 = tenths_of(x), y1 = tenths_of(y);
    if (!in_line_) command('l');
    in_line_ = true;
    number(x1 - x_);
    number(y1 - y_);
    x_ = x1;
    y_ = y1;
  }
  // A vertical or horizontal stroke of `length` pixels from (x, y).
  void vertical(double x, double y, double length) {
    move_to(x, y);
    command('v');
    number(tenths_of(y + length) - y_);
  }
  void horizontal(double x, double y, double length) {
    move_to(x, y);
    command('h');
    number(tenths_of(x + length) - x_);
  }
  bool empty() const { return d_.size() == start_ && end_ == buf_; }
  // Puts what is held back into the chart's text.
  void flush() {
    d_.append(buf_, end_);
    end_ = buf_;
  }

 private:
  // Room for a command and a number with its space.
  void room() {
    if (end_ - buf_ > static_cast<std::ptrdiff_t>(sizeof buf_) - 32) flush();
  }
  void command(char c) {
    room();
    *end_++ = c;
    after_command_ = true;
  }
  void number(long long n) {
    room();
    const bool starts_with_dot = n > 0 && n < 10;
    if (!after_command_ && n >= 0 && (!starts_with_dot || !last_has_dot_)) *end_++ = ' ';
    end_ = tenths_text(end_, n, true);
    last_has_dot_ = n % 10 != 0;
    after_command_ = false;
  }

  std::string& d_;
  std::size_t start_;
  char buf_[1024];
  char* end_ = buf_;
  long long x_ = 0, y_ = 0;
  bool in_line_ = false;
  bool after_command_ = true;
  bool last_has_dot_ = false;
};

}  // namespace quellix::svg::detail
