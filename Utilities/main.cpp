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
  // A closed standard output (`quellix ... | head -1`) or error must not end
  // the run between its products and its page and record: writing them fails,
  // and the run says so in its record.
  quellix::platform::ignore_broken_pipe();
  quellix::platform::guard_standard_streams();
  const std::vector<std::string> args = quellix::platform::arguments(argc, argv);
  const int status = quellix::run_main(args, std::cout);
  // A window opened for this run alone would close with its summary; a quiet
  // run is a scheduled one, which nobody would be there to end.
  if (!quellix::quiet_requested(args)) quellix::hold_own_window();
  return status;
}
