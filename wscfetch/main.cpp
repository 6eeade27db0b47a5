// wscfetch: today's provider files of a watershed, the step before its level run.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/download_lock.hpp"
#include "common/interrupt.hpp"
#include "common/platform.hpp"
#include "wscfetch/wscfetch.hpp"

int main(int argc, char** argv) {
  // An interrupt removes the run's temporary files before it ends the run.
  quellix::interrupt::install();
  // A server that closes a connection while a request is written must end that
  // transfer with an error, not the program.
  quellix::platform::ignore_broken_pipe();
  // Started with standard output or error closed, no station file may take
  // their descriptors and receive the summary.
  quellix::platform::guard_standard_streams();
  quellix::wscfetch::Environment env;
  env.terminal = quellix::platform::stderr_is_terminal();
  env.lock_wait_ms = quellix::download_lock_wait_ms();
  if (const char* base = std::getenv("WSCFETCH_BASE_URL")) env.base_url = std::string(base);
  const std::vector<std::string> args = quellix::platform::arguments(argc, argv);
  const int status = quellix::wscfetch::run_wscfetch(args, std::cout, std::cerr, env);
  // A window opened for this download alone would close with its messages; a
  // quiet run is a scheduled one, which nobody would be there to end.
  quellix::wscfetch::Options options;
  std::string usage_error;
  quellix::wscfetch::parse_options(args, options, usage_error);
  if (!options.quiet) quellix::hold_own_window();
  return status;
}
