// Work shared among threads and taken back in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quellix {

// Items 0..n-1, each done on a fixed thread and handed back to the calling
// thread in their order, through a ring of `slots` places for their results.
//
// Item k is done on thread owner(k) (0 is the calling thread, which does its
// items when it asks for them; the others start at once and keep at most the
// ring's room ahead of the caller). Which thread does an item never depends
// on timing, so neither do the results: an owner keeps the items that must
// see each other's effects in order. `work(item, slot, thread)` fills the
// slot; next() waits for the next item and gives its slot, which stays the
// caller's until the following next(). What a work call throws is rethrown
// by the next() that asks for its item.
class OrderedWork {
 public:
  using Owner = std::function<int(std::size_t item)>;
  using Work = std::function<void(std::size_t item, std::size_t slot, int thread)>;

  // Starts threads - 1 helper threads; when the operating system refuses one, every
  // item is done on the calling thread instead. REQUIRES: slots >= threads.
  OrderedWork(std::size_t items, int threads, std::size_t slots, Owner owner, Work work);
  // Stops the helpers and joins them. Contract: what `work` writes outlives
  // this object (declared before it, or its owner's destructor ends it first).
  ~OrderedWork();
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  // The slot of the next item, done. REQUIRES: fewer calls than items.
  std::size_t next();
  // The threads the items are done on (1 when no helper could start).
  int threads() const noexcept { return threads_; }

 private:
  struct Slot {
    bool ready = false;
    std::exception_ptr error;
  };
  int owner_of(std::size_t item) const { return threads_ == 1 ? 0 : owner_(item); }
  void help(int thread);
  void stop() noexcept;

  std::size_t items_;
  int threads_;
  Owner owner_;
  Work work_;
  std::vector<Slot> slots_;
  std::size_t next_ = 0;      // the item next() hands back
  std::size_t released_ = 0;  // the items before it have been let go
  bool go_ = false;           // every helper started: they may begin
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  std::condition_variable free_cv_;
  std::vector<std::thread> helpers_;
};

// The threads worth starting for work of `units` (files, blocks) when at
// least `per_thread` units should fall to each: QUELLIX_THREADS when set (at
// least 1), else the processor's cores, at most 8.
int worth_threads(std::size_t units, std::size_t per_thread);

}  // namespace quellix
