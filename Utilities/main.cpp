// quellix: hourly water-level tables from the provider's real-time CSV files.
#include <iostream>
#include <string>
#include <vector>

#include "Utilities/program.hpp"
#include "common/console.hpp"
#include "common/interrupt.hpp"
#include "common/platform.hpp"

int main(int argc, char** argv) {
  // An interrupt removes the run's temporary products before it ends the run.
  quellix::interrupt::install();
  const int status = quellix::run_main(quellix::platform::arguments(argc, argv), std::cout);
  // A window opened for this run alone would close with its summary.
  quellix::hold_own_window();
  return status;
}
