// The fixed texts of a run: start and closing banners, disclaimer.
#pragma once

#include <ostream>

#include "common/version.hpp"

namespace quellix {

// The start banner (17 lines in a 56-character box), then the working-directory reminder.
void print_start_banner(std::ostream& console);

// The closing banner (26 lines in a 56-character box) and two empty lines.
void print_closing_banner(std::ostream& console);

// The disclaimer, ending with an empty line.
void print_disclaimer(std::ostream& console);

}  // namespace quellix
