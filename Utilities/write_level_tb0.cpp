#include "Utilities/write_level_tb0.hpp"

namespace quellix {

int run_main(const std::vector<std::string>&, std::ostream&, const Clock&) { return 2; }

}  // namespace quellix
