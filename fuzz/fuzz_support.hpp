// What the fuzz targets share: a private working directory, file writing, a
// console that goes nowhere, an invariant check that aborts (so that
// libFuzzer keeps the input that broke it), and AddressSanitizer's options.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "common/console.hpp"

// Each input makes and frees a year's matrices: with AddressSanitizer's
// usual quarantine of 256 MB every input would take fresh pages, whose
// faults cost more than the input's reading. A few MB still keep the blocks
// freed by the last inputs poisoned. ASAN_OPTIONS in the environment wins.
// Defined here, not inline: each target is one translation unit.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "quarantine_size_mb=8";
}

namespace quellix::fuzz {

// Aborts with the broken invariant's text; libFuzzer then saves the input.
#define FUZZ_CHECK(cond)                                                                \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

// The phases read and write relative to the working directory: each fuzz
// process works in a fresh temporary one (removed when the process ends), and
// goes back to where it started after each input, where libFuzzer reads and
// writes its corpus by relative names.
class ScratchDir {
 public:
  ScratchDir() {
    static const std::filesystem::path dir = make();
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  ~ScratchDir() { std::filesystem::current_path(home_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

 private:
  static std::filesystem::path make() {
    // A folder in memory where there is one: the targets that write products
    // sync each file before its rename, and on a disk that sync would cost
    // more than the rest of an input.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "quellix-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    static std::string made;
    made = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return pattern;
  }
  std::filesystem::path home_;
};

inline void write_file(const std::string& path, std::string_view bytes) {
  const std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

// A stream that keeps nothing.
struct NullStream {
  struct Buf : std::streambuf {
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  } buf;
  std::ostream stream{&buf};
};

// A run console that drops everything, its stop lines and warnings too (the
// phases print a lot; the checks are elsewhere).
class NullConsole : private NullStream, public quellix::RunConsole {
 public:
  NullConsole() : NullStream(), RunConsole(stream, stream, true) {}
};

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace quellix::fuzz
