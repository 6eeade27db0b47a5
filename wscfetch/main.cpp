// wscfetch: today's provider files of a watershed, the step before its level run.
#include <cstdio>
#include <iostream>

#include "common/platform.hpp"
#include "wscfetch/wscfetch.hpp"

#ifdef _WIN32
#include <io.h>
#define QUELLIX_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define QUELLIX_ISATTY(fd) isatty(fd)
#endif

int main(int argc, char** argv) {
  quellix::wscfetch::Environment env;
  env.terminal = QUELLIX_ISATTY(fileno(stderr)) != 0;
  return quellix::wscfetch::run_wscfetch(quellix::platform::arguments(argc, argv), std::cout,
                                         std::cerr, env);
}
