// How every program tells an option from a name on its command line, in one
// place. Header only, standard library only, so that wscgen, which builds on
// its own, uses the same rule.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace quellix {

// "/?" is how Windows asks a program for its usage. Elsewhere it is a name in
// the root folder.
inline bool windows_help(std::string_view arg) {
#ifdef _WIN32
  return arg == "/?";
#else
  static_cast<void>(arg);
  return false;
#endif
}

// On Windows options are written with a slash by habit (/q, /add-entry): an
// argument that begins with one and names no existing file or folder is an
// option there (unknown unless it is "/?"), never a configuration's name, so
// that it is refused before anything is read or written. A network name
// written with slashes (//server/share/...) stays a name. Elsewhere a slash
// begins a path, never an option.
inline bool windows_option(std::string_view arg) {
#ifdef _WIN32
  if (arg.size() < 2 || arg[0] != '/' || arg[1] == '/') return false;
  if (windows_help(arg)) return true;
  std::error_code ec;
  try {
    // The programs' names are UTF-8, or the ANSI code page when not valid UTF-8.
    return !std::filesystem::exists(std::filesystem::path(std::u8string(arg.begin(), arg.end())),
                                    ec);
  } catch (const std::exception&) {
    try {
      return !std::filesystem::exists(std::filesystem::path(std::string(arg)), ec);
    } catch (const std::exception&) {
      return true;  // not a name Windows could hold
    }
  }
#else
  static_cast<void>(arg);
  return false;
#endif
}

}  // namespace quellix
