// Any bytes as a configuration. Read as the run reads it (UTF-16 with its
// byte-order mark as one-byte text, a UTF-8 byte-order mark dropped), the
// text with_entry_added writes holds the entries before and today's entry
// after them, in the configuration's own encoding. On the text, every byte of
// the configuration is kept, in order, and exactly one line is added: today's
// entry (as it stands or in quotes), ended as the file's first line is (CRLF
// or LF); a last line without its line end gets that end first. A
// configuration is left alone only when it cannot be kept so: UTF-16 with an
// odd number of bytes or beyond one-byte text, or a text holding a quote.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Utilities/run_config.hpp"
#include "common/text.hpp"
#include "fuzz/fuzz_support.hpp"
#include "wscfetch/today_entry.hpp"

using namespace quellix;
using namespace std::string_view_literals;

namespace {

constexpr std::string_view kEntry = "..\\..\\wsc\\20261213\\ON_";

std::size_t lines_equal_to(std::string_view text, std::string_view line) {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t end = text.find('\n', pos);
    std::string_view l =
        text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (l.ends_with('\r')) l.remove_suffix(1);
    if (l == line) ++n;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return n;
}

// The byte layout on the one-byte text: out = config[0, k) + [eol when
// config[0, k) does not end a line] + written + eol + config[k, ...), with
// `written` today's entry as it stands or in quotes. Returns `written` ("" when
// out has no such layout).
std::string added_line(std::string_view config, std::string_view out) {
  const std::size_t first_lf = config.find('\n');
  const std::string eol =
      first_lf != std::string_view::npos && first_lf > 0 && config[first_lf - 1] == '\r' ? "\r\n"
                                                                                         : "\n";
  const std::string entry(kEntry);
  for (const std::string& written : {entry, "'" + entry + "'", "\"" + entry + "\""}) {
    const std::string added = written + eol;
    for (std::size_t at = out.find(added); at != std::string_view::npos;
         at = out.find(added, at + 1)) {
      const std::string_view before = out.substr(0, at);
      const std::string_view after = out.substr(at + added.size());
      // What was put before the new line: nothing after a line end; else the
      // line end of a last line that had none (only the LF after a lone CR in
      // a CRLF file).
      for (const std::string_view put : {std::string_view{}, std::string_view(eol), "\n"sv}) {
        if (!before.ends_with(put)) continue;
        const std::string_view kept = before.substr(0, before.size() - put.size());
        if (kept.size() + after.size() != config.size() || !config.starts_with(kept) ||
            !config.ends_with(after)) {
          continue;
        }
        const bool line_ended = kept.empty() || kept.back() == '\n';
        bool found = false;
        if (put.empty()) {
          found = line_ended;
        } else if (!line_ended) {
          found = put == eol ? !(eol == "\r\n" && kept.back() == '\r')
                             : eol == "\r\n" && kept.back() == '\r';
        }
        if (found) return written;
      }
    }
  }
  return {};
}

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
  const std::string written = added_line(text, out);
  FUZZ_CHECK(!written.empty());
  FUZZ_CHECK(lines_equal_to(out, written) == lines_equal_to(text, written) + 1);
  std::vector<std::string> expected = download_entries(text);
  expected.emplace_back(kEntry);
  FUZZ_CHECK(download_entries(out) == expected);
  return 0;
}
