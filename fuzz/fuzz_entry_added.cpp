// Any bytes as a configuration: with_entry_added keeps every byte of it, in
// order, and adds exactly one line, today's entry, ended as the file's first
// line is (CRLF or LF); a last line without its line end gets that end first.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.hpp"
#include "wscfetch/today_entry.hpp"

using namespace quellix;
using namespace std::string_view_literals;

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kEntry = "..\\..\\wsc\\20261213\\ON_";
  const std::string_view config = fuzz::as_text(data, size);
  const std::string out = wscfetch::with_entry_added(config, kEntry);

  const std::size_t first_lf = config.find('\n');
  const std::string eol =
      first_lf != std::string_view::npos && first_lf > 0 && config[first_lf - 1] == '\r' ? "\r\n"
                                                                                         : "\n";
  // out = config[0, k) + [eol when config[0, k) does not end a line] + entry + eol + config[k, ...)
  const std::string added = std::string(kEntry) + eol;
  bool found = false;
  for (std::size_t at = out.find(added); at != std::string::npos && !found;
       at = out.find(added, at + 1)) {
    const std::string_view before(out.data(), at);
    const std::string_view after(out.data() + at + added.size(), out.size() - at - added.size());
    // What was put before the new line: nothing after a line end; else the
    // line end of a last line that had none (only the LF after a lone CR in a
    // CRLF file).
    for (const std::string_view put : {std::string_view{}, std::string_view(eol), "\n"sv}) {
      if (!before.ends_with(put)) continue;
      const std::string_view kept = before.substr(0, before.size() - put.size());
      if (kept.size() + after.size() != config.size() || !config.starts_with(kept) ||
          !config.ends_with(after)) {
        continue;
      }
      const bool line_ended = kept.empty() || kept.back() == '\n';
      if (put.empty()) {
        found = line_ended;
      } else if (!line_ended) {
        found = put == eol ? !(eol == "\r\n" && kept.back() == '\r')
                           : eol == "\r\n" && kept.back() == '\r';
      }
      if (found) break;
    }
  }
  FUZZ_CHECK(found);
  FUZZ_CHECK(lines_equal_to(out, kEntry) == lines_equal_to(config, kEntry) + 1);
  return 0;
}
