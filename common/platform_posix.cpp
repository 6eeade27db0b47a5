// The POSIX half of the platform layer (common/platform.hpp): descriptors
// opened with O_CLOEXEC, rename for replacing, SIGXFSZ held back while writing.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "common/platform.hpp"

namespace quellix::platform {

namespace {

// Holds SIGXFSZ back for the lifetime of the guard. A write past the file size
// limit then fails with EFBIG instead of ending the process; the signal it
// raised is taken off the pending set so that restoring the mask is harmless.
class XfszHold {
 public:
  XfszHold() noexcept {
    sigemptyset(&set_);
    sigaddset(&set_, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~XfszHold() {
    if (raised_ && sigismember(&old_, SIGXFSZ) == 0) {
      const timespec now{};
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
  const unsigned mode = static_cast<unsigned>(st.st_mode & 07777);
  if (S_ISDIR(st.st_mode)) return {Kind::directory, mode};
  if (S_ISREG(st.st_mode)) return {Kind::regular, mode};
  return {Kind::other, mode};
}

std::string device_name(const std::string&) { return {}; }

int open_input(const std::string& path, int& error) {
  // Looked at before it is opened: a device is not even opened. A pipe or a
  // device put in its place since is opened without waiting (O_NONBLOCK) and
  // refused by the second look.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = kNotAFile;
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    error = errno;
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = kNotAFile;
    ::close(fd);
    return -1;
  }
  // A regular file never waits; its reads are the plain ones again.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  error = 0;
  return fd;
}

bool read_whole(const std::string& path, std::string& bytes, int& error) {
  const int fd = open_input(path, error);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) st.st_size = 0;
  // The size is a hint only: the file may grow while it is read, so read to its end.
  // The bytes already there are overwritten, not cleared first: a buffer
  // reused for files of similar sizes is then never zero-filled again.
  const std::size_t want = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096;
  if (bytes.size() < want) bytes.resize(want);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(used * 2);
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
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

int input_status(const std::string& path) {
  int error = 0;
  const int fd = open_input(path, error);
  if (fd >= 0) ::close(fd);
  return error;
}

int check_writable(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

bool held_open(const std::string&) { return false; }

int make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  const int error = errno;
  if (error == EEXIST) return file_info(path).kind == Kind::directory ? 0 : EEXIST;
  return error;
}

bool modification_time(const std::string& path, std::time_t& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  out = static_cast<std::time_t>(st.st_mtime);
  return true;
}

int change_directory(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

std::string current_directory() {
  std::string buf(4096, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return ".";
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

std::string absolute_path(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  return current_directory() + "/" + path;
}

int open_in_place(const std::string& path, int& error) {
  // Opened without waiting: a named pipe that no program reads would hold the
  // open for ever, and says ENXIO instead. Writes then wait as usual, for a
  // reader that is slow rather than absent.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

int create_new(const std::string& path, int& error) {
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
  return ::pread(fd, &byte, 1, st.st_size - 1) == 1;
}

void copy_mode(int fd, unsigned mode) { ::fchmod(fd, static_cast<mode_t>(mode)); }

int write_all(int fd, const char* bytes, std::size_t n) {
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

void start_writeback(int fd, long long offset, std::size_t n) {
#ifdef __linux__
  // A hint: whether it takes or not, sync() still puts every byte on disk.
  (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(n),
                          SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)offset;
  (void)n;
#endif
}

int close(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

int replace(const std::string& from, const std::string& to, bool& held) {
  held = false;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void remove_file(const std::string& path) { ::unlink(path.c_str()); }

namespace {

// flock, not fcntl: an fcntl lock belongs to the process, so a second open in
// the same process would not be kept out, and closing any descriptor of the
// file would drop it.
int take_lock(int fd, int how, int& error) {
  while (::flock(fd, how | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    error = errno == EAGAIN ? EWOULDBLOCK : errno;
    ::close(fd);
    return -1;
  }
  error = 0;
  return fd;
}

}  // namespace

int try_lock_file(const std::string& path, int& error) {
  // O_NONBLOCK: a pipe under the lock file's name must not hold wscfetch.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  return take_lock(fd, LOCK_EX, error);
}

int try_lock_file_shared(const std::string& path, int& error) {
  // Read-only: a reader may lack the right to write the lock file, and never creates it.
  const int fd = open_input(path, error);
  if (fd < 0) return -1;
  return take_lock(fd, LOCK_SH, error);
}

void unlock_file(int fd) {
  if (fd < 0) return;
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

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

int usable_cores() {
#ifdef __linux__
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    if (const int n = CPU_COUNT(&allowed); n > 0) return n;
  }
#endif
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

bool process_running(long long pid) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

bool absolute_native_name(const std::string& path, NativeChar* out, std::size_t room) noexcept {
  std::size_t at = 0;
  if (path.empty() || path.front() != '/') {
    if (room == 0 || ::getcwd(out, room) == nullptr) return false;
    at = std::char_traits<char>::length(out);
    if (at == 0 || out[at - 1] != '/') {
      if (at + 1 >= room) return false;
      out[at++] = '/';
    }
  }
  if (at + path.size() >= room) return false;
  std::memcpy(out + at, path.data(), path.size());
  out[at + path.size()] = '\0';
  return true;
}

void remove_native_name(const NativeChar* name) noexcept { ::unlink(name); }

namespace {

void (*g_interrupt_handler)(int) = nullptr;

extern "C" void on_signal(int sig) {
  const int saved = errno;
  if (g_interrupt_handler != nullptr) g_interrupt_handler(sig);
  errno = saved;  // the interrupt waits: the program goes on where it was
}

}  // namespace

void install_interrupt_handler(void (*handler)(int code)) {
  g_interrupt_handler = handler;
  struct sigaction action {};
  action.sa_handler = on_signal;
  // One interrupt at a time in a thread; interrupted calls are restarted.
  sigemptyset(&action.sa_mask);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, sig);
  action.sa_flags = SA_RESTART;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

void raise_interrupt(int code) { ::raise(code); }

void end_by_interrupt(int code) noexcept {
  // The default action, taken by the signal itself, so that a shell and a
  // parent's waitpid see the real cause (128 + its number from a shell).
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(code, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, code);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(code);
  ::_exit(128 + code);  // not reached: the signal ends the process
}

void wait_for_end() noexcept {
  for (;;) ::pause();
}

const char* interrupt_name(int code) noexcept {
  switch (code) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

long long interrupt_status(int code) noexcept { return 128 + code; }

bool write_native_file(const NativeChar* temp, const NativeChar* target, const char* bytes,
                       std::size_t n) noexcept {
  const int fd = ::open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && n > 0) {
    const ssize_t wrote = ::write(fd, bytes, n);
    if (wrote < 0 && errno == EINTR) continue;
    ok = wrote > 0;
    if (ok) {
      bytes += wrote;
      n -= static_cast<std::size_t>(wrote);
    }
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp, target) == 0) return true;
  ::unlink(temp);
  return false;
}

void write_to_stderr(const char* bytes, std::size_t n) noexcept {
  while (n > 0) {
    const ssize_t wrote = ::write(2, bytes, n);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    bytes += wrote;
    n -= static_cast<std::size_t>(wrote);
  }
}

bool stderr_is_terminal() { return ::isatty(::fileno(stderr)) != 0; }

// A terminal's window belongs to its shell and stays when the program ends.
ConsoleUse console_use() { return {}; }

void ignore_broken_pipe() { ::signal(SIGPIPE, SIG_IGN); }

void guard_standard_streams() noexcept {
  // Taken in order: the lowest free descriptor is the one that is missing.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

std::string link_target(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    std::string out(resolved);
    std::free(resolved);
    return out;
  }
  // A link to a file not made yet: the file it names, when its folder is there.
  char buf[4096];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
  std::string to(buf, static_cast<std::size_t>(n));
  if (to.front() != '/') {
    const std::size_t slash = path.rfind('/');
    to = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + to;
  }
  if (::lstat(to.c_str(), &st) == 0) return {};  // a link that leads on to nothing
  const std::size_t slash = to.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : to.substr(0, slash + 1);
  char* real_folder = ::realpath(folder.c_str(), nullptr);
  if (real_folder == nullptr) return {};
  std::string out(real_folder);
  std::free(real_folder);
  if (out.back() != '/') out.push_back('/');
  return out + to.substr(slash == std::string::npos ? 0 : slash + 1);
}

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

std::string shell_word(std::string_view word) {
  constexpr std::string_view plain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-./:=@%+,";
  if (!word.empty() && word.find_first_not_of(plain) == std::string_view::npos) {
    return std::string(word);
  }
  std::string out = "'";
  for (const char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

void local_time(std::time_t t, std::tm& out) { ::localtime_r(&t, &out); }

std::time_t from_local_time(std::tm& local) { return std::mktime(&local); }

void* allocate_zeroed(std::size_t size) noexcept {
  if (size == 0) size = 1;
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  // Reserved with room to start the block on a 2 MB boundary, where the
  // kernel can back it with huge pages; the spare ends are given back.
  const std::size_t padded = size >= kHuge ? size + kHuge : size;
  if (padded < size) return nullptr;
  void* p = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (padded == size) return p;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t start = (at + kHuge - 1) / kHuge * kHuge;
  if (start > at) ::munmap(p, start - at);
  const std::uintptr_t end = at + padded;
  if (end > start + size) ::munmap(reinterpret_cast<void*>(start + size), end - start - size);
  return reinterpret_cast<void*>(start);
}

void free_zeroed(void* block, std::size_t size) noexcept {
  if (block != nullptr) ::munmap(block, size == 0 ? 1 : size);
}

void advise_huge_pages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  ::madvise(block, size, MADV_HUGEPAGE);  // a hint: without huge pages all still works
#endif
}

}  // namespace quellix::platform
