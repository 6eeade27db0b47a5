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

}  // namespace quellix
