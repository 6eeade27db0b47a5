// Any bytes as a configuration. Read as the run reads it (UTF-16 with its
// byte-order mark as one-byte text, a UTF-8 byte-order mark dropped), the
// text with_entry_added writes holds the entries before and today's entry
// after them, in the configuration's own encoding. The written text is read
// back with the run's own line splitter and set against the configuration's
// lines, each with the bytes that end it: every line is there, in order, byte
// for byte, and one line more: today's entry (as it stands or in quotes),
// after the last line that holds anything, ended as the file's first ended
// line is (LF when none is). A last line without its line end gets one; a
// lone CR that ended it becomes the CR of a CRLF. A configuration is left
// alone only when it cannot be kept so: UTF-16 with an odd number of bytes
// or beyond one-byte text, or a text holding a quote.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Utilities/run_config.hpp"
#include "common/free_format.hpp"
#include "common/text.hpp"
#include "fuzz/fuzz_support.hpp"
#include "wscfetch/today_entry.hpp"

using namespace quellix;

namespace {

constexpr std::string_view kEntry = "..\\..\\wsc\\20261213\\ON_";

// A line as the run's splitter gives it, and the bytes that ended it in the
// text ("\n", "\r\n", or none for a last line without its end).
struct Line {
  std::string_view text, end;
  bool holds_anything() const { return text.find_first_not_of(" \t\r") != std::string_view::npos; }
};

std::vector<Line> read_lines(std::string_view bytes) {
  const ff::Lines split = ff::split_lines(bytes);
  std::vector<Line> out;
  for (std::size_t k = 0; k < split.lines.size(); ++k) {
    const std::string_view line = split.lines[k];
    const char* const end = line.data() + line.size();
    const char* const next =
        k + 1 < split.lines.size() ? split.lines[k + 1].data() : bytes.data() + bytes.size();
    out.push_back({line, std::string_view(end, static_cast<std::size_t>(next - end))});
  }
  return out;
}

bool same(const Line& a, const Line& b) { return a.text == b.text && a.end == b.end; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view config = fuzz::as_text(data, size);
  const wscfetch::EntryAdded result = wscfetch::with_entry_added(config, kEntry);

  // The text as the run reads it, and the rewritten file the same way.
  const bool utf16 = config.starts_with("\xFF\xFE") || config.starts_with("\xFE\xFF");
  std::string text(config);
  std::string out = result.bytes;
  if (utf16) {
    const bool readable = size % 2 == 0 && from_utf16(text) == Utf16::converted;
    if (!readable) {
      FUZZ_CHECK(!result.added);
      return 0;
    }
    if (result.added) {
      FUZZ_CHECK(out.size() % 2 == 0 && out.substr(0, 2) == config.substr(0, 2));
      FUZZ_CHECK(from_utf16(out) == Utf16::converted);
    }
  } else if (config.starts_with("\xEF\xBB\xBF")) {
    text.erase(0, 3);
    FUZZ_CHECK(!result.added || out.starts_with("\xEF\xBB\xBF"));
    if (result.added) out.erase(0, 3);
  }
  if (!result.added) {
    // Only a quote can carry a line into the next one.
    FUZZ_CHECK(text.find_first_of("'\"") != std::string::npos);
    FUZZ_CHECK(result.bytes.empty() && !result.why.empty());
    return 0;
  }
  // The lines as the run reads them: UTF-16 converted, and the splitter
  // passing over a UTF-8 byte-order mark (the one-byte files as they are).
  const std::string_view seen_before = utf16 ? std::string_view(text) : config;
  const std::string_view seen_after = utf16 ? std::string_view(out) : result.bytes;
  const std::vector<Line> before = read_lines(seen_before);
  const std::vector<Line> after = read_lines(seen_after);
  FUZZ_CHECK(after.size() == before.size() + 1);
  // What the splitter passes over before the first line is kept too.
  const auto lead = static_cast<std::size_t>(
      before.empty() ? seen_before.size() : before[0].text.data() - seen_before.data());
  FUZZ_CHECK(seen_after.substr(0, lead) == seen_before.substr(0, lead));
  // Today's line comes after the last line that holds anything.
  std::size_t k = before.size();
  while (k > 0 && !before[k - 1].holds_anything()) --k;
  const Line& added = after[k];
  const std::string entry(kEntry);
  FUZZ_CHECK(added.text == entry || added.text == "'" + entry + "'" ||
             added.text == "\"" + entry + "\"");
  // Quoted as the configuration's last entry line is (a line whose first
  // item begins with ..\..\), read back as the run reads items; today's
  // entry holds no blank, so it needs no quotes of its own.
  const std::vector<std::string> entries = download_entries(text);
  char quote = '\0';
  for (std::size_t j = k; j-- > 0;) {
    std::size_t pos = 0;
    const ff::Item item = ff::next_item(before[j].text, pos);
    if (item.kind == ff::Kind::value && item.text.starts_with("..\\..\\")) {
      quote = item.quoted ? item.quote : '\0';
      break;
    }
  }
  FUZZ_CHECK(added.text == (quote == '\0' ? entry : quote + entry + quote));
  // Ended as the configuration's first ended line, else with LF.
  std::string_view eol = "\n";
  for (const Line& l : before) {
    if (!l.end.empty()) {
      eol = l.end;
      break;
    }
  }
  FUZZ_CHECK(added.end == eol);
  // Every other line as it was; the one before today's gets its end if it had none.
  for (std::size_t i = 0; i < before.size(); ++i) {
    const Line& now = after[i < k ? i : i + 1];
    if (i + 1 == k && before[i].end.empty()) {
      if (before[i].text.ends_with('\r')) {
        FUZZ_CHECK(now.end == "\r\n" &&
                   now.text == before[i].text.substr(0, before[i].text.size() - 1));
      } else {
        FUZZ_CHECK(now.end == eol && now.text == before[i].text);
      }
    } else {
      FUZZ_CHECK(same(now, before[i]));
    }
  }
  std::vector<std::string> expected = entries;
  expected.emplace_back(kEntry);
  FUZZ_CHECK(download_entries(out) == expected);
  return 0;
}
