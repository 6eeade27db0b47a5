// Sets the number of threads the program's shared work uses (the
// QUELLIX_THREADS environment variable) for the life of the object.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace quellix::testing {

class ForcedThreads {
 public:
  explicit ForcedThreads(int threads) {
    if (const char* was = std::getenv(kName)) was_ = was;
    set(std::to_string(threads).c_str());
  }
  ~ForcedThreads() {
    if (was_) {
      set(was_->c_str());
    } else {
#ifdef _WIN32
      _putenv_s(kName, "");
#else
      unsetenv(kName);
#endif
    }
  }
  ForcedThreads(const ForcedThreads&) = delete;
  ForcedThreads& operator=(const ForcedThreads&) = delete;

 private:
  static constexpr const char* kName = "QUELLIX_THREADS";
  static void set(const char* value) {
#ifdef _WIN32
    _putenv_s(kName, value);
#else
    setenv(kName, value, 1);
#endif
  }
  std::optional<std::string> was_;
};

}  // namespace quellix::testing
