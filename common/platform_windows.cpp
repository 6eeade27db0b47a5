// The Windows half of the platform layer (common/platform.hpp): CRT
// descriptors opened through the wide ("W") functions, MoveFileExW for
// replacing, the UTF-16 command line.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/platform.hpp"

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

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <process.h>
#include <sys/stat.h>

namespace quellix::platform {

std::wstring to_utf16(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int size = static_cast<int>(text.size());
  UINT page = CP_UTF8;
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

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int len = static_cast<int>(text.size());
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), len, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), len, out.data(), size, nullptr, nullptr);
  return out;
}

namespace {

int open_wide(const std::string& path, int flags, int& error) {
  const std::wstring name = to_utf16(path);
  if (name.empty()) {
    error = errno = ENOENT;
    return -1;
  }
  const int fd = ::_wopen(name.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  error = fd < 0 ? errno : 0;
  return fd;
}

// Chunks of at most this many bytes: the CRT counts in unsigned int.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

}  // namespace

FileInfo file_info(const std::string& path) {
  const std::wstring name = to_utf16(path);
  struct _stat64 st {};
  if (name.empty() || ::_wstat64(name.c_str(), &st) != 0) return {};
  if ((st.st_mode & _S_IFMT) == _S_IFDIR) return {Kind::directory, 0};
  if ((st.st_mode & _S_IFMT) == _S_IFREG) return {Kind::regular, 0};
  return {Kind::other, 0};
}

namespace {

// The errno value of a refused open, as the CRT would give it.
int errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EIO;
  }
}

wchar_t upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

// The device that Windows takes `path` for wherever it stands (see
// device_name), in capitals, or "".
std::wstring device_of(const std::wstring& path) {
  if (path.rfind(L"\\\\.\\", 0) == 0 || path.rfind(L"//./", 0) == 0) return path;
  const std::size_t slash = path.find_last_of(L"\\/:");
  std::wstring base = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
  base = base.substr(0, base.find(L'.'));
  while (!base.empty() && (base.back() == L' ' || base.back() == L':')) base.pop_back();
  for (wchar_t& c : base) c = upper(c);
  if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
      base == L"CONOUT$") {
    return base;
  }
  const bool numbered = base.size() == 4 &&
                        (base.rfind(L"COM", 0) == 0 || base.rfind(L"LPT", 0) == 0) &&
                        base[3] >= L'1' && base[3] <= L'9';
  return numbered ? base : std::wstring();
}

bool is_device_name(const std::wstring& path) { return !device_of(path).empty(); }

}  // namespace

std::string device_name(const std::string& path) {
  const std::wstring name = to_utf16(path);
  return name.empty() ? std::string() : to_utf8(device_of(name));
}

int open_input(const std::string& path, int& error) {
  const std::wstring name = to_utf16(path);
  if (name.empty()) {
    error = ENOENT;
    return -1;
  }
  // Looked at before it is opened: a device (a console read waits for a
  // person), a pipe or a folder is not an input file.
  if (is_device_name(name)) {
    error = kNotAFile;
    return -1;
  }
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = errno_of(::GetLastError());
    return -1;
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    error = kNotAFile;
    return -1;
  }
  const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = errno_of(::GetLastError());
    return -1;
  }
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    error = kNotAFile;
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    error = EMFILE;
    return -1;
  }
  error = 0;
  return fd;
}

bool read_whole(const std::string& path, std::string& bytes, int& error) {
  const int fd = open_input(path, error);
  if (fd < 0) return false;
  struct _stat64 st {};
  if (::_fstat64(fd, &st) != 0) st.st_size = 0;
  // The bytes already there are overwritten, not cleared first: a buffer
  // reused for files of similar sizes is then never zero-filled again.
  const std::size_t want = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096;
  if (bytes.size() < want) bytes.resize(want);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(used * 2);
    const std::size_t room = std::min(bytes.size() - used, kMaxChunk);
    const int got = ::_read(fd, bytes.data() + used, static_cast<unsigned>(room));
    if (got < 0) {
      error = errno;
      ::_close(fd);
      bytes.clear();
      return false;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  ::_close(fd);
  bytes.resize(used);
  return true;
}

int input_status(const std::string& path) {
  int error = 0;
  const int fd = open_input(path, error);
  if (fd >= 0) ::_close(fd);
  return error;
}

int check_writable(const std::string& path) {
  const std::wstring name = to_utf16(path);
  if (name.empty()) return ENOENT;
  return ::_waccess(name.c_str(), 2) == 0 ? 0 : errno;
}

bool held_open(const std::string& path) {
  const std::wstring name = to_utf16(path);
  if (name.empty()) return false;
  // Replacing a file needs the right to delete it: a program that opened it
  // without FILE_SHARE_DELETE (most editors, viewers and the model) forbids that.
  const HANDLE h =
      ::CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
  ::CloseHandle(h);
  return false;
}

int make_folder(const std::string& path) {
  if (::_wmkdir(to_utf16(path).c_str()) == 0) return 0;
  const int error = errno;
  if (error == EEXIST) return file_info(path).kind == Kind::directory ? 0 : EEXIST;
  return error;
}

bool modification_time(const std::string& path, std::time_t& out) {
  struct _stat64 st {};
  if (::_wstat64(to_utf16(path).c_str(), &st) != 0) return false;
  out = static_cast<std::time_t>(st.st_mtime);
  return true;
}

int change_directory(const std::string& path) {
  return ::_wchdir(to_utf16(path).c_str()) == 0 ? 0 : errno;
}

std::string current_directory() {
  wchar_t* cwd = ::_wgetcwd(nullptr, 0);
  if (cwd == nullptr) return ".";
  std::string out = to_utf8(cwd);
  std::free(cwd);
  return out;
}

std::string absolute_path(const std::string& path) {
  if (path.empty() || path.front() == '\\' || path.front() == '/') return path;
  if (path.size() > 1 && path[1] == ':') return path;
  return current_directory() + "\\" + path;
}

int open_in_place(const std::string& path, int& error) { return open_wide(path, _O_WRONLY, error); }

int create_new(const std::string& path, int& error) {
  const std::wstring name = to_utf16(path);
  if (name.empty()) {
    error = errno = ENOENT;
    return -1;
  }
  // Shared for deleting: an interrupt's handler removes the file while the
  // program's thread still holds it open (it is gone when the process ends).
  const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    switch (::GetLastError()) {
      case ERROR_FILE_EXISTS:
      case ERROR_ALREADY_EXISTS:
        error = EEXIST;
        break;
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:
        error = ENOENT;
        break;
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL:
        error = ENOSPC;
        break;
      default:
        error = EACCES;
        break;
    }
    errno = error;
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    ::DeleteFileW(name.c_str());
    error = errno = EMFILE;
    return -1;
  }
  error = 0;
  return fd;
}

int open_append(const std::string& path, int& error) {
  return open_wide(path, _O_RDWR | _O_CREAT | _O_APPEND, error);
}

bool last_byte(int fd, char& byte) {
  if (::_lseeki64(fd, -1, SEEK_END) < 0) return false;
  return ::_read(fd, &byte, 1) == 1;
}

void copy_mode(int, unsigned) {
  // A read-only product is refused before this point; the new file gets the
  // folder's default attributes.
}

int write_all(int fd, const char* bytes, std::size_t n) {
  while (n > 0) {
    const int wrote = ::_write(fd, bytes, static_cast<unsigned>(std::min(n, kMaxChunk)));
    if (wrote < 0) return errno;
    if (wrote == 0) return EIO;
    bytes += wrote;
    n -= static_cast<std::size_t>(wrote);
  }
  return 0;
}

int sync(int fd) { return ::_commit(fd) == 0 ? 0 : errno; }

// Windows writes a file's cache out on its own schedule; _commit waits for it.
void start_writeback(int, long long, std::size_t) {}

int close(int fd) { return ::_close(fd) == 0 ? 0 : errno; }

int replace(const std::string& from, const std::string& to, bool& held) {
  held = false;
  const std::wstring source = to_utf16(from);
  const std::wstring target = to_utf16(to);
  if (source.empty() || target.empty()) return ENOENT;
  if (::MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  switch (::GetLastError()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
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

namespace {

// Locks the first byte of the open file `fd` (a lock past the end of an empty
// file is allowed), with `flags` besides failing at once: the same byte for
// both kinds, so that a writer keeps readers out and readers do not keep each
// other out. Closes `fd` when the lock is refused.
int lock_first_byte(int fd, DWORD flags, int& error) {
  const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  OVERLAPPED at{};
  if (!::LockFileEx(h, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD code = ::GetLastError();
    error = code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? EWOULDBLOCK : EACCES;
    ::_close(fd);
    return -1;
  }
  error = 0;
  return fd;
}

}  // namespace

int try_lock_file(const std::string& path, int& error) {
  const int fd = open_wide(path, _O_RDWR | _O_CREAT, error);
  return fd < 0 ? -1 : lock_first_byte(fd, LOCKFILE_EXCLUSIVE_LOCK, error);
}

int try_lock_file_shared(const std::string& path, int& error) {
  const int fd = open_input(path, error);
  return fd < 0 ? -1 : lock_first_byte(fd, 0, error);
}

void unlock_file(int fd) {
  if (fd < 0) return;
  OVERLAPPED at{};
  ::UnlockFileEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), 0, 1, 0, &at);
  ::_close(fd);
}

void remove_file(const std::string& path) {
  const std::wstring name = to_utf16(path);
  if (!name.empty()) ::_wunlink(name.c_str());
}

std::FILE* open_stream(const std::string& path, const char* mode) {
  const std::wstring name = to_utf16(path);
  const std::wstring wmode = to_utf16(mode);
  if (name.empty()) return nullptr;
  return ::_wfopen(name.c_str(), wmode.c_str());
}

std::vector<std::string> folder_names(const std::string& path) {
  std::vector<std::string> out;
  std::wstring pattern = to_utf16(path);
  if (pattern.empty()) return out;
  pattern += L"\\*";
  WIN32_FIND_DATAW found;
  const HANDLE h = ::FindFirstFileW(pattern.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    out.push_back(to_utf8(name));
  } while (::FindNextFileW(h, &found) != 0);
  ::FindClose(h);
  return out;
}

long process_id() { return ::_getpid(); }

int usable_cores() {
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    int n = 0;
    for (DWORD_PTR bits = process; bits != 0; bits &= bits - 1) ++n;
    return n;
  }
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

bool process_running(long long pid) {
  if (pid <= 0 || pid > static_cast<long long>(MAXDWORD)) return false;
  const HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it runs
  DWORD code = 0;
  const bool running = !::GetExitCodeProcess(h, &code) || code == STILL_ACTIVE;
  ::CloseHandle(h);
  return running;
}

bool absolute_native_name(const std::string& path, NativeChar* out, std::size_t room) noexcept {
  try {
    const std::wstring name = to_utf16(path);
    if (name.empty() || room > MAXDWORD) return false;
    const DWORD n = ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(room), out, nullptr);
    return n > 0 && n < room;
  } catch (...) {
    return false;
  }
}

void remove_native_name(const NativeChar* name) noexcept { ::DeleteFileW(name); }

namespace {

void (*g_interrupt_handler)(int) = nullptr;

// Runs on a thread of its own that the operating system starts for the event, while the
// program's threads go on.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (g_interrupt_handler != nullptr) g_interrupt_handler(static_cast<int>(event));
      // The interrupt waits: the program ends itself once it may.
      wait_for_end();
    default:
      return FALSE;
  }
}

}  // namespace

void install_interrupt_handler(void (*handler)(int code)) {
  g_interrupt_handler = handler;
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

void raise_interrupt(int code) {
  if (g_interrupt_handler != nullptr) g_interrupt_handler(code);
}

void end_by_interrupt(int) noexcept {
  // What a console program ended by Ctrl+C ends with (STATUS_CONTROL_C_EXIT).
  ::ExitProcess(0xC000013AU);
}

void wait_for_end() noexcept {
  for (;;) ::Sleep(INFINITE);
}

const char* interrupt_name(int code) noexcept {
  switch (code) {
    case CTRL_C_EVENT:
      return "Ctrl+C";
    case CTRL_BREAK_EVENT:
      return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
      return "the console window closed";
    default:
      return "an interrupt";
  }
}

long long interrupt_status(int) noexcept {
  // STATUS_CONTROL_C_EXIT as cmd shows %ERRORLEVEL%.
  return static_cast<long long>(static_cast<int>(0xC000013AU));
}

bool write_native_file(const NativeChar* temp, const NativeChar* target, const char* bytes,
                       std::size_t n) noexcept {
  const HANDLE file =
      ::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  while (ok && n > 0) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(n < (1u << 30) ? n : (1u << 30));
    ok = ::WriteFile(file, bytes, chunk, &wrote, nullptr) != 0 && wrote > 0;
    bytes += wrote;
    n -= wrote;
  }
  ok = ::FlushFileBuffers(file) != 0 && ok;
  ok = ::CloseHandle(file) != 0 && ok;
  if (ok && ::MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING) != 0) return true;
  ::DeleteFileW(temp);
  return false;
}

void write_to_stderr(const char* bytes, std::size_t n) noexcept {
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  while (err != nullptr && err != INVALID_HANDLE_VALUE && n > 0) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(n < (1u << 30) ? n : (1u << 30));
    if (::WriteFile(err, bytes, chunk, &wrote, nullptr) == 0 || wrote == 0) return;
    bytes += wrote;
    n -= wrote;
  }
}

std::string shell_word(std::string_view word) {
  if (!word.empty() && word.find_first_of(" \t&()^|<>\"") == std::string_view::npos) {
    return std::string(word);
  }
  // Built by appending: g++ 12 warns (-Wrestrict) on a literal + string + literal.
  std::string quoted;
  quoted.reserve(word.size() + 2);
  quoted += '"';
  quoted += word;
  quoted += '"';
  return quoted;
}

std::vector<std::string> arguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide_args = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (wide_args == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> out;
  for (int i = 1; i < n; ++i) out.push_back(to_utf8(wide_args[i]));
  ::LocalFree(wide_args);
  return out;
}

bool stderr_is_terminal() { return ::_isatty(::_fileno(stderr)) != 0; }

ConsoleUse console_use() {
  ConsoleUse use;
  // The count of processes attached to the console: 1 when it is this
  // program's own; 0 when it has none (a scheduled task without a window).
  DWORD processes[2];
  use.alone = ::GetConsoleProcessList(processes, 2) == 1;
  DWORD mode = 0;
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  use.input_is_console = input != nullptr && input != INVALID_HANDLE_VALUE &&
                         ::GetFileType(input) == FILE_TYPE_CHAR &&
                         ::GetConsoleMode(input, &mode) != 0;
  // A window station that is not visible has no desktop a person looks at.
  USEROBJECTFLAGS flags{};
  const HWINSTA station = ::GetProcessWindowStation();
  use.interactive =
      station != nullptr &&
      ::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr) != 0 &&
      (flags.dwFlags & WSF_VISIBLE) != 0;
  return use;
}

void ignore_broken_pipe() {
  // Windows has no such signal: a send on a closed connection fails with an error.
}

void guard_standard_streams() noexcept {
  // A missing standard handle is never reused by a file the program opens.
}

std::string link_target(const std::string&) { return {}; }

void local_time(std::time_t t, std::tm& out) { ::localtime_s(&out, &t); }

std::time_t from_local_time(std::tm& local) { return std::mktime(&local); }

void* allocate_zeroed(std::size_t size) noexcept {
  // Committed pages are zero-filled by the operating system when first touched.
  return ::VirtualAlloc(nullptr, size == 0 ? 1 : size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_zeroed(void* block, std::size_t) noexcept {
  if (block != nullptr) ::VirtualFree(block, 0, MEM_RELEASE);
}

void advise_huge_pages(void*, std::size_t) noexcept {
  // Large pages need a privilege that ordinary users lack: the normal pages serve.
}

}  // namespace quellix::platform
