// quellix: hourly water-level tables from the provider's real-time CSV files.
#include <iostream>
#include <string>
#include <vector>

#include "Utilities/program.hpp"
#include "common/interrupt.hpp"
#include "common/platform.hpp"

int main(int argc, char** argv) {
  // An interrupt removes the run's temporary products before it ends the run.
  quellix::interrupt::install();
  return quellix::run_main(quellix::platform::arguments(argc, argv), std::cout);
}
