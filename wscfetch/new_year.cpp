#include "wscfetch/new_year.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "Utilities/run_config.hpp"
#include "common/free_format.hpp"
#include "common/text.hpp"
#include "wscfetch/today_entry.hpp"

namespace quellix::wscfetch {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Where line `number` (1-based) of `text` begins, and where its text ends: at
// its LF, or at the CR before it, as the run's reading drops that CR. False
// when the text has fewer lines.
bool find_line(std::string_view text, int number, std::size_t& begin, std::size_t& end) {
  begin = 0;
  for (int k = 1; k < number; ++k) {
    const std::size_t lf = text.find('\n', begin);
    if (lf == std::string_view::npos) return false;
    begin = lf + 1;
  }
  if (number < 1 || begin >= text.size()) return false;
  end = text.find('\n', begin);
  if (end == std::string_view::npos) {
    end = text.size();
  } else if (end > begin && text[end - 1] == '\r') {
    --end;
  }
  return true;
}

// The dated product's name as the run reads it from the :outputFile line of
// `text`, line `number`: its second item, trailing blanks aside.
std::string product_read(std::string_view text, int number) {
  ff::Lines lines = ff::split_lines(text);
  if (number < 1 || static_cast<std::size_t>(number) > lines.lines.size()) return {};
  lines.next = static_cast<std::size_t>(number - 1);
  ff::ListRead read(lines);
  std::string label(20, ' '), name;
  if (ff::failed(read.take_text(label, 20)) ||
      ff::failed(read.take_text(name, std::string::npos)) || !label.starts_with(":outputFile")) {
    return {};
  }
  return std::string(trim_right(name));
}

// The product's name on the :outputFile line `line`, the item after its
// label, and where it is written there, its quotes included. False when the
// line holds no name after its label.
bool product_item(std::string_view line, ff::Item& name, std::size_t& from, std::size_t& to) {
  std::size_t pos = 0;
  ff::next_item(line, pos);  // the label
  name = ff::next_item(line, pos);
  if (name.kind != ff::Kind::value || !name.closed || name.malformed) return false;
  from = static_cast<std::size_t>(name.text.data() - line.data());
  to = from + name.text.size();
  if (name.quoted) --from, ++to;
  return true;
}

// The next year's product: `product` when given, else `old_name` renamed;
// empty when `old_name` is not of the form that is renamed.
std::string next_product(std::string old_name, int year, std::string_view product) {
  if (!product.empty()) return std::string(product);
  // Only the toolset's usual form is renamed: <year>0101 at the start of the
  // file's name, which then says the next year's first day.
  const std::string first_day = std::to_string(year) + "0101";
  const std::size_t file = old_name.rfind('\\') + 1;  // npos + 1 is 0
  if (old_name.compare(file, first_day.size(), first_day) != 0) return {};
  return old_name.replace(file, 4, std::to_string(year + 1));
}

// Why the run would not read the next year's configuration `next` as meant,
// the product `wanted` and today's entry as its only entry; empty when it
// would.
std::string read_back_problem(std::string_view next, int output_line, const std::string& wanted,
                              std::string_view entry) {
  if (product_read(next, output_line) != trim_right(wanted)) {
    return "the product's name " + wanted + " would not read back as written (a slash ends it)";
  }
  const std::vector<std::string> entries = download_entries(next);
  if (entries.size() != 1 || trim_right(entries.front()) != entry) {
    return "today's entry " + std::string(entry) + " would not read back as its only entry";
  }
  return {};
}

}  // namespace

std::string next_year_name(std::string_view name, int year) {
  const std::string digits = std::to_string(year);
  const std::string next = std::to_string(year + 1);
  if (digits.size() != 4 || next.size() != 4 || !name.starts_with(digits)) return {};
  return next + std::string(name.substr(4));
}

NextYearConfig next_year_config(std::string_view config, int year, int output_line,
                                std::string_view entry, std::string_view product) {
  NextYearConfig out;
  std::string text;
  Encoding encoding = Encoding::one_byte;
  if (!decode_config(config, encoding, text, out.why)) return out;
  std::size_t begin = 0, end = 0;
  if (!find_line(text, output_line, begin, end)) {
    out.why = "it has no line " + std::to_string(output_line) + " (its :outputFile line)";
    return out;
  }
  const std::string_view line = std::string_view(text).substr(begin, end - begin);
  ff::Item name;
  std::size_t from = 0, to = 0;
  if (!product_item(line, name, from, to)) {
    out.why = "its :outputFile line, line " + std::to_string(output_line) +
              ", does not hold the product's name after its label";
    return out;
  }
  std::string old_name;
  ff::to_text(name, old_name, std::string::npos);
  const std::string wanted = next_product(old_name, year, product);
  if (wanted.empty()) {
    out.result = NextYearConfig::Result::product_unnamed;
    out.product = std::string(trim_right(old_name));
    return out;
  }
  const std::string_view line_end = added_line_end(text);
  std::string next(std::string_view(text).substr(0, begin));
  next.append(line.substr(0, from));
  next.append(as_item(wanted, name.quoted ? name.quote : '\0'));
  next.append(line.substr(to));
  // The :outputFile line keeps its own line end; a last line without one gets the file's.
  if (const std::size_t lf = text.find('\n', end); lf != std::string::npos) {
    next.append(text, end, lf + 1 - end);
  } else {
    next.append(line_end);
  }
  next.append(entry_as_written(text, entry)).append(line_end);
  // The run must read the next year's product and today's entry as given.
  if (std::string why = read_back_problem(next, output_line, wanted, entry); !why.empty()) {
    out.why = std::move(why);
    return out;
  }
  out.result = NextYearConfig::Result::made;
  out.product = std::string(trim_right(wanted));
  out.bytes = encode_config(encoding, next);
  return out;
}

NextYearList next_year_record_list(std::string_view list, int year) {
  NextYearList out;
  std::string text;
  Encoding encoding = Encoding::one_byte;
  if (!decode_config(list, encoding, text, out.why)) return out;
  // The record's name where the run reads it: line 2, columns 13 to 42.
  std::size_t begin = 0, end = 0;
  const bool has_line = find_line(text, 2, begin, end);
  const std::size_t first = begin + 12;
  const std::size_t last = std::min(end, begin + 42);
  if (!has_line || last <= first || trim_right(text.substr(first, last - first)).empty()) {
    out.why = "its line 2 names no record file (in columns 13 to 42)";
    return out;
  }
  const std::string digits = std::to_string(year);
  const std::string next = std::to_string(year + 1);
  const std::string before = text.substr(first, last - first);
  bool renamed = false;
  for (std::size_t at = first; digits.size() == 4 && next.size() == 4 && at + 4 <= last; ++at) {
    if (text.compare(at, 4, digits) != 0) continue;
    if ((at > first && is_digit(text[at - 1])) || (at + 4 < last && is_digit(text[at + 4]))) {
      continue;
    }
    text.replace(at, 4, next);
    renamed = true;
    at += 3;
  }
  if (!renamed) {
    out.result = NextYearList::Result::no_year;
    out.record = std::string(trim_right(before));
    return out;
  }
  out.result = NextYearList::Result::made;
  out.record = std::string(trim_right(std::string_view(text).substr(first, last - first)));
  out.bytes = encode_config(encoding, text);
  return out;
}

}  // namespace quellix::wscfetch
