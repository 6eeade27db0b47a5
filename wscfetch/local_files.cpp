/*
 * Creates folders and reads modification times through the C runtime, with wide-character calls on
 * Windows and POSIX calls elsewhere. On Windows both functions convert their path the same way, so
 * a name means the same file to each.
 */
#include "wscfetch/local_files.hpp"

#include <cerrno>

#include "common/platform.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <direct.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace quellix::wscfetch {
namespace {

#ifdef _WIN32
std::wstring wide_path(const std::string& path) {
  const int size = static_cast<int>(path.size());
  UINT page = CP_UTF8;
  int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
  // Zero for a path that is not empty means invalid UTF-8; an empty path also gives zero but needs
  // no second try.
  if (n == 0 && size > 0) {
    page = CP_ACP;
    n = MultiByteToWideChar(page, 0, path.data(), size, nullptr, 0);
  }
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(page, 0, path.data(), size, out.data(), n);
  return out;
}
#endif

}  // namespace

int make_folder(const std::string& path) {
#ifdef _WIN32
  const int made = _wmkdir(wide_path(path).c_str());
#else
  const int made = ::mkdir(path.c_str(), 0777);
#endif
  // errno means something only after a failure, and is saved before file_info can change it.
  const int error = made == 0 ? 0 : errno;
  if (error == 0) return 0;
  if (error == EEXIST) {
    return platform::file_info(path).kind == platform::Kind::directory ? 0 : EEXIST;
  }
  return error;
}

bool modification_time(const std::string& path, std::time_t& out) {
#ifdef _WIN32
  struct _stat64 st {};
  if (_wstat64(wide_path(path).c_str(), &st) != 0) return false;
#else
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
#endif
  out = static_cast<std::time_t>(st.st_mtime);
  return true;
}

}  // namespace quellix::wscfetch
