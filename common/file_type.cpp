#include "common/file_type.hpp"

namespace quellix {

std::string file_type(std::string_view name) {
  // Names are held blank-padded to 256 characters; past the end of a shorter
  // name every character is a blank.
  const auto at = [&](std::size_t k) { return k < name.size() ? name[k] : ' '; };
  std::size_t i = 0;
  char current = ' ';
  while (current != '.' && i < 225) {
    ++i;
    current = at(i - 1);
  }
  return {at(i), at(i + 1), at(i + 2)};
}

}  // namespace quellix
