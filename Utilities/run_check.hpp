// quellix --check: a dry run that tells, before the real run, whether it
// would find its inputs and could write its products.
#pragma once

#include <ostream>
#include <string>

#include "common/calendar.hpp"

namespace quellix {

// Reads the configuration named by `argument` (with the date rule of today,
// from `clock`), the station list and the yearly record list; prints to `out`
// each download folder with the station files found and missing, whether the
// products' folders exist and can be written and whether debug\ exists.
// Reads no CSV file and writes nothing at all. Returns 0 when a run would find
// at least one station file and could write its products, 1 otherwise (the
// reasons are printed).
int run_check(const std::string& argument, std::ostream& out, std::ostream& err,
              const Clock& clock);

}  // namespace quellix
