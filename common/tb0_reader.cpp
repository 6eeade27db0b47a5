/*
 * Turns the bytes of a tb0 file into a `Tb0Table`, or into one error message that names the source
 * and the line. The header is read line by line: single values go straight into the table, while
 * column lists are set aside until :endHeader, because a name holding a blank can be split
 * properly once the column count is known. `columns` then parses those lists and makes their
 * counts agree, and `data_rows` uses that count to check every row, so the three steps must run in
 * this order. The lists kept are views into the input, which therefore has to outlive the parse.
 * Number lists and names are split at blanks first and by the writer's field widths when that does
 * not work out.
 */
#include "common/tb0_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/free_format.hpp"

namespace quellix {

namespace {

// Values per data line before a row goes on on a further line.
constexpr std::size_t kValuesPerLine = 9999;
// Where the writer starts the entries of a column list: the keyword takes
// 23 characters for the text lists and 20 for the numeric ones.
constexpr std::size_t kTextListStart = 23;
// The writer cuts or pads each text to 9 characters and puts 3 blanks between columns, so entries
// start at offsets 23, 35, 47 and so on. These values must change together with `column_list` in
// tb0_layout.cpp.
constexpr std::size_t kTextField = 9;
constexpr std::size_t kTextSeparator = 3;
constexpr std::size_t kNumberListStart = 20;

// A CR counts as a blank, so one left at a line's end does not become part of a token.
bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r'; }

// The result is a view inside `s`, not a copy; `header_line` relies on this to compute the
// keyword's offset in the line.
std::string_view trim(std::string_view s) noexcept {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The next blank-separated token of `s` from `pos` (empty at the end).
std::string_view next_token(std::string_view s, std::size_t& pos) noexcept {
  while (pos < s.size() && is_blank(s[pos])) ++pos;
  const std::size_t start = pos;
  while (pos < s.size() && !is_blank(s[pos])) ++pos;
  // At the end of `s`, `start` equals `s.size()` and this gives an empty view, which callers use
  // as their stop sign. `pos` is left just past the token, ready for the next call.
  return s.substr(start, pos - start);
}

// Splits exactly as `next_token` does, so `row_line` can check the count first and then fetch that
// many tokens without testing for the end.
std::size_t count_tokens(std::string_view s) noexcept {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (!next_token(s, pos).empty()) ++n;
  return n;
}

bool iequals(std::string_view a, std::string_view b) noexcept {
  // The sizes are compared first because this form of `std::equal` reads as many characters of `b`
  // as `a` has. Only the letters A to Z are folded, whatever the locale.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool all_asterisks(std::string_view s) noexcept {
  return !s.empty() && s.find_first_not_of('*') == std::string_view::npos;
}

// A piece of the input for a message: quoted, cut, with unprintable bytes shown as "?".
std::string shown(std::string_view s) {
  constexpr std::size_t kMax = 40;
  std::string t = "'";
  for (std::size_t i = 0; i < s.size() && i < kMax; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    t.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
  }
  if (s.size() > kMax) t += "...";
  t += "'";
  return t;
}

// Why a field is not a number, for messages.
std::string not_a_number(std::string_view field) {
  if (all_asterisks(field)) {
    return shown(field) + ", asterisks of a value too wide for its field, not a number";
  }
  return shown(field) + ", expected a number";
}

// A column list line kept until :endHeader, when the column count is known.
struct ListLine {
  // Kept untrimmed, since `fixed_fields` counts character positions from the start of the line.
  std::string_view line;     // the whole line
  std::string_view content;  // after the keyword
  std::size_t key_end = 0;   // offset in `line` just past the keyword
  std::size_t line_no = 0;
  std::string key;
};

// Good for one `run`: the keywords seen and the lists kept are not cleared between calls. It holds
// references to the caller's table and error text, so both must outlive it.
class Reader {
 public:
  Reader(std::string_view source, Tb0Table& out, std::string& error)
      : source_(source), out_(out), error_(error) {}

  bool run(std::string_view bytes);

 private:
  // Returns false every time, so that a caller can report and give up in one `return fail(...)`.
  // `line_no` counts from 1.
  bool fail(std::size_t line_no, const std::string& what) {
    error_ = std::string(source_) + ":" + std::to_string(line_no) + ": " + what;
    return false;
  }

  bool header_line(std::string_view line, std::size_t line_no, bool& ended);
  bool keyword(std::string_view key, std::string_view value, const ListLine& list);
  bool single_value(std::string_view k, std::string_view value, std::size_t line_no);
  bool start_date(std::string_view value, std::size_t line_no);
  bool columns();
  bool numbers(const ListLine& list, std::vector<float>& target);
  bool texts(const ListLine& list, std::vector<std::string>& target);
  bool data_rows(const ff::Lines& lines, std::size_t first);
  void count_first_row(const ff::Lines& lines, std::size_t first);
  bool row_line(std::string_view t, std::size_t line_no, std::size_t& in_row);

  std::string_view source_;
  Tb0Table& out_;
  std::string& error_;
  // Holds the pointers from the keyword tables below, not the file's spelling, so comparing
  // pointers is enough to find a repeat, even one written in another case.
  std::vector<const char*> seen_;  // known keywords met so far
  bool file_type_ = false;

  // Column lists in file order, with where each goes.
  std::vector<std::pair<ListLine, std::vector<float>*>> number_lists_;
  std::vector<std::pair<ListLine, std::vector<std::string>*>> text_lists_;
  // Tells "no list gave a count" from "the lists gave a count of zero": in the first case the
  // first data row decides, in the second the data lines must be empty.
  bool columns_known_ = false;
};

bool Reader::run(std::string_view bytes) {
  // Clears whatever the caller's table held. After a failure the table keeps what was read up to
  // that point, so its content counts only when `run` returns true.
  out_ = Tb0Table{};
  const ff::Lines lines = ff::split_lines(bytes);
  std::size_t i = 0;
  bool ended = false;
  // `i` is still advanced after the :endHeader line sets `ended`, so it leaves the loop as the
  // index of the first data line.
  for (; i < lines.lines.size() && !ended; ++i) {
    std::string_view line = lines.lines[i];
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a last line without LF
    if (!header_line(line, i + 1, ended)) return false;
  }
  if (!ended) {
    return fail(std::max<std::size_t>(lines.lines.size(), 1),
                "the file ends before the :endHeader line");
  }
  // `columns` must come first: it sets the column count that `data_rows` checks against.
  return columns() && data_rows(lines, i);
}

bool Reader::header_line(std::string_view line, std::size_t line_no, bool& ended) {
  const std::string_view t = trim(line);
  if (t.empty() || t.front() == '#') return true;
  if (t.front() != ':') {
    return fail(line_no,
                "expected a header line \":Keyword value\", a \"#\" comment or "
                ":endHeader, found " +
                    shown(t));
  }
  std::size_t pos = 0;
  const std::string_view key = next_token(t, pos);
  const std::string_view value = trim(t.substr(pos));
  ListLine list{line, {}, 0, line_no, std::string(key)};
  // `key` is a view into `line`, so the pointer difference is its offset. For "   :ColumnLocationX
  // " that is 3, plus 16 characters of keyword, giving 19.
  list.key_end = static_cast<std::size_t>(key.data() - line.data()) + key.size();
  list.content = line.substr(list.key_end);

  if (iequals(key, ":endHeader")) {
    // The file type may stand anywhere in the header, but it must have been met by now.
    if (!file_type_) return fail(line_no, "expected a \":FileType tb0\" line before :endHeader");
    ended = true;
    return true;
  }
  return keyword(key, value, list);
}

// The header keywords by what they hold.
struct Text {
  const char* key;
  // A pointer to member, so that a new text keyword needs only a table row and no further branch
  // in `keyword`.
  std::string Tb0Table::*field;
};
const Text kTexts[] = {
    {":Application", &Tb0Table::application}, {":Version", &Tb0Table::version},
    {":WrittenBy", &Tb0Table::written_by},    {":CreationDate", &Tb0Table::creation_date},
    {":SourceFile", &Tb0Table::source_file},  {":Name", &Tb0Table::name},
    {":Projection", &Tb0Table::projection},   {":Ellipsoid", &Tb0Table::ellipsoid},
};
struct Numbers {
  const char* key;
  std::vector<float> Tb0Table::*field;
};
const Numbers kNumbers[] = {
    {":ColumnLocationX", &Tb0Table::location_x},
    {":ColumnLocationY", &Tb0Table::location_y},
    {":ColumnLocationX1", &Tb0Table::location_x1},
    {":ColumnLocationY1", &Tb0Table::location_y1},
    {":Coeff1", &Tb0Table::coeff1},
    {":Coeff2", &Tb0Table::coeff2},
    {":Coeff3", &Tb0Table::coeff3},
    {":Coeff4", &Tb0Table::coeff4},
    {":Value1", &Tb0Table::value1},
};
struct Names {
  const char* key;
  std::vector<std::string> Tb0Table::*field;
};
const Names kNames[] = {
    {":ColumnUnits", &Tb0Table::column_units},
    {":ColumnType", &Tb0Table::column_type},
    {":ColumnName", &Tb0Table::column_names},
};
const char* const kValues[] = {":FileType",  ":NoDataValue", ":Zone",
                               ":StartDate", ":deltaT",      ":UnitConversion"};

bool Reader::keyword(std::string_view key, std::string_view value, const ListLine& list) {
  const std::size_t line_no = list.line_no;
  // Only a heading for the lines below it, so it is neither stored nor checked for repeats.
  if (iequals(key, ":ColumnMetaData")) return true;
  const char* canonical = nullptr;
  // On a match, sets `canonical` to the table's own pointer and yields true. The keys differ from
  // each other across all four tables, so at most one entry matches and the loops need no early
  // exit.
  const auto match = [&](const char* k) {
    return iequals(key, k) ? (canonical = k) != nullptr : false;
  };
  const Text* text = nullptr;
  const Numbers* numbers = nullptr;
  const Names* names = nullptr;
  for (const Text& t : kTexts)
    if (match(t.key)) text = &t;
  for (const Numbers& n : kNumbers)
    if (match(n.key)) numbers = &n;
  for (const Names& n : kNames)
    if (match(n.key)) names = &n;
  for (const char* k : kValues) match(k);
  if (canonical == nullptr) {
    // Unknown keywords are kept in file order with their values, and may repeat.
    out_.other.emplace_back(std::string(key), std::string(value));
    return true;
  }
  // A keyword given twice leaves it unclear which one holds.
  if (std::find(seen_.begin(), seen_.end(), canonical) != seen_.end()) {
    return fail(line_no, "expected one " + std::string(canonical) + " line, found a second one");
  }
  seen_.push_back(canonical);

  if (text != nullptr) {
    out_.*text->field = std::string(value);
    return true;
  }
  if (numbers != nullptr) {
    // Stores a copy of the list's views and the address of the vector to fill; the entries are
    // parsed later by `columns`.
    number_lists_.emplace_back(list, &(out_.*numbers->field));
    return true;
  }
  if (names != nullptr) {
    text_lists_.emplace_back(list, &(out_.*names->field));
    return true;
  }
  // Passes the table's spelling, so `single_value` can compare exactly even when the file writes
  // ":DELTAT".
  return single_value(canonical, value, line_no);
}

// A keyword of one value: the file type, the start date, a number.
bool Reader::single_value(std::string_view k, std::string_view value, std::size_t line_no) {
  if (k == ":FileType") {
    std::size_t pos = 0;
    // Only the first word has to be tb0, in either case, so the writer's "tb0  ASCII  EnSim 1.0"
    // is accepted; the whole value is stored.
    if (!iequals(next_token(value, pos), "tb0")) {
      return fail(line_no, "expected \":FileType tb0\", found " + shown(value));
    }
    out_.file_type = std::string(value);
    file_type_ = true;
    return true;
  }
  if (k == ":StartDate") return start_date(value, line_no);
  if (k == ":Zone" || k == ":deltaT") {
    std::int32_t v = 0;
    if (!ff::to_int(value, v))
      return fail(line_no, std::string(k) + " holds " + not_a_number(value));
    (k == ":Zone" ? out_.zone : out_.delta_t) = v;
    return true;
  }
  // The two keywords left are :NoDataValue and :UnitConversion, both real numbers. A new entry in
  // `kValues` needs its own branch above, or it would land in the unit conversion.
  float v = 0;
  if (!ff::to_real(value, v))
    return fail(line_no, std::string(k) + " holds " + not_a_number(value));
  (k == ":NoDataValue" ? out_.no_data_value : out_.unit_conversion) = v;
  return true;
}

// "yyyy/mm/dd  h:00:00"; "-" may stand for "/", and the time may be left out.
bool Reader::start_date(std::string_view value, std::size_t line_no) {
  const auto bad = [&] {
    return fail(line_no, ":StartDate " + shown(value) +
                             ": expected year/month/day hour:00:00 with month 1-12, day 1-31 "
                             "and hour 0-24");
  };
  std::size_t pos = 0;
  const std::string_view date = next_token(value, pos);
  const std::string_view time = next_token(value, pos);
  // A third word after the date and the time is refused.
  if (!next_token(value, pos).empty()) return bad();

  std::int32_t part[3] = {};
  std::size_t from = 0;
  // For "2020/01/03" the separators are found at 4 and 7, so the parts are "2020", "01" and "03";
  // the last one runs to the end of the word. A missing separator gives `npos` and the date is
  // refused.
  for (int k = 0; k < 3; ++k) {
    // The year's own sign is not a separator.
    const std::size_t to = k < 2 ? date.find_first_of("/-", from + (k == 0 ? 1 : 0)) : date.size();
    if (to == std::string_view::npos || !ff::to_int(date.substr(from, to - from), part[k])) {
      return bad();
    }
    from = to + 1;
  }
  std::int32_t hour = 0;
  if (!time.empty()) {
    const std::size_t colon = time.find(':');
    // Without a colon `substr` takes the whole word, so a bare "6" is read as hour 6. What follows
    // the first colon is not looked at.
    if (!ff::to_int(time.substr(0, colon), hour)) return bad();
  }
  if (part[1] < 1 || part[1] > 12 || part[2] < 1 || part[2] > 31 || hour < 0 || hour > 24) {
    return bad();
  }
  out_.start_date = Tb0StartDate{part[0], part[1], part[2], hour};
  return true;
}

// Fields of `width` characters from `start`, as the writer places them; false
// when the line does not have that shape.
bool fixed_fields(const ListLine& list, std::size_t start, std::size_t width, std::size_t gap,
                  std::vector<std::string_view>& fields) {
  fields.clear();
  const std::string_view line = list.line;
  // The keyword may end exactly where the first field starts, as "   :ColumnLocationX1" does with
  // its 20 characters, but may not run into it.
  if (list.key_end > start || line.size() <= start) return false;
  for (std::size_t at = start; at < line.size(); at += width + gap) {
    // The last field may be shorter than `width`, as when trailing blanks were stripped from the
    // line.
    const std::size_t end = std::min(at + width, line.size());
    for (std::size_t g = end; g < std::min(end + gap, line.size()); ++g) {
      // Text in a gap shows that the line was not laid out in these fields. `fields` may then be
      // partly filled and must not be used.
      if (!is_blank(line[g])) return false;
    }
    fields.push_back(trim(line.substr(at, end - at)));
  }
  return true;
}

// Reads the entries split at blanks, which also serves files with other spacing. Only when a token
// is not a number does it try the writer's fixed fields.
bool Reader::numbers(const ListLine& list, std::vector<float>& target) {
  const auto bad = [&](std::size_t entry, std::string_view field) {
    return fail(list.line_no, "entry " + std::to_string(entry) + " of " + list.key + " holds " +
                                  not_a_number(field));
  };
  target.clear();
  std::size_t pos = 0;
  // Stays empty while every token is a number; tokens are never empty, so emptiness serves as the
  // success flag.
  std::string_view wrong;
  for (std::string_view tok = next_token(list.content, pos); !tok.empty();
       tok = next_token(list.content, pos)) {
    float v = 0;
    if (!ff::to_real(tok, v)) {
      wrong = tok;
      break;
    }
    target.push_back(v);
  }
  if (wrong.empty()) return true;
  // Saved now because the attempts below clear `target`.
  const std::size_t wrong_entry = target.size() + 1;
  // Values that fill their whole field touch the one before: read by the
  // writer's field widths (12, or 10 for whole-number locations).
  std::vector<std::string_view> fields;
  // Take two values "-123456.7890" written side by side: they form one token of 24 characters, but
  // the line is 44 long, and 44 - 20 divides by 12 into two fields. With two fields of 10 the
  // remainder is 20, which 12 does not divide, so the second width is used.
  for (std::size_t width : {std::size_t{12}, std::size_t{10}}) {
    if (list.line.size() <= kNumberListStart ||
        (list.line.size() - kNumberListStart) % width != 0 ||
        !fixed_fields(list, kNumberListStart, width, 0, fields)) {
      continue;
    }
    target.clear();
    for (std::string_view f : fields) {
      float v = 0;
      // Here the entry is counted by fields, which gives the right column even when several values
      // or runs of asterisks touch.
      if (!ff::to_real(f, v)) return bad(target.size() + 1, f);
      target.push_back(v);
    }
    return true;
  }
  // The line fits neither width, so the token that first failed is reported.
  return bad(wrong_entry, wrong);
}

// Does not fail itself: a wrong number of entries is left for `columns` to report.
bool Reader::texts(const ListLine& list, std::vector<std::string>& target) {
  target.clear();
  std::size_t pos = 0;
  for (std::string_view tok = next_token(list.content, pos); !tok.empty();
       tok = next_token(list.content, pos)) {
    target.emplace_back(tok);
  }
  // With no count known yet there is nothing to tell a blank inside a name from one between names,
  // so the tokens stand.
  if (!columns_known_ || target.size() == out_.num_columns) return true;
  // A name that holds a blank: take the writer's fields of 9 characters.
  std::vector<std::string_view> fields;
  // With one column, "Red River" gives two tokens, but offsets 23 to 31 hold it as one field, so
  // the name is restored whole. If the fields do not give the expected count either, the tokens
  // are kept.
  if (fixed_fields(list, kTextListStart, kTextField, kTextSeparator, fields) &&
      fields.size() == out_.num_columns) {
    target.assign(fields.begin(), fields.end());
  }
  return true;
}

bool Reader::columns() {
  const ListLine* first = nullptr;
  // The first list checked sets the column count and each later one must match it. `first` points
  // into the stored lists, which do not change while this runs.
  const auto check = [&](const ListLine& list, std::size_t n) {
    if (first == nullptr) {
      first = &list;
      out_.num_columns = n;
      columns_known_ = true;
      return true;
    }
    if (n == out_.num_columns) return true;
    return fail(list.line_no, "expected " + std::to_string(out_.num_columns) + " entries in " +
                                  list.key + ", as in " + first->key + " on line " +
                                  std::to_string(first->line_no) + ", found " + std::to_string(n));
  };
  // Number lists go first, wherever they stand in the file, because blanks cannot occur inside
  // their entries. Their count is what lets `texts` recognise a name that holds a blank.
  for (auto& [list, target] : number_lists_) {
    if (!numbers(list, *target) || !check(list, target->size())) return false;
  }
  for (auto& [list, target] : text_lists_) {
    if (!texts(list, *target) || !check(list, target->size())) return false;
  }
  return true;
}

// A data line without the CR of a CRLF line end.
std::string_view data_line(const ff::Lines& lines, std::size_t i) noexcept {
  std::string_view line = lines.lines[i];
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Where the data rows end: trailing blank lines are not rows when there are
// columns.
std::size_t end_of_rows(const ff::Lines& lines, std::size_t first) noexcept {
  // Only blank lines at the very end are dropped. One between rows is still passed to `row_line`,
  // which reports it as holding 0 values.
  std::size_t last = lines.lines.size();
  while (last > first && trim(data_line(lines, last - 1)).empty()) --last;
  return last;
}

// Why a data line's count of values is wrong, for messages.
std::string count_mismatch(std::size_t want, std::size_t found, std::size_t in_row,
                           std::size_t columns) {
  std::string what = "expected " + std::to_string(want) + (want == 1 ? " value" : " values");
  what += in_row == 0 ? " in the data row" : " on the row's continuation line";
  // True only when the line limit cut the row. With 12000 columns the first line wants 9999 and
  // gets the note; the continuation wants the remaining 2001 and does not.
  if (columns - in_row > want) what += " (" + std::to_string(kValuesPerLine) + " per line)";
  return what + ", found " + std::to_string(found);
}

// No column lists: the first row tells the count.
void Reader::count_first_row(const ff::Lines& lines, std::size_t first) {
  for (std::size_t i = first; i < lines.lines.size(); ++i) {
    const std::string_view t = trim(data_line(lines, i));
    // Skips blank and comment lines as possible first rows. If no other line follows, the column
    // count stays 0.
    if (!t.empty() && t.front() != '#') {
      out_.num_columns = count_tokens(t);
      return;
    }
  }
}

// One line of a data row, trimmed: as many values as the row still needs, up
// to a line's worth, appended to the table. `in_row` counts the values of the
// row read so far; a row read whole is counted.
bool Reader::row_line(std::string_view t, std::size_t line_no, std::size_t& in_row) {
  const std::size_t n = out_.num_columns;
  // The limit must equal the writer's `kValuesPerLine`, or wide rows would be expected to break at
  // another place.
  const std::size_t want = std::min(n - in_row, kValuesPerLine);
  const std::size_t found = count_tokens(t);
  // Checked before any value is stored, so a line of the wrong length adds nothing to the table.
  if (found != want) return fail(line_no, count_mismatch(want, found, in_row, n));
  std::size_t pos = 0;
  for (std::size_t k = 0; k < found; ++k) {
    const std::string_view tok = next_token(t, pos);
    float v = 0;
    if (!ff::to_real(tok, v)) {
      return fail(line_no,
                  "column " + std::to_string(in_row + k + 1) + " holds " + not_a_number(tok));
    }
    out_.values.push_back(v);
  }
  in_row += found;
  // Rows are counted only when complete, so after a successful read `values` holds `num_rows`
  // times `num_columns` entries, row after row.
  if (in_row == n) {
    in_row = 0;
    ++out_.num_rows;
  }
  return true;
}

bool Reader::data_rows(const ff::Lines& lines, std::size_t first) {
  if (!columns_known_) count_first_row(lines, first);
  const std::size_t n = out_.num_columns;
  // Without columns an empty line is itself a row, as the writer produces it, so trailing blank
  // lines must be kept.
  const std::size_t last = n > 0 ? end_of_rows(lines, first) : lines.lines.size();
  std::size_t in_row = 0;  // values of the current row read so far
  for (std::size_t i = first; i < last; ++i) {
    const std::string_view t = trim(data_line(lines, i));
    const std::size_t line_no = i + 1;
    // A "#" line is a comment only between rows. Inside a row a continuation line is due, and it
    // is checked as one.
    if (!t.empty() && t.front() == '#' && in_row == 0) continue;
    if (n == 0) {
      if (!t.empty()) {
        return fail(line_no,
                    "expected an empty data line (the file has no columns), found " + shown(t));
      }
      ++out_.num_rows;
      continue;
    }
    if (!row_line(t, line_no, in_row)) return false;
  }
  // `row_line` resets the count at the end of each row, so anything else means that the last row
  // lacks values.
  if (in_row != 0) {
    return fail(std::max<std::size_t>(last, 1),
                "the file ends inside a data row: expected a continuation line with " +
                    std::to_string(std::min(n - in_row, kValuesPerLine)) + " more values");
  }
  return true;
}

}  // namespace

bool read_tb0(std::string_view bytes, Tb0Table& out, std::string& error,
              std::string_view source_name) {
  // Leaves `error` empty on success, whatever the caller passed in.
  error.clear();
  try {
    Reader reader(source_name, out, error);
    return reader.run(bytes);
  } catch (const std::bad_alloc&) {
    error = std::string(source_name) + ": out of memory";
    return false;
  }
}

bool read_tb0_file(const std::string& path, Tb0Table& out, std::string& error) {
  // Binary mode leaves line ends as they are in the file; the parser removes the CR itself.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string bytes;
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  // `errno` is saved before `fclose`, which may change it.
  const int failed = std::ferror(f) != 0 ? errno : 0;
  std::fclose(f);
  if (failed != 0) {
    error = path + ": " + std::strerror(failed);
    return false;
  }
  // The path serves as the source name, so parse errors read "path:line: reason". `bytes` lives
  // until the call returns, which covers all the views taken into it.
  return read_tb0(bytes, out, error, path);
}

}  // namespace quellix
