// Sets the number of threads the program's shared work uses (the
// QUELLIX_THREADS environment variable) for the life of the object.
#pragma once

#include <string>

#include "tests/common/scoped_variable.hpp"

namespace quellix::testing {

class ForcedThreads {
 public:
  explicit ForcedThreads(int threads) : variable_("QUELLIX_THREADS", std::to_string(threads)) {}

 private:
  ScopedVariable variable_;
};

}  // namespace quellix::testing
