// The type of a file from its name.
#pragma once

#include <string>
#include <string_view>

namespace quellix {

// The three characters after the first "." among the first 225 characters of
// `name` (blank-padded as the name table holds it); characters 226 to 228 when
// there is no "." there. Case is kept: "TB0" is not "tb0".
std::string file_type(std::string_view name);

}  // namespace quellix
