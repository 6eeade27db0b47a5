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

#include <csignal>
#define QUELLIX_ISATTY(fd) isatty(fd)
#endif

int main(int argc, char** argv) {
#ifndef _WIN32
  // A server that closes a connection while a request is written must end that
  // transfer with an error, not the program.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  quellix::wscfetch::Environment env;
  env.terminal = QUELLIX_ISATTY(fileno(stderr)) != 0;
  return quellix::wscfetch::run_wscfetch(quellix::platform::arguments(argc, argv), std::cout,
                                         std::cerr, env);
}
