/*
 * Derives the lock file's path from a dated folder and polls for its lock until it is taken, fails
 * for another reason or the time runs out. The paths are handled purely as text. Waits are counted
 * in milliseconds and put into words separately.
 */
#include "common/download_lock.hpp"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/platform.hpp"

namespace quellix {

int download_lock_wait_ms() {
  const char* text = std::getenv("QUELLIX_TEST_DOWNLOAD_LOCK_WAIT_MS");
  if (text == nullptr) return kDownloadLockWaitMs;
  int ms = 0;
  const char* end = text + std::strlen(text);
  const auto r = std::from_chars(text, end, ms);
  if (r.ec != std::errc() || r.ptr != end || ms < 0 || ms > kDownloadLockWaitMs) {
    return kDownloadLockWaitMs;
  }
  return ms;
}

std::string download_root(const std::string& dated_folder) {
  std::string root = dated_folder;
  while (!root.empty() && (root.back() == '\\' || root.back() == '/')) root.pop_back();
  // With trailing separators gone, the last one left precedes the dated folder's own name: "a/b/"
  // becomes "a/b", then "a/".
  const std::size_t cut = root.find_last_of("\\/");
  root.resize(cut == std::string::npos ? 0 : cut + 1);
  return root;
}

std::string download_lock_file(const std::string& root) { return root + "wscfetch.lock"; }

int wait_for_lock(const std::string& file, bool shared, int wait_ms,
                  const std::function<void()>& on_wait, int& error) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  bool said = false;
  for (;;) {
    const int fd =
        shared ? platform::try_lock_file_shared(file, error) : platform::try_lock_file(file, error);
    if (fd >= 0 || error != EWOULDBLOCK) return fd;
    // Checked after the attempt, so a wait of 0 still tries once.
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    if (!said && on_wait) on_wait();
    said = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string wait_text(int ms) {
  if (ms >= 60000 && ms % 60000 == 0) {
    return std::to_string(ms / 60000) + (ms == 60000 ? " minute" : " minutes");
  }
  // Rounds up, so 1500 ms reads "2 seconds"; 90000 ms, not a whole number of minutes, reads "90
  // seconds".
  return std::to_string((ms + 999) / 1000) + (ms <= 1000 ? " second" : " seconds");
}

}  // namespace quellix
