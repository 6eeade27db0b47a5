/*
 * Splits raw header text into name and value pairs and finds a field by exact comparison, which
 * relies on the parser having lowered the names.
 */
#include "wscfetch/http_client.hpp"

#include <string_view>

namespace quellix::wscfetch {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Lines are split at LF, so a CRLF ending leaves its CR here.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

const std::string* HttpResponse::header(std::string_view name) const {
  // A `name` with capitals finds nothing in parsed headers; the pointer holds only while `headers`
  // is unchanged.
  for (const auto& [key, value] : headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> parse_header_lines(std::string_view raw) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!raw.empty()) {
    const std::size_t end = raw.find('\n');
    std::string_view line = raw.substr(0, end);
    // Without the npos case, end + 1 would wrap to 0 on an unterminated last line and the loop
    // would never end.
    raw.remove_prefix(end == std::string_view::npos ? raw.size() : end + 1);
    const std::size_t colon = line.find(':');
    // The HTTP/ test also drops a status line whose reason text has a colon.
    if (line.starts_with("HTTP/") || colon == std::string_view::npos || colon == 0) continue;
    std::string name(trim(line.substr(0, colon)));
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Cut at the first colon only, so a date value keeps its 08:49:37.
    out.emplace_back(std::move(name), std::string(trim(line.substr(colon + 1))));
  }
  return out;
}

}  // namespace quellix::wscfetch
