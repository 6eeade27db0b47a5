// The disk's work on bytes a file was given, started on a thread of its own.
// Asking for it takes the system a while (it finds the file's blocks and
// queues them): done beside the writer, neither the writer waits for the
// asking nor the sync at the end for the disk.
#pragma once

#include <cstddef>

namespace quellix::writeback {

// Asks for `n` bytes of `fd` from `offset`, already written, to be started
// for the disk (platform::start_writeback). With one thread asked for
// (QUELLIX_THREADS=1), or none to be had, asks at once.
void start(int fd, long long offset, std::size_t n) noexcept;

// Returns once nothing asked for `fd` is waiting or under way: called
// before `fd` is closed, so that no request outlives its file.
void settle(int fd) noexcept;

}  // namespace quellix::writeback
