// Text helpers for the toolset's fixed-width names and fields. Pure; they never
// allocate except to return a new string.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quellix {

// `text` without its trailing blanks (tabs and other characters are kept).
std::string_view trim_right(std::string_view text) noexcept;

// `text` cut or blank-padded to exactly `width` characters.
std::string fixed_text(std::string_view text, std::size_t width);

// `value` in at least two digits ("07", "12"), as dates and times are shown.
std::string two_digits(int value);

// What `from_utf16` found in a text file's bytes.
enum class Utf16 {
  none,           // no UTF-16 byte-order mark: the bytes are left as they are
  converted,      // UTF-16 whose every character fits one byte: now one byte each
  unconvertible,  // UTF-16 with characters beyond one byte: left as they are
};

// A file saved as "Unicode" (UTF-16 with its byte-order mark, as Notepad
// saves it) read as the programs' one-byte text: each character becomes the
// byte of the same value (Latin-1, which is the ANSI code page for the
// letters of French and English). Line ends and every other character keep
// their order.
Utf16 from_utf16(std::string& bytes);

}  // namespace quellix
