// A variable of the environment set (or unset) for the life of the object,
// and put back as it was after, on POSIX systems and Windows: a test that
// stops at a failed assertion leaves it as it found it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace quellix::testing {

class ScopedVariable {
 public:
  // `value` empty: the variable is unset.
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* was = std::getenv(name)) was_ = was;
    set(value);
  }
  ~ScopedVariable() { set(was_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable on Windows.
    _putenv_s(name_, value ? value->c_str() : "");
#else
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
#endif
  }
  const char* name_;
  std::optional<std::string> was_;
};

}  // namespace quellix::testing
