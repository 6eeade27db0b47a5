// What an interrupt leaves behind: nothing of this program's own.
//
// A program interrupted while it writes (POSIX: SIGINT, SIGTERM, SIGHUP;
// Windows: Ctrl+C, Ctrl+Break, the console window closed) removes the
// temporary files of its ReplacingFiles that are still open, then ends as the
// interrupt would have ended it (POSIX: by the signal, 128 + its number from a
// shell; Windows: STATUS_CONTROL_C_EXIT). The targets stay as they were.
//
// - The live temporary files are kept in a table of fixed size, as absolute
//   names in the operating system's own characters, so that the handler neither
//   allocates nor converts. Each slot has an atomic state (free, being filled,
//   live, taken by the handler): the handler reads only a slot it took from
//   live, and nobody writes a slot after that, so an interrupt that arrives
//   while a slot changes never reads a half-written name.
// - A name is registered before its file is made and forgotten after its file
//   is renamed or removed: at any moment every temporary file on disk is in the
//   table (a name in the table without its file is harmless to remove).
// - A file that does not fit the table (more live temporaries than slots, a
//   name too long) is left to the next run's sweep (left_temporaries in
//   replace_file.hpp), as is the file of a program killed outright.
// - Files that change together are renamed inside a Hold: an interrupt that
//   comes then waits until the Hold ends, so that they are all renamed or none.
// - A program may leave last words (set_last_words): after the temporary files
//   are removed, the handler calls them with the interrupt's code, so that
//   what the program stored or recorded is said truly (wscfetch's line, the
//   run's record).
// - Once a program settles its end (settle), its record and page say how it
//   ends: an interrupt that comes after is let go, so that the process never
//   ends otherwise than they say.
#pragma once

#include <cstddef>
#include <string>

namespace quellix::interrupt {

// Installs the handlers. Once per program, at its start; later calls do nothing.
void install();

// Registers the temporary file `path` (a platform path, relative to the working
// directory) before it is made. The slot for `forget`; -1 when it could not be
// registered (the table is full, the name too long). While an interrupt ends
// the program (on another thread), it waits for that end: no file is made then.
int remember(const std::string& path) noexcept;

// Forgets a slot of `remember` (nothing for a negative one), after the file was
// renamed over its target or removed.
void forget(int slot) noexcept;

// True once an interrupt is ending the program: a file made since should be
// removed by the code that made it, which then waits for the end.
bool ending() noexcept;

// Waits for the end of the program when an interrupt is ending it; returns at
// once otherwise.
void wait_if_ending() noexcept;

// While a Hold lives, an interrupt waits; when the Hold ends, a waiting
// interrupt removes the live temporary files and ends the program. One Hold at
// a time, on one thread. Made while an interrupt is ending the program on
// another thread, it waits for that end.
class Hold {
 public:
  Hold() noexcept;
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
};

// The last words of an interrupted program: called by the handler with the
// interrupt's code, after the temporary files are removed and before the end.
// They must be async-signal-safe (platform.hpp: write_to_stderr,
// write_native_file). nullptr: none. The latest call wins.
using LastWords = void (*)(int code) noexcept;
void set_last_words(LastWords words) noexcept;

// From now on an interrupt no longer ends the program, nor one that waits for
// a Hold: the program's end is decided and its record says it. Called while
// an interrupt is ending the program (on another thread), it waits for that
// end.
void settle() noexcept;

// How many temporary files are registered now (tests).
std::size_t live_count() noexcept;

}  // namespace quellix::interrupt
