// A diagnostic file under debug\ (what the intake opened and what it passed
// over, for the operator who wants to know why an hour is missing).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quellix {

// When something other than a folder has the name debug\ in the working
// folder (a file saved as "debug"), what a person does about it: the debug
// files and the run's record go nowhere while it is there. Empty otherwise,
// a missing debug\ included (a watershed may choose to keep none).
std::string debug_folder_problem();

// A diagnostic file under debug\: created at the start of a run when missing,
// its content replaced only when the run has something to write to it.
// When it could not be opened at start (no debug folder), its lines are dropped.
class DebugFile {
 public:
  explicit DebugFile(std::string name) : name_(std::move(name)) {}
  ~DebugFile();
  DebugFile(const DebugFile&) = delete;
  DebugFile& operator=(const DebugFile&) = delete;

  // Creates the file when missing; leaves an existing one as it is.
  void open_at_start();
  // Empties the file now, so that it holds this run's lines only (none when
  // the run writes none). Nothing when the file could not be opened at start.
  void start_afresh();
  // Writes one line; the first line of a run replaces the earlier content.
  void write_line(std::string_view text);
  // False when the file could not be opened at start: its lines are dropped.
  bool usable() const noexcept { return usable_; }
  const std::string& name() const noexcept { return name_; }

 private:
  std::string name_;  // as Quellix writes it, e.g. "debug\quellix_info.txt"
  bool usable_ = false;
  std::FILE* file_ = nullptr;
};

}  // namespace quellix
