// wscfetch_test_server ROOT: serves the files under ROOT on 127.0.0.1 (a free
// port) until it is ended, printing its address first. For trying wscfetch
// and a forecaster's script by hand: wscfetch --base-url ADDRESS CONFIG.
#include <chrono>
#include <iostream>
#include <thread>

#include "tests/wscfetch/test_server.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: wscfetch_test_server ROOT\n";
    return 2;
  }
  quellix::testing::TestServer server{std::filesystem::path(argv[1])};
  std::string error;
  if (!server.start(error)) {
    std::cerr << "wscfetch_test_server: " << error << '\n';
    return 1;
  }
  std::cout << server.base_url() << std::endl;
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
}
