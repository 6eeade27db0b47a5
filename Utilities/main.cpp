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
  const std::vector<std::string> args = quellix::platform::arguments(argc, argv);
  const int status = quellix::run_main(args, std::cout);
  // A window opened for this run alone would close with its summary; a quiet
  // run is a scheduled one, which nobody would be there to end.
  if (!quellix::quiet_requested(args)) quellix::hold_own_window();
  return status;
}
