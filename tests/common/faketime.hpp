// A fixed clock for a built program, on POSIX systems: libfaketime preloaded
// (LD_PRELOAD and FAKETIME='@...'), never through the faketime wrapper, whose
// named semaphore can collide with one a killed wrapper left.
#pragma once

#ifndef _WIN32
#include <unistd.h>

namespace quellix::testing {

inline constexpr const char* kFaketimeLibrary =
    "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// The library is there to preload: a test that needs it skips without it.
inline bool faketime_installed() { return ::access(kFaketimeLibrary, R_OK) == 0; }

}  // namespace quellix::testing
#endif
