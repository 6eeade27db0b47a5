#include "common/free_format.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace quellix::ff {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// gfortran refuses repeat counts above this one; so do we, so that a stray
// "999999999*" cannot make a read spin over hundreds of millions of nulls.
constexpr std::int64_t kMaxRepeat = 200000000;

// Tab and CR separate items like a blank (gfortran reads them so; a CR left in a
// line is most often the remnant of a CRLF line end).
inline bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r'; }
// gfortran 12 takes a semicolon for a comma even in decimal-point mode; files
// that it read one way must read the same way here.
inline bool is_comma(char c) noexcept { return c == ',' || c == ';'; }
inline bool ends_item(char c) noexcept { return is_blank(c) || is_comma(c) || c == '/'; }
inline bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
inline char lower(char c) noexcept { return static_cast<char>(c | 0x20); }

inline std::size_t skip_blanks(std::string_view line, std::size_t pos) noexcept {
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  return pos;
}

// After an item: its blanks, then at most one comma and the blanks after it.
inline void take_separator(std::string_view line, std::size_t& pos, Item& item) noexcept {
  pos = skip_blanks(line, pos);
  if (pos < line.size() && is_comma(line[pos])) {
    item.comma = true;
    pos = skip_blanks(line, pos + 1);
  }
}

// Position of the quote closing a text whose content starts at `from`, passing
// over doubled quotes; npos when the line ends first. A quote that is the last
// character of the line closes the text: the line end does not pair with a quote
// on the next line.
inline std::size_t closing_quote(std::string_view line, std::size_t from, char quote) noexcept {
  std::size_t i = from;
  while (i < line.size()) {
    const void* hit = std::memchr(line.data() + i, quote, line.size() - i);
    if (hit == nullptr) return npos;
    i = static_cast<std::size_t>(static_cast<const char*>(hit) - line.data());
    if (i + 1 < line.size() && line[i + 1] == quote) {
      i += 2;
      continue;
    }
    return i;
  }
  return npos;
}

// A closing quote must be followed by a separator; gfortran rejects 'abc'x.
inline void check_after_quote(std::string_view line, std::size_t& pos, Item& item) noexcept {
  if (pos < line.size() && !ends_item(line[pos])) {
    item.malformed = true;
    while (pos < line.size() && !ends_item(line[pos])) ++pos;
  }
}

bool equals_lower(std::string_view text, std::string_view lower_word) noexcept {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != lower_word[i]) return false;
  }
  return true;
}

// INF, INFINITY, NAN and NAN(...) in any case, the sign already taken off.
// gfortran takes any characters up to the first ')' as the NaN's payload.
bool special_real(std::string_view t, bool negative, float& target) noexcept {
  if (equals_lower(t, "inf") || equals_lower(t, "infinity")) {
    const float inf = std::numeric_limits<float>::infinity();
    target = negative ? -inf : inf;
    return true;
  }
  if (t.size() < 3 || !equals_lower(t.substr(0, 3), "nan")) return false;
  const std::string_view rest = t.substr(3);
  if (!rest.empty() &&
      (rest.size() < 2 || rest.front() != '(' || rest.find(')') != rest.size() - 1)) {
    return false;
  }
  target = std::numeric_limits<float>::quiet_NaN();
  return true;
}

// A repeat count at `i`: digits directly followed by '*'. When there is one,
// the item takes it (malformed when 0 or too large) and `i` moves past the
// '*'; digits without a '*' are left to be read as a value.
inline bool take_repeat(std::string_view line, std::size_t& i, Item& item) noexcept {
  const std::size_t n = line.size();
  std::size_t j = i;
  std::int64_t r = 0;
  while (j < n && is_digit(line[j])) {
    if (r <= kMaxRepeat) r = r * 10 + (line[j] - '0');
    ++j;
  }
  if (j >= n || line[j] != '*') return false;
  item.repeat = r;
  item.malformed = r == 0 || r > kMaxRepeat;
  i = j + 1;
  return true;
}

// A value's text from `i`: quoted, or up to the next separator; `i` moves
// past it. False for a quoted text that the line ends inside: the item then
// holds the rest of the line, open.
inline bool take_value_text(std::string_view line, std::size_t& i, Item& item) noexcept {
  const std::size_t n = line.size();
  const char c = line[i];
  if (c == '\'' || c == '"') {
    item.quoted = true;
    item.quote = c;
    const std::size_t close = closing_quote(line, i + 1, c);
    if (close == npos) {
      item.text = line.substr(i + 1);
      item.closed = false;
      return false;
    }
    item.text = line.substr(i + 1, close - i - 1);
    i = close + 1;
    check_after_quote(line, i, item);
  } else {
    const std::size_t start = i;
    while (i < n && !ends_item(line[i])) ++i;
    item.text = line.substr(start, i - start);
  }
  return true;
}

// The room to_real keeps for a real's significant digits (see there).
constexpr std::size_t kKeepDigits = 120;

// The exponent that ends a real's text from `i`: E, D or Q with an optional
// sign, or a sign alone, then its digits; none when the text ends at `i`.
// False when what follows the mantissa is not an exponent.
inline bool read_exponent(std::string_view t, std::size_t i, std::int64_t& exponent) noexcept {
  const std::size_t n = t.size();
  if (i >= n) return true;
  const char e = lower(t[i]);
  if (e == 'e' || e == 'd' || e == 'q') {
    ++i;
  } else if (t[i] != '+' && t[i] != '-') {
    return false;
  }
  bool exponent_negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) exponent_negative = t[i++] == '-';
  if (i == n) return false;
  for (; i < n; ++i) {
    if (!is_digit(t[i])) return false;
    if (exponent < 1000000) exponent = exponent * 10 + (t[i] - '0');
  }
  if (exponent_negative) exponent = -exponent;
  return true;
}

// The float nearest 0.DIGITS times 10^scale, rounded by from_chars from the
// text [-].DIGITS that `buf` holds (`len` characters, `size` of room), signed
// zero and infinity included, into `target`. Always inlined: every level read
// passes here, and left to the compiler this step cost to_real a tenth.
[[gnu::always_inline]] inline bool rounded_real(char* buf, std::size_t len, std::size_t size,
                                                std::int64_t scale, bool negative,
                                                float& target) noexcept {
  const float zero = negative ? -0.0f : 0.0f;
  const float inf =
      negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  // Far outside float's range (about 1e-46 to 4e38) from_chars need not be asked.
  if (scale > 60) {
    target = inf;
    return true;
  }
  if (scale < -60) {
    target = zero;
    return true;
  }
  buf[len++] = 'e';
  len = static_cast<std::size_t>(std::to_chars(buf + len, buf + size, scale).ptr - buf);
  float v = 0.0f;
  const auto [end, ec] = std::from_chars(buf, buf + len, v);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    v = scale > 0 ? inf : zero;
  } else if (ec != std::errc{}) {
    return false;  // cannot happen for the text built above
  }
  target = v;
  return true;
}

}  // namespace

Item next_item(std::string_view line, std::size_t& pos) noexcept {
  Item item;
  const std::size_t n = line.size();
  std::size_t i = skip_blanks(line, pos);
  if (i >= n) {
    pos = n;
    return item;
  }
  if (is_comma(line[i])) {
    item.kind = Kind::null;
    item.comma = true;
    pos = skip_blanks(line, i + 1);
    return item;
  }
  if (line[i] == '/') {
    item.kind = Kind::slash;
    pos = i + 1;
    return item;
  }
  // A repeat count with nothing after it ("3*") stands for that many nulls.
  if (is_digit(line[i]) && take_repeat(line, i, item) && (i >= n || ends_item(line[i]))) {
    item.kind = Kind::null;
    pos = i;
    take_separator(line, pos, item);
    return item;
  }
  item.kind = Kind::value;
  if (!take_value_text(line, i, item)) {
    pos = n;
    return item;
  }
  pos = i;
  take_separator(line, pos, item);
  return item;
}

bool to_int(std::string_view t, std::int32_t& target) noexcept {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) return false;
  std::int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (!is_digit(t[i])) return false;
    v = v * 10 + (t[i] - '0');
    if (v > std::int64_t{1} << 31) return false;  // out of range: an error, as in gfortran
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max()) return false;
  target = static_cast<std::int32_t>(v);
  return true;
}

bool to_real(std::string_view t, float& target) noexcept {
  // The text is checked against the list-directed grammar and rewritten as
  // [-].DIGITSe<exp> into a stack buffer, which std::from_chars rounds correctly.
  // Only the first kKeepDigits significant digits are kept, plus one sticky digit
  // when a dropped one is not zero: a float's rounding never needs more than 112.
  char buf[kKeepDigits + 16];
  std::size_t len = 0;
  const std::size_t n = t.size();
  std::size_t i = 0;
  bool negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i < n && (lower(t[i]) == 'i' || lower(t[i]) == 'n')) {
    return special_real(t.substr(i), negative, target);
  }
  if (negative) buf[len++] = '-';
  buf[len++] = '.';
  const std::size_t digits_at = len;
  std::int64_t point = 0;  // the value is 0.DIGITS times 10^(point + exponent)
  std::size_t mantissa_digits = 0;
  bool sticky = false;
  const auto keep = [&](char d) {
    if (len - digits_at < kKeepDigits) {
      buf[len++] = d;
    } else if (d != '0') {
      sticky = true;
    }
  };
  for (; i < n && is_digit(t[i]); ++i, ++mantissa_digits) {
    if (len == digits_at && t[i] == '0') continue;  // leading zero
    keep(t[i]);
    ++point;
  }
  if (i < n && t[i] == '.') {
    for (++i; i < n && is_digit(t[i]); ++i, ++mantissa_digits) {
      if (len == digits_at && t[i] == '0') {
        --point;
        continue;
      }
      keep(t[i]);
    }
  }
  if (mantissa_digits == 0) return false;
  std::int64_t exponent = 0;
  if (!read_exponent(t, i, exponent)) return false;
  if (len == digits_at) {  // all digits zero
    target = negative ? -0.0f : 0.0f;
    return true;
  }
  if (sticky) buf[len++] = '1';
  return rounded_real(buf, len, sizeof buf, point + exponent, negative, target);
}

void to_text(const Item& item, std::string& target, std::size_t width) {
  const std::string_view t = item.text;
  target.clear();
  if (!item.quoted) {
    target.append(t.substr(0, width));
  } else {
    const std::size_t cap = width == std::string::npos ? t.size() : width;
    for (std::size_t i = 0; i < t.size() && target.size() < cap; ++i) {
      if (t[i] == '\r') continue;
      if (t[i] == item.quote && i + 1 < t.size() && t[i + 1] == item.quote) ++i;
      target.push_back(t[i]);
    }
  }
  if (width != std::string::npos) target.resize(width, ' ');
}

// ---- ListRead ------------------------------------------------------------

ListRead::ListRead(Lines& lines) noexcept
    : lines_(lines.lines.data()),
      count_(lines.lines.size()),
      next_(&lines.next),
      start_(lines.next),
      index_(lines.next) {}

ListRead::ListRead(std::string_view line) noexcept
    : lines_(&single_), count_(1), next_(nullptr), single_(line), start_(0), index_(0) {}

ListRead::~ListRead() {
  // A read uses at least the line it starts on, even when it takes nothing.
  if (next_ != nullptr) *next_ = index_ < count_ ? index_ + 1 : count_;
}

Status ListRead::stop(Status why) noexcept {
  stopped_ = why;
  pending_left_ = 0;
  return why;
}

bool ListRead::fetch(Item& item, Status& why) {
  while (index_ < count_) {
    const std::string_view line = lines_[index_];
    if (pos_ == 0 && owes_comma_ && index_ != start_) {
      // The line end already separated the last item: a comma opening this line
      // belongs to that separator (gfortran reads "1" / ",2" as 1, 2 but
      // "1," / ",2" as 1, null, 2). A line holding nothing else leaves the
      // separator open for the next line, and blank lines opening the read count
      // as a separator too ("" / ",2" gives 2 to the first target). A semicolon
      // is not merged this way.
      std::size_t p = skip_blanks(line, 0);
      if (p < line.size() && line[p] == ',') {
        p = skip_blanks(line, p + 1);
        pos_ = p;
        owes_comma_ = p >= line.size();
      }
    }
    item = next_item(line, pos_);
    if (item.kind != Kind::end) return true;
    ++index_;
    pos_ = 0;
  }
  why = Status::end_of_file;
  return false;
}

void ListRead::continue_quoted(Item& item) {
  spanned_.assign(item.text);
  while (index_ + 1 < count_) {
    ++index_;
    const std::string_view line = lines_[index_];
    const std::size_t close = closing_quote(line, 0, item.quote);
    if (close == npos) {
      spanned_.append(line);
      pos_ = line.size();
      continue;
    }
    spanned_.append(line.substr(0, close));
    pos_ = close + 1;
    check_after_quote(line, pos_, item);
    take_separator(line, pos_, item);
    break;
  }
  // A quote still open at the end of the lines ends there, as gfortran has it.
  item.text = spanned_;
  item.closed = true;
}

bool ListRead::advance(Item& item, Status& why) {
  if (pending_left_ > 0) {
    --pending_left_;
    item = pending_;
    return true;
  }
  if (!fetch(item, why)) return false;
  if (item.kind == Kind::slash) {
    slashed_ = true;
    why = Status::unchanged;
    return false;
  }
  if (item.quoted && !item.closed) continue_quoted(item);
  owes_comma_ = !item.comma;
  if (item.repeat > 1 && !item.malformed) {
    pending_ = item;
    pending_left_ = item.repeat - 1;
  }
  return true;
}

Status ListRead::next_for(Target target, Item& item) {
  if (stopped_ != Status::ok) return stopped_;
  if (slashed_) return Status::unchanged;
  const bool copy = pending_left_ > 0;
  Status why = Status::ok;
  if (!advance(item, why)) return why == Status::unchanged ? why : stop(why);
  if (item.malformed) return stop(Status::bad_value);
  if (item.kind == Kind::null) return Status::unchanged;
  // gfortran converts r*c once, for the first target, and refuses to hand the
  // copies to a target of another type.
  if (copy && target != pending_target_) return stop(Status::bad_value);
  pending_target_ = target;
  return Status::ok;
}

Status ListRead::take(std::int32_t& target) {
  Item item;
  const Status s = next_for(Target::integer, item);
  if (s != Status::ok) return s;
  if (item.quoted || !to_int(item.text, target)) return stop(Status::bad_value);
  return Status::ok;
}

Status ListRead::take(float& target) {
  Item item;
  const Status s = next_for(Target::real, item);
  if (s != Status::ok) return s;
  // Deliberate difference: gfortran stores 0.0 before it rejects "." or ".e3";
  // here a rejected value never touches its target.
  if (item.quoted || !to_real(item.text, target)) return stop(Status::bad_value);
  return Status::ok;
}

Status ListRead::take_text(std::string& target, std::size_t width) {
  Item item;
  const Status s = next_for(Target::text, item);
  if (s != Status::ok) return s;
  to_text(item, target, width);
  return Status::ok;
}

Lines split_lines(std::string_view bytes) {
  Lines out;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // A yearly record is thousands of lines: counted first, they are placed once.
  out.lines.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    const std::size_t next = end == npos ? bytes.size() : end + 1;
    if (end == npos)
      end = bytes.size();
    else if (end > start && bytes[end - 1] == '\r')
      --end;
    out.lines.push_back(bytes.substr(start, end - start));
    start = next;
  }
  return out;
}

}  // namespace quellix::ff
