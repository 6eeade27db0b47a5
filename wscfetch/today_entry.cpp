#include "wscfetch/today_entry.hpp"

#include <algorithm>
#include <vector>

#include "Utilities/date_rule.hpp"
#include "Utilities/run_config.hpp"
#include "common/files.hpp"
#include "common/free_format.hpp"
#include "common/text.hpp"
#include "wscfetch/fetch_rules.hpp"

namespace quellix::wscfetch {
bool today_entry(std::string_view entry, std::string_view today_yyyymmdd, TodayEntry& out,
                 std::string& error) {
  entry = trim_right(entry);
  error = "the last download entry \"" + std::string(entry) +
          "\" does not end with a dated folder and a province's file prefix (for example "
          "..\\..\\wsc\\" +
          std::string(today_yyyymmdd) + "\\ON_)";
  // The date where the run's date rule reads it: a two-letter province's prefix
  // after the dated folder, so that wscfetch fills the folder the run reads.
  const std::string_view date = entry_date(entry);
  if (date.empty() || entry.size() < 13) return false;
  const std::size_t last = entry.size() - 4;
  const std::string_view prefix = entry.substr(last + 1);
  if (!is_separator(entry[last]) || !is_separator(entry[last - 9])) return false;
  if (prefix.back() != '_' || !valid_province(prefix.substr(0, prefix.size() - 1))) return false;
  if (!std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  out.date = std::string(date);
  out.prefix = std::string(prefix);
  out.province = std::string(prefix.substr(0, prefix.size() - 1));
  out.entry = entry_on_day(entry, today_yyyymmdd);
  out.folder = out.entry.substr(0, last + 1);
  error.clear();
  return true;
}

namespace {
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
}  // namespace

bool decode_config(std::string_view config, Encoding& encoding, std::string& text,
                   std::string& why) {
  text.assign(config);
  if (config.starts_with("\xFF\xFE") || config.starts_with("\xFE\xFF")) {
    encoding = config[0] == '\xFF' ? Encoding::utf16_little : Encoding::utf16_big;
    if (config.size() % 2 != 0) {
      why = "it is saved as UTF-16 (\"Unicode\") but holds an odd number of bytes (cut short?)";
      return false;
    }
    if (from_utf16(text) != Utf16::converted) {
      why = "it is saved as UTF-16 (\"Unicode\") with characters beyond one-byte text";
      return false;
    }
    return true;
  }
  encoding = Encoding::one_byte;
  if (config.starts_with(kUtf8Bom)) {
    encoding = Encoding::utf8_bom;
    text.erase(0, kUtf8Bom.size());
  }
  return true;
}

std::string encode_config(Encoding encoding, std::string_view text) {
  switch (encoding) {
    case Encoding::one_byte:
      return std::string(text);
    case Encoding::utf8_bom:
      return std::string(kUtf8Bom).append(text);
    case Encoding::utf16_little:
    case Encoding::utf16_big:
      break;
  }
  const bool little = encoding == Encoding::utf16_little;
  std::string out(little ? "\xFF\xFE" : "\xFE\xFF");
  out.reserve(2 + 2 * text.size());
  for (const char c : text) {
    out.push_back(little ? c : '\0');
    out.push_back(little ? '\0' : c);
  }
  return out;
}

std::string_view added_line_end(std::string_view text) {
  const std::size_t first_lf = text.find('\n');
  return first_lf != std::string_view::npos && first_lf > 0 && text[first_lf - 1] == '\r' ? "\r\n"
                                                                                          : "\n";
}

namespace {

// The quote character of the text's last download entry, '\0' when it is
// written without quotes (or there is none).
char last_entry_quote(std::string_view text) {
  char quote = '\0';
  for (const std::string_view line : ff::split_lines(text).lines) {
    std::size_t pos = 0;
    const ff::Item item = ff::next_item(line, pos);
    if (item.kind == ff::Kind::value && item.text.starts_with("..\\..\\")) {
      quote = item.quoted ? item.quote : '\0';
    }
  }
  return quote;
}

// True when `entry` written as it stands reads back as that one item.
bool reads_unquoted(std::string_view entry) {
  std::size_t pos = 0;
  const ff::Item item = ff::next_item(entry, pos);
  if (item.kind != ff::Kind::value || item.quoted || item.malformed || item.text != entry) {
    return false;
  }
  return ff::next_item(entry, pos).kind == ff::Kind::end;
}

// The one-byte text with `line` added after its last line holding anything,
// ended as the text's first line is.
std::string with_line_added(std::string_view text, std::string_view line) {
  const std::string_view line_end = added_line_end(text);
  // Where the last line holding anything ends (its line end included).
  std::size_t keep = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (text.substr(pos, next - pos).find_first_not_of(" \t\r\n") != std::string_view::npos) {
      keep = next;
    }
    pos = next;
  }
  std::string out(text.substr(0, keep));
  if (!out.empty() && out.back() != '\n') {
    // A last line cut between the CR and the LF of its CRLF gets the LF only.
    out.append(out.back() == '\r' && line_end == "\r\n" ? "\n" : line_end);
  }
  out.append(line).append(line_end);
  out.append(text.substr(keep));
  return out;
}

}  // namespace

std::string as_item(std::string_view value, char quote) {
  if (quote == '\0' && !reads_unquoted(value)) quote = '"';
  if (quote == '\0') return std::string(value);
  std::string out(1, quote);
  for (const char c : value) {
    out.push_back(c);
    if (c == quote) out.push_back(c);
  }
  out.push_back(quote);
  return out;
}

// Like the last entry (in the same quotes), and in double quotes when it
// would not read back unquoted (a blank in a folder's name ends an entry).
std::string entry_as_written(std::string_view text, std::string_view entry) {
  return as_item(entry, last_entry_quote(text));
}

EntryAdded with_entry_added(std::string_view config, std::string_view entry) {
  EntryAdded result;
  Encoding encoding = Encoding::one_byte;
  std::string text;
  if (!decode_config(config, encoding, text, result.why)) return result;
  const std::string added = with_line_added(text, entry_as_written(text, entry));
  // The run must read the rewritten file as before plus today's entry: a
  // quote left open on the line before would swallow today's line.
  std::vector<std::string> expected = download_entries(text);
  expected.emplace_back(entry);
  if (download_entries(added) != expected) {
    result.why =
        "today's line would not read as an entry of its own (a quote left open on the line "
        "before it?)";
    return result;
  }
  result.added = true;
  result.bytes = encode_config(encoding, added);
  return result;
}

bool ends_with_entry(std::string_view config, std::string_view entry) {
  Encoding encoding = Encoding::one_byte;
  std::string text, why;
  if (!decode_config(config, encoding, text, why)) return false;
  const std::vector<std::string> entries = download_entries(text);
  return !entries.empty() && trim_right(entries.back()) == entry;
}

}  // namespace quellix::wscfetch
