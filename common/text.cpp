/*
 * Trims, pads and formats short texts, and narrows UTF-16 file contents to one byte per character.
 */
#include "common/text.hpp"

#include <cstdio>
#include <utility>

namespace quellix {

std::string_view trim_right(std::string_view text) noexcept {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  // The view points into the caller's characters, so those must outlive it.
  return text.substr(0, n);
}

std::string fixed_text(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  // Only pads, as the text is already cut: "LatLong" at width 10 gains three blanks.
  out.resize(width, ' ');
  return out;
}

std::string two_digits(int value) {
  char buf[8];
  // Two is a minimum width: 7 gives "07", 123 stays "123".
  std::snprintf(buf, sizeof buf, "%02d", value);
  return buf;
}

Utf16 from_utf16(std::string& bytes) {
  if (bytes.size() < 2) return Utf16::none;
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  const auto b1 = static_cast<unsigned char>(bytes[1]);
  const bool little = b0 == 0xFF && b1 == 0xFE;
  const bool big = b0 == 0xFE && b1 == 0xFF;
  if (!little && !big) return Utf16::none;
  std::string out;
  out.reserve(bytes.size() / 2);
  // An odd last byte cannot be a character: it is dropped.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
    // `bytes` is still unchanged here, since the result is built apart; surrogate halves also end
    // here.
    if (hi != 0) return Utf16::unconvertible;
    out.push_back(static_cast<char>(lo));
  }
  bytes = std::move(out);
  return Utf16::converted;
}

}  // namespace quellix
