#include "common/ordered_work.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "common/platform.hpp"

namespace quellix {

int worth_threads(std::size_t units, std::size_t per_thread) {
  constexpr int kMaxThreads = 8;
  // Unasked, at most 4: every item is handed from its thread to the one that
  // takes the items in order, and past 3 or 4 threads the hand-offs cost more
  // than the threads gain (a national run of 1,500 stations on 15 cores:
  // 0.26 s on 1 thread, 0.21 s on 3 or 4, 0.30 s on 8).
  constexpr int kDefaultThreads = 4;
  int threads = std::min(platform::usable_cores(), kDefaultThreads);
  if (const char* forced = std::getenv("QUELLIX_THREADS"); forced != nullptr && *forced != '\0') {
    threads = std::atoi(forced);
  }
  threads = std::clamp(threads, 1, kMaxThreads);
  while (threads > 1 && units < per_thread * static_cast<std::size_t>(threads)) --threads;
  return threads;
}

OrderedWork::OrderedWork(std::size_t items, int threads, std::size_t slots, Owner owner, Work work)
    : items_(items),
      threads_(std::max(threads, 1)),
      owner_(std::move(owner)),
      work_(std::move(work)),
      slots_(std::max<std::size_t>(slots, 1)) {
  try {
    for (int t = 1; t < threads_; ++t) helpers_.emplace_back([this, t] { help(t); });
  } catch (const std::system_error&) {
    // The helpers that started have not begun (they wait for `go_`): they
    // stop, and the caller does every item.
    stop();
    helpers_.clear();
    stopping_ = false;
    threads_ = 1;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    go_ = true;
  }
  free_cv_.notify_all();
}

OrderedWork::~OrderedWork() { stop(); }

void OrderedWork::stop() noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  free_cv_.notify_all();
  for (std::thread& t : helpers_) {
    if (t.joinable()) t.join();
  }
}

void OrderedWork::help(int thread) {
  for (std::size_t item = 0; item < items_; ++item) {
    if (owner_(item) != thread) continue;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // With 4 slots and items 0 and 1 released, item 5 may start, but item 6 must wait: its slot,
      // 2, still belongs to item 2.
      free_cv_.wait(lock, [&] { return stopping_ || (go_ && item < released_ + slots_.size()); });
      if (stopping_) return;
    }
    const std::size_t s = item % slots_.size();
    std::exception_ptr error;
    try {
      work_(item, s, thread);
    } catch (...) {
      // An exception that left the thread's function would end the program, so it is kept for
      // next() to rethrow.
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[s].error = error;
      slots_[s].ready = true;
    }
    ready_cv_.notify_one();
    if (error) return;
  }
}

std::size_t OrderedWork::next() {
  if (next_ > 0 && threads_ > 1) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Cleared under the same lock that moves released_, before a helper can refill the slot.
      slots_[(next_ - 1) % slots_.size()].ready = false;
      released_ = next_;
    }
    free_cv_.notify_all();
  }
  const std::size_t item = next_++;
  const std::size_t s = item % slots_.size();
  if (owner_of(item) == 0) {
    work_(item, s, 0);
    return s;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  ready_cv_.wait(lock, [&] { return slots_[s].ready; });
  if (slots_[s].error) std::rethrow_exception(slots_[s].error);
  return s;
}

}  // namespace quellix
