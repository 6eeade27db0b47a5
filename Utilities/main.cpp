// quellix: hourly water-level tables from the provider's real-time CSV files.
#include <iostream>
#include <string>
#include <vector>

#include "Utilities/write_level_tb0.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  return quellix::run_main(args, std::cout);
}
