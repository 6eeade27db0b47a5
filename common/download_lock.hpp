// The lock of a download root, the folder that holds the dated download
// folders (..\..\wsc\): wscfetch holds it exclusively while it writes today's
// folder, and runs that read the downloads (quellix, quellix --check) hold it
// shared while they read, so that a run never reads a download half made and
// the runs of several watersheds never wait for each other.
//
// The lock is the operating system's lock on the file "wscfetch.lock" in the root
// (platform::try_lock_file); it ends with its process however the process
// ends. Only wscfetch creates that file: where it is missing, no wscfetch
// ever ran, and a reader takes no lock.
#pragma once

#include <functional>
#include <string>

namespace quellix {

// How long a program waits for the download root's lock before it gives up
// (wscfetch) or goes on without it (a run): 10 minutes, longer than a usual
// download of a watershed's stations.
inline constexpr int kDownloadLockWaitMs = 10 * 60 * 1000;

// The wait to use: kDownloadLockWaitMs, or for tests the milliseconds in the
// environment variable QUELLIX_TEST_DOWNLOAD_LOCK_WAIT_MS (0 to
// kDownloadLockWaitMs; any other value is ignored).
int download_lock_wait_ms();

// The download root of a dated folder ("..\\..\\wsc\\20261213\\" gives
// "..\\..\\wsc\\"; a dated folder without a parent gives "", the working
// directory), written as the entry writes it.
std::string download_root(const std::string& dated_folder);

// The lock file of a download root, written as the entry writes it ("..\\..\\wsc\\wscfetch.lock").
std::string download_lock_file(const std::string& root);

// Takes the lock on the file `file` (a platform path), shared or exclusive,
// trying again every 100 ms for at most `wait_ms`; `on_wait` is called once,
// at the first refusal, before the wait. The descriptor holding the lock
// (release it with platform::unlock_file), or -1 with `error` set:
// EWOULDBLOCK when the wait ended with the lock still held by another, else
// the error of try_lock_file or try_lock_file_shared (ENOENT when a shared
// lock's file is missing).
int wait_for_lock(const std::string& file, bool shared, int wait_ms,
                  const std::function<void()>& on_wait, int& error);

// Text of a wait: "10 minutes", "1 second", "2 seconds".
std::string wait_text(int ms);

}  // namespace quellix
