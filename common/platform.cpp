/*
 * Puts the operating system's file, memory, argument and time calls behind one set of functions,
 * written once for Windows and once for POSIX; the preprocessor keeps one half. On Windows a path
 * is turned into UTF-16 by wide() before a system call sees it, and open_wide() gives descriptors
 * their common flags; on POSIX the bytes of a path pass unchanged. System failures come back as
 * error codes, false, null or empty results, so callers must look at what they get.
 */
#include "common/platform.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwchar>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// shellapi.h needs windows.h first, an order the include sorting would undo.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#endif

namespace quellix::platform {

#ifdef _WIN32

namespace {

// The UTF-16 form of a name: its bytes as UTF-8 when they are valid UTF-8,
// else as the ANSI code page (a configuration saved by an older editor).
std::wstring wide(const std::string& text) {
  // An empty result also stands for a failed conversion, so the callers below treat an empty wide
  // name as a file that cannot be found or opened.
  if (text.empty()) return {};
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int size = static_cast<int>(text.size());
  UINT page = CP_UTF8;
  // This first call only measures. MB_ERR_INVALID_CHARS makes it fail on malformed UTF-8 instead
  // of replacing the bad bytes, and that failure selects the ANSI page: a lone byte E9 is not
  // UTF-8, but is é in code page 1252.
  int n = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) {
    page = CP_ACP;
    n = ::MultiByteToWideChar(page, 0, text.data(), size, nullptr, 0);
    if (n <= 0) return {};
  }
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(page, page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, text.data(), size,
                        out.data(), n);
  return out;
}

int open_wide(const std::string& path, int flags, int& error) {
  const std::wstring name = wide(path);
  if (name.empty()) {
    error = errno = ENOENT;
    return -1;
  }
  // Binary mode keeps the CRT from translating line ends or stopping at a Ctrl+Z, so byte counts
  // match the file. _O_NOINHERIT keeps child processes from holding the file open.
  const int fd = ::_wopen(name.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  error = fd < 0 ? errno : 0;
  return fd;
}

// Chunks of at most this many bytes: the CRT counts in unsigned int.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

}  // namespace

// A name that cannot be converted gives the same default FileInfo as a failed stat. The mode is
// reported as 0 here, and copy_mode ignores it on Windows.
FileInfo file_info(const std::string& path) {
  const std::wstring name = wide(path);
  struct _stat64 st {};
  if (name.empty() || ::_wstat64(name.c_str(), &st) != 0) return {};
  if ((st.st_mode & _S_IFMT) == _S_IFDIR) return {Kind::directory, 0};
  if ((st.st_mode & _S_IFMT) == _S_IFREG) return {Kind::regular, 0};
  return {Kind::other, 0};
}

bool read_whole(const std::string& path, std::string& bytes) {
  int error = 0;
  const int fd = open_wide(path, _O_RDONLY, error);
  if (fd < 0) return false;
  struct _stat64 st {};
  if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFDIR) {
    ::_close(fd);
    // Set after _close, which could otherwise overwrite it.
    errno = EISDIR;
    return false;
  }
  bytes.clear();
  // The spare byte leaves room for the read that finds the end: a file of 100 bytes gets 101, the
  // first read takes 100 and the second returns 0 without a resize. When the size is given as 0,
  // the buffer starts at 4096, because doubling zero would never grow it.
  bytes.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096);
  std::size_t used = 0;
  for (;;) {
    // A read into no room would return 0 and pass for the end of the file, so the buffer grows
    // first.
    if (used == bytes.size()) bytes.resize(used * 2);
    const std::size_t room = std::min(bytes.size() - used, kMaxChunk);
    const int got = ::_read(fd, bytes.data() + used, static_cast<unsigned>(room));
    if (got < 0) {
      const int e = errno;
      ::_close(fd);
      bytes.clear();
      errno = e;
      return false;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  ::_close(fd);
  bytes.resize(used);
  return true;
}

// Tries a real open, so a file that another program has locked against reading counts as
// unreadable, not just one without the permission.
bool readable_file(const std::string& path) {
  int error = 0;
  const int fd = open_wide(path, _O_RDONLY, error);
  if (fd < 0) return false;
  struct _stat64 st {};
  const bool ok = ::_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) != _S_IFDIR;
  ::_close(fd);
  return ok;
}

int check_writable(const std::string& path) {
  const std::wstring name = wide(path);
  if (name.empty()) return ENOENT;
  // Mode 2 asks about writing, which the CRT judges by the read-only attribute.
  return ::_waccess(name.c_str(), 2) == 0 ? 0 : errno;
}

bool held_open(const std::string& path) {
  const std::wstring name = wide(path);
  if (name.empty()) return false;
  // Replacing a file needs the right to delete it: a program that opened it
  // without FILE_SHARE_DELETE (most editors, viewers and the model) forbids that.
  const HANDLE h =
      ::CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The open above shares everything itself, so a sharing violation can only come from another
  // handle. Other failures, such as a missing file, do not count as held.
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
  ::CloseHandle(h);
  return false;
}

// Without _O_CREAT or _O_TRUNC, a missing file is an error and the old contents stay until they
// are overwritten.
int open_in_place(const std::string& path, int& error) { return open_wide(path, _O_WRONLY, error); }

int create_new(const std::string& path, int& error) {
  // _O_EXCL makes the call fail with EEXIST when the name is taken, so an existing file is never
  // opened by mistake.
  return open_wide(path, _O_WRONLY | _O_CREAT | _O_EXCL, error);
}

int open_append(const std::string& path, int& error) {
  // Read access is asked for as well, since last_byte reads through the descriptor it is given.
  return open_wide(path, _O_RDWR | _O_CREAT | _O_APPEND, error);
}

bool last_byte(int fd, char& byte) {
  // In an empty file this seeks before the start and fails, which gives false. The file position
  // moves, but a descriptor opened for appending still writes at the end.
  if (::_lseeki64(fd, -1, SEEK_END) < 0) return false;
  return ::_read(fd, &byte, 1) == 1;
}

void copy_mode(int, unsigned) {
  // A read-only product is refused before this point; the new file gets the
  // folder's default attributes.
}

int write_all(int fd, const char* bytes, std::size_t n) {
  while (n > 0) {
    // The CRT may write less than it was asked to, so the loop goes on from the first byte not yet
    // written.
    const int wrote = ::_write(fd, bytes, static_cast<unsigned>(std::min(n, kMaxChunk)));
    if (wrote < 0) return errno;
    // No progress and no error would repeat forever, so it is reported as an input/output error.
    if (wrote == 0) return EIO;
    bytes += wrote;
    n -= static_cast<std::size_t>(wrote);
  }
  return 0;
}

int sync(int fd) { return ::_commit(fd) == 0 ? 0 : errno; }

int close(int fd) { return ::_close(fd) == 0 ? 0 : errno; }

int replace(const std::string& from, const std::string& to, bool& held) {
  held = false;
  const std::wstring source = wide(from);
  const std::wstring target = wide(to);
  if (source.empty() || target.empty()) return ENOENT;
  // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of turning into a copy.
  // Write-through makes the call return only once the move is on disk.
  if (::MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  switch (::GetLastError()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    // MoveFileExW can give this code too when another program has the target open. Missing rights
    // give the same code, so `held` is a strong hint and not a proof.
    case ERROR_ACCESS_DENIED:
      held = true;
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

void remove_file(const std::string& path) {
  const std::wstring name = wide(path);
  if (!name.empty()) ::_wunlink(name.c_str());
}

std::FILE* open_stream(const std::string& path, const char* mode) {
  const std::wstring name = wide(path);
  const std::wstring wmode = wide(mode);
  if (name.empty()) return nullptr;
  return ::_wfopen(name.c_str(), wmode.c_str());
}

// Gives the names as UTF-8, which wide() turns back into the same names. A folder that cannot be
// listed gives an empty list.
std::vector<std::string> folder_names(const std::string& path) {
  std::vector<std::string> out;
  std::wstring pattern = wide(path);
  if (pattern.empty()) return out;
  pattern += L"\\*";
  WIN32_FIND_DATAW found;
  const HANDLE h = ::FindFirstFileW(pattern.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring_view name(found.cFileName);
    // In a do-while loop, continue jumps to the condition, so FindNextFileW still moves on to the
    // next entry.
    if (name == L"." || name == L"..") continue;
    const int len = static_cast<int>(name.size());
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, name.data(), len, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
      ::WideCharToMultiByte(CP_UTF8, 0, name.data(), len, text.data(), size, nullptr, nullptr);
    }
    out.push_back(std::move(text));
  } while (::FindNextFileW(h, &found) != 0);
  ::FindClose(h);
  return out;
}

long process_id() { return ::_getpid(); }

// The narrow argv of Windows is in the ANSI code page, which cannot hold every character. The
// UTF-16 command line is split again and converted to UTF-8; argv serves only when that split
// fails.
std::vector<std::string> arguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide_args = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (wide_args == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> out;
  for (int i = 1; i < n; ++i) {
    const int len = static_cast<int>(std::wcslen(wide_args[i]));
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, wide_args[i], len, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
      ::WideCharToMultiByte(CP_UTF8, 0, wide_args[i], len, text.data(), size, nullptr, nullptr);
    }
    out.push_back(std::move(text));
  }
  ::LocalFree(wide_args);
  return out;
}

void local_time(std::time_t t, std::tm& out) { ::localtime_s(&out, &t); }

void* allocate_aligned(std::size_t alignment, std::size_t size) noexcept {
  // The CRT takes the size first, the reverse of this function's order. Such a block must go back
  // through free_aligned, because plain free cannot release it.
  return ::_aligned_malloc(size, alignment);
}

void free_aligned(void* block) noexcept { ::_aligned_free(block); }

void advise_huge_pages(void*, std::size_t) noexcept {
  // Large pages need a privilege that ordinary users lack: the normal pages serve.
}

#else  // POSIX

namespace {

// Holds SIGXFSZ back for the lifetime of the guard. A write past the file size
// limit then fails with EFBIG instead of ending the process; the signal it
// raised is taken off the pending set so that restoring the mask is harmless.
class XfszHold {
 public:
  XfszHold() noexcept {
    sigemptyset(&set_);
    // The mask belongs to the calling thread, so other threads keep their own handling of the
    // signal.
    sigaddset(&set_, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~XfszHold() {
    // Only a signal that this guard held back is removed. If the caller had SIGXFSZ blocked
    // already, a pending one is left for the caller.
    if (raised_ && sigismember(&old_, SIGXFSZ) == 0) {
      const timespec now{};
      // The zero timeout makes this a poll: it takes a pending signal and fails at once when none
      // is left.
      while (sigtimedwait(&set_, nullptr, &now) == SIGXFSZ) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  XfszHold(const XfszHold&) = delete;
  XfszHold& operator=(const XfszHold&) = delete;
  void raised() noexcept { raised_ = true; }

 private:
  sigset_t set_{};
  sigset_t old_{};
  bool raised_ = false;
};

}  // namespace

FileInfo file_info(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file type,
  // so the value fits copy_mode.
  const unsigned mode = static_cast<unsigned>(st.st_mode & 07777);
  if (S_ISDIR(st.st_mode)) return {Kind::directory, mode};
  if (S_ISREG(st.st_mode)) return {Kind::regular, mode};
  return {Kind::other, mode};
}

bool read_whole(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // POSIX lets a directory be opened for reading, so the type has to be checked here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // The size is a hint only: the file may grow while it is read, so read to its end.
  bytes.clear();
  bytes.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(used * 2);
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      // A signal came before any byte was read; nothing is lost by asking again.
      if (errno == EINTR) continue;
      ::close(fd);
      bytes.clear();
      return false;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(used);
  return true;
}

bool readable_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return ok;
}

int check_writable(const std::string& path) {
  // AT_EACCESS checks with the effective user and group, as open() does; by default faccessat uses
  // the real ones.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// POSIX lets rename replace a file that other programs have open, so an open file never stands in
// the way.
bool held_open(const std::string&) { return false; }

int open_in_place(const std::string& path, int& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  error = fd < 0 ? errno : 0;
  return fd;
}

int create_new(const std::string& path, int& error) {
  // The umask takes its bits away from 0666. copy_mode can set an exact mode later.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  error = fd < 0 ? errno : 0;
  return fd;
}

int open_append(const std::string& path, int& error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  error = fd < 0 ? errno : 0;
  return fd;
}

bool last_byte(int fd, char& byte) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) return false;
  // pread leaves the file position where it was, unlike the seek of the Windows half.
  return ::pread(fd, &byte, 1, st.st_size - 1) == 1;
}

// Works on the descriptor, so it reaches the opened file even if its name has changed, and the
// umask does not reduce the mode.
void copy_mode(int fd, unsigned mode) { ::fchmod(fd, static_cast<mode_t>(mode)); }

int write_all(int fd, const char* bytes, std::size_t n) {
  // The guard spans the whole loop: a write that meets the size limit may first be cut short, and
  // only the next one fails with EFBIG.
  XfszHold hold;
  while (n > 0) {
    const ssize_t wrote = ::write(fd, bytes, n);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      if (error == EFBIG) hold.raised();
      return error;
    }
    if (wrote == 0) return EIO;
    bytes += wrote;
    n -= static_cast<std::size_t>(wrote);
  }
  return 0;
}

int sync(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

// On Linux the descriptor is already released when close() reports EINTR. A second try could close
// a file that another thread has just opened, so EINTR counts as done.
int close(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

int replace(const std::string& from, const std::string& to, bool& held) {
  held = false;
  // The target changes in one step: other programs see the old file or the new one. Both names
  // must be on one file system, else rename fails with EXDEV.
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void remove_file(const std::string& path) { ::unlink(path.c_str()); }

std::FILE* open_stream(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::vector<std::string> folder_names(const std::string& path) {
  std::vector<std::string> out;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return out;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    out.emplace_back(name);
  }
  ::closedir(dir);
  return out;
}

long process_id() { return static_cast<long>(::getpid()); }

std::vector<std::string> arguments(int argc, char** argv) {
  // With argc 0 both ends are argv itself, so the range is empty instead of running backwards.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

void local_time(std::time_t t, std::tm& out) { ::localtime_r(&t, &out); }

void* allocate_aligned(std::size_t alignment, std::size_t size) noexcept {
  // The alignment must be one the library supports, and C11 asks for a size that is a multiple of
  // it. Failure gives null, not an exception.
  return std::aligned_alloc(alignment, size);
}

void free_aligned(void* block) noexcept { std::free(block); }

// Matrix::assign_zeroed calls this only for blocks of at least kPagedBlockBytes, the ones that
// come from allocate_zeroed as pages.
void advise_huge_pages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  ::madvise(block, size, MADV_HUGEPAGE);  // a hint: without huge pages all still works
#endif
}

#endif

}  // namespace quellix::platform
