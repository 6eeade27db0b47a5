// A file that replaces its target only when it is complete.
//
// Products, downloaded files and rewritten configurations are written under a
// temporary name in the target's own folder and renamed over the target once
// every byte is on disk, so that a reader (the model, a run, a person) sees
// either the old file or the whole new one, never a half-written file.
//
// - The temporary file is "<target>.tmp<pid>_<n>", created exclusively beside
//   the target so that the final rename is atomic on the same file system.
// - A target that is a symbolic link (POSIX) stays a link: the file it leads
//   to is the one replaced, from a temporary file beside that file.
// - It takes the permission bits of the file it replaces; a new file gets
//   0666 less the umask. Owner and group are those of the running user.
// - A target that exists and is not a regular file (a device such as
//   /dev/null, a pipe), or a Windows device name (NUL, CON, COM1: see
//   platform::device_name), has nothing to replace: it is written in place.
// - A target that the running user may not write, or that another program
//   holds open so that it cannot be replaced (Windows), is refused at `open`.
// - Destroyed before `commit` succeeded, it removes its temporary file: the
//   target stays as it was. It never throws.
// - Files that belong together (a run's products) are completed one by one
//   with `finish`, checked with `check_replaceable`, and only then renamed
//   with `commit`, so that one that cannot be replaced is found before any
//   target has changed.
// - While it is open, an interrupt that ends the program removes its
//   temporary file (interrupt.hpp). One left by a program killed outright is
//   found by `left_temporaries` and removed by the next run.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quellix {

// Why a file could not be written, for messages: "another program holds it
// open" when `held`, "no program reads this named pipe" for ENXIO (the only
// cause of it when writing files), else the system's text for `error`.
std::string write_problem(int error, bool held);

// The documents that programs write where a person names the file: a file
// already there that is not one is someone's data (a configuration, a
// product, a provider's file) named by a slip of the hand, and is kept.
enum class Document { html_page, svg_chart };

// Why the file at `path` (a platform path) must not be replaced by a `kind`
// document, or "" when it may: there is no file, it is empty, it is not a
// regular file (a device, a pipe: written in place), or it is one already:
// its first 512 bytes, after a byte-order mark and blanks, begin with '<' and
// hold "<html" or "<!doctype html" (a page) or "<svg" and no "<html" (a
// chart), in any case. Else "the file there is not an HTML page, and is kept"
// or its like.
std::string kept_file(const std::string& path, Document kind);

class ReplacingFile {
 public:
  // Opens a temporary file for the target at `path` (a platform path, see
  // native_path). Returns nullptr and sets `error` (an errno value) when it
  // cannot: a folder, a missing folder, no permission, a file held open
  // (then `held`, when given, is set, as check_target sets it).
  static std::unique_ptr<ReplacingFile> open(const std::string& path, int& error,
                                             bool* held = nullptr);

  // 0 when the file at `path` could be replaced now (or does not exist), else
  // an errno value: EISDIR for a folder, the refusal to write it (a read-only
  // file), or EACCES with `held` set when another program holds it open so
  // that it cannot be replaced (Windows). The checks `open` makes.
  static int check_target(const std::string& path, bool& held);

  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Appends `n` bytes. 0 or an errno value (disk full, file size limit: EFBIG).
  int write(const char* data, std::size_t n);

  // Puts the bytes on disk (fsync), closes and renames the temporary file over
  // the target. 0 or an errno value; on failure the temporary file is removed
  // and the target is untouched. `held` tells that the rename was refused
  // because another program holds the target open (Windows).
  // `at_rename`, when given, tells whether the failure came at the rename
  // rather than while the bytes were put on disk.
  int commit(bool& held, bool* at_rename = nullptr);

  // The first half of `commit`: puts the bytes on disk and closes the
  // temporary file, which stays under its temporary name until `commit`
  // renames it. 0 or an errno value; on failure the temporary file is removed.
  int finish();

  // check_target for this file's target; 0 for a target written in place.
  int check_replaceable(bool& held) const;

  // Closes and removes the temporary file; the target stays as it was.
  void discard() noexcept;

  const std::string& path() const noexcept { return path_; }
  // Empty when the target is written in place.
  const std::string& temp_path() const noexcept { return temp_; }

 private:
  ReplacingFile() = default;

  int fd_ = -1;
  int slot_ = -1;          // the temporary file's slot in the interrupt's table
  long long written_ = 0;  // bytes written so far
  bool finished_ = false;  // every byte on disk, the temporary file closed
  std::string path_;       // the target, as named
  std::string dest_;       // the file renamed over: the target, or where its link leads
  std::string temp_;       // empty when written in place
};

// A temporary file of a ReplacingFile left beside its target by a process
// that no longer runs.
struct LeftTemporary {
  std::size_t target = 0;  // its target's index in the list searched
  std::string suffix;      // ".tmp<pid>_<n>": the file's name is the target's and this
};

// The files beside each of `targets` (platform paths) whose name is exactly
// the target's name, ".tmp", digits, "_", digits, and whose process id (the
// first digits) is not that of a running process: left by a program killed
// outright, or one whose interrupt came before its file was registered. The
// temporary file of a process that runs (this one, another run writing the
// same targets now, or an unrelated process that now has that id) is never
// among them. In the order of `targets`, then of the names.
std::vector<LeftTemporary> left_temporaries(const std::vector<std::string>& targets);

// "<n> temporary file(s) left by interrupted runs: " and the first few of
// `names`, then how many more.
std::string left_temporaries_text(const std::vector<std::string>& names);

}  // namespace quellix
