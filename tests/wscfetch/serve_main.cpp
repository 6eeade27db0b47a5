// wscfetch_test_server ROOT: serves the files under ROOT on 127.0.0.1 (a free
// port) until it is ended, printing its address first. For trying wscfetch
// and a forecaster's script by hand: wscfetch --base-url ADDRESS CONFIG.
// finish alone turns how it ends into the exit status: 0 after --help or
// --version, 1 when it cannot serve, 2 for a usage error; serving never ends
// by itself.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "common/version.hpp"
#include "tests/wscfetch/test_server.hpp"

namespace {

constexpr const char* kUsage =
    "usage: wscfetch_test_server ROOT\n"
    "  Serves the files under ROOT (laid out as the provider's: ON/daily/...) on\n"
    "  127.0.0.1 until it is ended, and prints its address first, for\n"
    "  wscfetch --base-url ADDRESS CONFIG.\n"
    "  wscfetch_test_server --help | -h     this text\n"
    "  wscfetch_test_server --version       the version\n";

// How it ends (serving never ends by itself) and its last words.
enum class Outcome { answered, not_served, usage };
struct Ending {
  Outcome outcome;
  std::string last_words;
};

// The exit map: the last words (may be empty) on standard error, the usage
// text after a usage error, and the exit status.
int finish(const Ending& ending) {
  if (!ending.last_words.empty())
    std::cerr << "wscfetch_test_server: " << ending.last_words << '\n';
  if (ending.outcome == Outcome::usage) std::cerr << kUsage;
  switch (ending.outcome) {
    case Outcome::answered:
      return 0;
    case Outcome::not_served:
      return 1;
    case Outcome::usage:
      break;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    std::cout << "wscfetch_test_server " << quellix::kVersion
              << ": a folder served like the provider's on 127.0.0.1, for trying wscfetch\n"
              << kUsage;
    return finish({Outcome::answered, {}});
  }
  if (first == "--version") {
    std::cout << "wscfetch_test_server " << quellix::kVersion << '\n';
    return finish({Outcome::answered, {}});
  }
  if (first.size() > 1 && first[0] == '-') {
    return finish({Outcome::usage, "unknown option " + std::string(first)});
  }
  if (argc != 2) return finish({Outcome::usage, {}});
  quellix::testing::TestServer server{std::filesystem::path(argv[1])};
  std::string error;
  if (!server.start(error)) return finish({Outcome::not_served, error});
  std::cout << server.base_url() << std::endl;
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
}
