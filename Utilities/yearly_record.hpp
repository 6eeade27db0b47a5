// The optional yearly record: a whole year of hourly values for some stations.
#pragma once

#include <string_view>

namespace quellix {

// Reads a real from a fixed-column field as formatted input does: blanks are
// ignored, an all-blank field is 0, and without a decimal point the last
// `decimals` digits are the fraction (12345 reads as 12.345 with 3).
// Returns false when the field is not a number.
bool read_fixed_real(std::string_view field, int decimals, float& value) noexcept;

}  // namespace quellix
