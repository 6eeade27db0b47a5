/*
 * Turns names into native paths, then asks the platform layer for their kind, status or bytes. A
 * file name that is all blanks is reported absent before the platform is asked. Failures travel as
 * error codes, which is_absent sorts and input_problem words.
 */
#include "common/files.hpp"

#include <cerrno>
#include <cstring>

#include "common/platform.hpp"
#include "common/text.hpp"

namespace quellix {

std::string native_path(std::string_view name) {
  std::string path(trim_right(name));
  if constexpr (!platform::kBackslashIsSeparator) {
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
  }
  return path;
}

bool file_exists(std::string_view name) {
  const std::string path = native_path(name);
  if (path.empty()) return false;
  return platform::file_info(path).kind != platform::Kind::missing;
}

bool read_file(std::string_view name, std::string& bytes, int& error) {
  const std::string path = native_path(name);
  if (path.empty()) {
    error = ENOENT;
    return false;
  }
  return platform::read_whole(path, bytes, error);
}

bool read_file(std::string_view name, std::string& bytes) {
  int error = 0;
  return read_file(name, bytes, error);
}

int input_status(std::string_view name) {
  const std::string path = native_path(name);
  return path.empty() ? ENOENT : platform::input_status(path);
}

// ENOTDIR means a parent in the path is not a folder, so the file cannot exist either.
bool is_absent(int error) { return error == ENOENT || error == ENOTDIR; }

std::string input_problem(std::string_view name, int error) {
  std::string text(trim_right(name));
  // This code is not an errno value, so it must not reach strerror.
  if (error == platform::kNotAFile) return text + " is not a file";
  return text + " cannot be read: " + std::strerror(error);
}

std::string folder_path(const std::string& folder) {
  std::string path = native_path(folder);
  // "level//" becomes "level", but a lone "/" and "C:\" stay whole: "C:" alone would mean that
  // drive's current directory.
  while (path.size() > 1 && is_separator(path.back()) && path[path.size() - 2] != ':') {
    path.pop_back();
  }
  return path;
}

bool folder_exists(const std::string& folder) {
  if (folder.empty()) return true;  // the working directory
  return platform::file_info(folder_path(folder)).kind == platform::Kind::directory;
}

std::string folder_of(const std::string& name) {
  const std::size_t at = name.find_last_of("\\/");
  // Keeps the separator: "level\a.tb0" gives "level\".
  return at == std::string::npos ? std::string() : name.substr(0, at + 1);
}

}  // namespace quellix
