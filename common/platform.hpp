// What differs between Windows and the POSIX systems, kept in this one place:
// the line end of the text files the programs write, what separates folders in
// a name, and the few file, terminal, signal and memory primitives the readers,
// writers and wscfetch use. The rest of the toolset is standard C++ and is the
// same on both. Each side has a file of its own, chosen when building:
// platform_posix.cpp and platform_windows.cpp.
//
// Files are CRT descriptors on both sides (open/_wopen), so that the callers
// hold an int and test errno values alike. Paths are the program's bytes; on
// Windows a path that is valid UTF-8 is taken as UTF-8 and any other as the
// ANSI code page (the bytes a configuration written in Notepad would hold),
// and it reaches the wide ("W") functions through to_utf16, so that non-ASCII
// folder names work.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace quellix::platform {

#ifdef _WIN32
// The line end of the platform's own text files: the model and the viewers on
// Windows expect CRLF in the products and logs.
inline constexpr std::string_view kLineEnd = "\r\n";
// "level\regl_lvl.tb0" is already a native name.
inline constexpr bool kBackslashIsSeparator = true;
// Secure connections (WinHTTP) trust the Windows certificate store and
// nothing else: no certificate file can be named.
inline constexpr bool kCertificateFileAccepted = false;
#else
inline constexpr std::string_view kLineEnd = "\n";
inline constexpr bool kBackslashIsSeparator = false;
// Secure connections (libcurl) may trust a certificate file in place of the
// operating system's certificates.
inline constexpr bool kCertificateFileAccepted = true;
#endif
// Whether start_writeback asks the system for anything (Linux only).
#ifdef __linux__
inline constexpr bool kStartsWriteback = true;
#else
inline constexpr bool kStartsWriteback = false;
#endif

enum class Kind { missing, regular, directory, other };

struct FileInfo {
  Kind kind = Kind::missing;
  unsigned mode = 0;  // the permission bits (POSIX only)
};

#ifdef _WIN32
// The one conversion pair between the program's bytes and Windows' UTF-16.
// to_utf16: `text` as UTF-8 when it is valid UTF-8, else as the ANSI code
// page; empty when it is empty or converts in neither. to_utf8: `text` as
// UTF-8 (the command line, WinHTTP's header block); empty when it is empty or
// does not convert.
std::wstring to_utf16(std::string_view text);
std::string to_utf8(std::wstring_view text);
#endif

// What is at `path` (following links).
FileInfo file_info(const std::string& path);

// The device that `path` names wherever it stands, in capitals ("CON",
// "COM1", "NUL"), or "" when it names a file. Windows takes CON, PRN, AUX, NUL,
// COM1 to COM9, LPT1 to LPT9 (in any case, also with an extension or trailing
// blanks: "level\\con.tb0"), CONIN$, CONOUT$ and names in the device space
// \\.\ for devices in every folder; POSIX has no such names (always "").
std::string device_name(const std::string& path);

// The error of an input that is there but is not a regular file: a folder, a
// named pipe, a device (on Windows also a device name such as CON or NUL), a
// socket. Never an errno value. Such a name is never opened in a way that
// could wait: a pipe without a writer would hold the reader for ever.
inline constexpr int kNotAFile = -1;

// Opens the regular file at `path` for reading without ever waiting (POSIX:
// looked at first, then opened with O_NONBLOCK and looked at again; Windows:
// its attributes and name looked at first, then its handle's type). The
// descriptor, or -1 with `error` set: ENOENT (or ENOTDIR) when there is no such
// file, kNotAFile, or the errno value of the refusal (EACCES...).
int open_input(const std::string& path, int& error);

// Reads the whole regular file at `path` into `bytes` (replacing its
// content), opened as open_input opens it. False with `error` set as
// open_input sets it, or to the errno value of a failed read.
bool read_whole(const std::string& path, std::string& bytes, int& error);
inline bool read_whole(const std::string& path, std::string& bytes) {
  int error = 0;
  return read_whole(path, bytes, error);
}

// 0 when `path` is a regular file that opens for reading, else the error
// open_input gives.
int input_status(const std::string& path);

// Creates the folder `path` (its parent must exist). 0 when it exists
// afterwards as a folder, else an errno value (EEXIST when a file of that name
// is in the way). Never creates parent folders.
int make_folder(const std::string& path);

// The modification time of the file at `path` in seconds since 1970 UTC;
// false when there is no such file.
bool modification_time(const std::string& path, std::time_t& out);

// Makes `path` the working directory. 0 or an errno value.
int change_directory(const std::string& path);

// The working directory, for messages ("." when it cannot be told).
std::string current_directory();

// `path` as it names the same file after the working directory changes: an
// absolute path as it is, a relative one after current_directory(). On
// Windows a name with a drive ("D:file") is taken as absolute.
std::string absolute_path(const std::string& path);

// 0 when the running user may write the existing file at `path`, else an errno value.
int check_writable(const std::string& path);

// True when another program holds the existing file at `path` open in a way
// that forbids replacing it (Windows: opened without sharing delete). Always
// false on POSIX, where a rename replaces a file that others hold open.
bool held_open(const std::string& path);

// Opens an existing file for writing in place (a device, a named pipe) without
// waiting: a named pipe that no program reads is refused with ENXIO. -1 with
// `error` set on failure.
int open_in_place(const std::string& path, int& error);

// Creates `path`, which must not exist, for writing. -1 with `error` set on
// failure (EEXIST when it exists).
int create_new(const std::string& path, int& error);

// Opens `path` for appending, creating it when missing. -1 with `error` set on failure.
int open_append(const std::string& path, int& error);

// The last byte of the open file `fd`; false when it is empty or cannot be read.
bool last_byte(int fd, char& byte);

// Gives the new file `fd` the permission bits `mode` (best effort; POSIX only).
void copy_mode(int fd, unsigned mode);

// Writes all `n` bytes; 0 or an errno value. A write past the file size limit
// fails with EFBIG instead of ending the process (SIGXFSZ is held back).
int write_all(int fd, const char* bytes, std::size_t n);

// Puts the file's bytes on disk; 0 or an errno value.
int sync(int fd);

// Starts putting `n` bytes of `fd` from `offset` on disk without waiting, so
// that a sync() at the end waits for less: the disk works while the rest of
// the file is made. Only a hint (Linux); nothing else depends on it.
void start_writeback(int fd, long long offset, std::size_t n);

// Closes `fd`; 0 or an errno value (an interrupted close counts as closed).
int close(int fd);

// Renames `from` over `to`, replacing it. 0 or an errno value; `held` tells
// that the refusal came from another program holding `to` open.
int replace(const std::string& from, const std::string& to, bool& held);

// Removes the file at `path` (no error when it is missing).
void remove_file(const std::string& path);

// The names of the entries of the folder at `path` ("." and ".." left out),
// in no particular order; empty when it cannot be read. On Windows the names
// come as UTF-8.
std::vector<std::string> folder_names(const std::string& path);

// An exclusive lock that the operating system keeps on an open file (POSIX: flock;
// Windows: LockFileEx) for as long as that file stays open: it ends with the
// process however the process ends, so a killed program leaves no lock behind
// (the file itself stays; its presence means nothing). Opens `path`, creating
// it when missing, and takes the lock without waiting: the descriptor holding
// it (>= 0), or -1 with `error` set: EWOULDBLOCK when another holder (another
// process, or another open of the same file) has it, else an errno value.
int try_lock_file(const std::string& path, int& error);

// The shared lock that readers take on the same file (POSIX: flock LOCK_SH;
// Windows: LockFileEx without LOCKFILE_EXCLUSIVE_LOCK): any number of readers
// hold it at once, and none while try_lock_file's exclusive lock is held.
// The file must exist: a reader never creates it (ENOENT when missing;
// kNotAFile when something else has its name). Takes the lock without
// waiting: the descriptor, or -1 with `error` set (EWOULDBLOCK when an
// exclusive holder has it).
int try_lock_file_shared(const std::string& path, int& error);

// Gives up the lock of try_lock_file or try_lock_file_shared and closes its descriptor.
void unlock_file(int fd);

// The stdio stream of `path` opened with `mode` (as std::fopen), or nullptr.
std::FILE* open_stream(const std::string& path, const char* mode);

long process_id();

// The cores this process may run on: those its affinity allows (taskset, a
// container's cpuset), else the machine's; at least 1.
int usable_cores();

// True when a process with the id `pid` is running (POSIX: kill(pid, 0) does
// not fail with ESRCH; Windows: a process of that id has not ended). A process
// that runs but may not be signalled counts as running; an id that cannot be a
// process's (0, negative, too large) as not running.
bool process_running(long long pid);

// --- Interrupts (common/interrupt.hpp builds on these) ---

// The characters of a name as the operating system's calls take it: what a signal
// handler or a console handler can remove without converting anything.
#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif

// Writes the absolute name of `path` (a platform path, relative to the working
// directory) as the operating system takes it, NUL-ended, into `out` of `room`
// characters. False when it does not fit or cannot be converted.
bool absolute_native_name(const std::string& path, NativeChar* out, std::size_t room) noexcept;

// Removes the file named `name` (from absolute_native_name). Async-signal-safe.
void remove_native_name(const NativeChar* name) noexcept;

// The code of an interrupt: POSIX the signal's number; Windows the console event.
// Installs `handler` for SIGINT, SIGTERM and SIGHUP (those not ignored when the
// program started, so that nohup and a shell's background jobs keep theirs)
// or, on Windows, for Ctrl+C, Ctrl+Break and the console window closed.
// `handler` ends the process (end_by_interrupt) or returns to let the
// interrupt wait: POSIX then goes on with the program, Windows keeps the
// console's thread waiting until the program ends itself.
void install_interrupt_handler(void (*handler)(int code));

// Delivers the interrupt `code` to the handler again, on this thread (POSIX:
// raise; Windows: the handler is called), for one that waited.
void raise_interrupt(int code);

// Ends the process as the interrupt would have ended it without a handler:
// POSIX by the signal itself (a shell sees 128 + its number); Windows with
// STATUS_CONTROL_C_EXIT (0xC000013A), as a console program ended by Ctrl+C.
// Async-signal-safe.
[[noreturn]] void end_by_interrupt(int code) noexcept;

// Waits until the process is ended by another thread. Async-signal-safe.
[[noreturn]] void wait_for_end() noexcept;

// The interrupt `code` in words ("SIGTERM"; Windows "Ctrl+C") and the exit
// status that end_by_interrupt gives it as a shell shows it (143; Windows
// -1073741510). Async-signal-safe.
const char* interrupt_name(int code) noexcept;
long long interrupt_status(int code) noexcept;

// Writes the `n` bytes into a new file `temp` (replacing one of that name) and
// renames it over `target`; both from absolute_native_name. False when a step
// failed (the temporary file is then removed). Async-signal-safe: for what an
// interrupt leaves said.
bool write_native_file(const NativeChar* temp, const NativeChar* target, const char* bytes,
                       std::size_t n) noexcept;

// Writes the `n` bytes to standard error as they are, at once. Async-signal-safe.
void write_to_stderr(const char* bytes, std::size_t n) noexcept;

// True when standard error is a terminal (a person watches: progress is shown).
bool stderr_is_terminal();

// How the program's console is used, to know whether its window closes with
// the program (console.hpp: hold_own_window).
struct ConsoleUse {
  // No other process is attached to the console: Windows made it for this
  // program, started by a double-click or a drag onto it, and closes it when
  // the program ends. Never on POSIX, where a terminal outlives the program.
  bool alone = false;
  // Standard input is that console (not a file, a pipe or nothing).
  bool input_is_console = false;
  // The program runs where a person can see its window: not in a scheduled
  // task run whether the user is logged on or not, nor as a service.
  bool interactive = false;
};
ConsoleUse console_use();

// A write to a connection that the other end has closed fails with an error
// instead of ending the process (POSIX: SIGPIPE is ignored from now on;
// Windows has no such signal).
void ignore_broken_pipe();

// Standard input, output and error that the program was started without
// (closed by its parent) are opened on a device that refuses writes (POSIX:
// /dev/null for reading), so that a file the program opens never takes their
// place and receives its console lines; writing them fails as a closed pipe
// does. Nothing on Windows. Called at the start of main.
void guard_standard_streams() noexcept;

// Where the symbolic link at `path` leads, all links followed, as an absolute
// path; for a link to a file not made yet, the file it names when its folder
// exists. "" when `path` is not a link or leads nowhere (a folder missing, a
// loop). Always "" on Windows, where a product is replaced as it always was.
std::string link_target(const std::string& path);

// The program's arguments after its name. On Windows they are taken from the
// UTF-16 command line and given as UTF-8, so that a configuration name outside
// the ANSI code page still opens; elsewhere they are argv's bytes.
std::vector<std::string> arguments(int argc, char** argv);

// `word` as the shell reads it back as one argument, for a command a message
// gives to run: quoted when it holds what the shell would take otherwise (in
// a POSIX shell anything beyond letters, digits and _-./:=@%+,, a backslash
// among them; in Windows' command prompts a blank or one of &()^|<>").
std::string shell_word(std::string_view word);

// The local calendar time of `t`.
void local_time(std::time_t t, std::tm& out);

// The instant of the local calendar time `local` (tm_isdst -1: the offset in
// force then), in seconds since 1970 UTC: the inverse of local_time. May
// normalise `local`'s fields.
std::time_t from_local_time(std::tm& local);

// A block of `size` bytes (a multiple of 2 MB when large) whose pages the
// operating system provides as zero bytes when they are first touched: memory that is
// never touched costs nothing, and none is filled twice. Blocks of 2 MB or
// more start on a 2 MB boundary. nullptr when it cannot be reserved; released
// by free_zeroed with the same size.
void* allocate_zeroed(std::size_t size) noexcept;
void free_zeroed(void* block, std::size_t size) noexcept;

// Asks for huge pages for a block from allocate_zeroed that will be filled
// whole: a hint, where the kernel has them.
void advise_huge_pages(void* block, std::size_t size) noexcept;

}  // namespace quellix::platform
