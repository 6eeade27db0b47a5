// What every wscfetch command starts with: CONFIG and the station list read
// through the run's own readers, today's entry and folder taken from CONFIG's
// last entry, today's year, and the lock on the download folder.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "Utilities/run_inputs.hpp"
#include "common/download_lock.hpp"
#include "common/files.hpp"
#include "common/platform.hpp"
#include "common/text.hpp"
#include "wscfetch/wscfetch_steps.hpp"

namespace quellix::wscfetch::detail {

// Fills `state` for the command that follows. The configuration is opened by the name
// enter_config_folder returns, not by opt.config. When a reader stops with a RunStop, run_wscfetch
// prints what was gathered in `console`.
void read_inputs(const Options& opt, const Clock& clock, RunConsole& console, RunState& state,
                 std::ostream& err) {
  // Set before open_run_inputs, so that the readers get a state that already holds this run's
  // clock, or a test's.
  state.clock = clock;
  const std::string config = enter_config_folder(opt.config, err, "wscfetch");
  PreambleSteps steps;
  steps.calendar = false;
  steps.level_thresholds = false;
  open_run_inputs(state, console, config, steps);
}

// Only the last entry counts. With ..\..\wsc\20261201\ON_ and 20261213 the folder becomes
// ..\..\wsc\20261213\. An Ending thrown here gives exit status 1.
TodayEntry today_target(const RunState& state, const std::string& today_yyyymmdd) {
  const std::string& cfg = state.config_name;
  // The emptiness test must come first: back() on an empty vector is undefined.
  if (state.entries.empty() || trim_right(state.entries.back()).empty()) {
    throw Ending{Outcome::inputs_unusable,
                 "wscfetch: " + cfg +
                     " has no download entry to take today's folder from (a line such as "
                     "..\\..\\wsc\\" +
                     today_yyyymmdd + "\\ON_ after the :outputFile line)"};
  }
  TodayEntry target;
  std::string error;
  if (!today_entry(state.entries.back(), today_yyyymmdd, target, error)) {
    throw Ending{Outcome::inputs_unusable, "wscfetch: " + cfg + ": " + error};
  }
  return target;
}

int today_year(const RunState& state) {
  int year = 0;
  // Reads at most four characters, so "20261213" gives 2026; the min keeps the end inside a
  // shorter text. Without leading digits the year stays 0.
  std::from_chars(
      state.today_yyyymmdd.data(),
      state.today_yyyymmdd.data() + std::min<std::size_t>(4, state.today_yyyymmdd.size()), year);
  return year;
}

// Returns only with the lock held; otherwise it throws an Ending, and the destructor does not run.
FolderLock::FolderLock(const TodayEntry& target, const Environment& env, std::ostream& err) {
  const std::string root = download_root(target.folder);
  const std::string file = native_path(download_lock_file(root));
  int error = 0;
  fd_ = wait_for_lock(
      file, false, env.lock_wait_ms,
      [&] {
        // Flushed at once, so the user sees the reason for the pause while it lasts.
        err << "wscfetch: another wscfetch is downloading into " << root
            << "; waiting for it to end (at most " << wait_text(env.lock_wait_ms) << ")\n"
            << std::flush;
      },
      error);
  if (fd_ >= 0) return;
  // EWOULDBLOCK means the lock was still held elsewhere when the wait ran out; any other error
  // means locking itself failed.
  if (error != EWOULDBLOCK) {
    throw Ending{Outcome::inputs_unusable, "wscfetch: cannot lock the download folder " + root +
                                               " (" + download_lock_file(root) +
                                               "): " + std::strerror(error)};
  }
  throw Ending{Outcome::folder_busy, "wscfetch: another wscfetch is still downloading into " +
                                         root + " after " + wait_text(env.lock_wait_ms) +
                                         ": nothing was fetched; run again when it has ended"};
}

// Also runs when an exception ends the command, so the object must live as long as the folder is
// being written.
FolderLock::~FolderLock() { platform::unlock_file(fd_); }

}  // namespace quellix::wscfetch::detail
