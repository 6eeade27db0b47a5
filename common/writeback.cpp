#include "common/writeback.hpp"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "common/ordered_work.hpp"
#include "common/platform.hpp"

namespace quellix::writeback {
namespace {

struct Request {
  int fd = -1;
  long long offset = 0;
  std::size_t n = 0;
};

class Worker {
 public:
  // Throws when no thread can be started: the caller then asks itself.
  void start(const Request& r) {
    const std::lock_guard lock(mutex_);
    if (!started_) {
      std::thread([this] { run(); }).detach();
      started_ = true;
    }
    queue_.push_back(r);
    ++pending_[r.fd];
    asked_.notify_one();
  }

  void settle(int fd) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return pending_.find(fd) == pending_.end(); });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      asked_.wait(lock, [this] { return !queue_.empty(); });
      // Requests that follow on in the same file are asked as one.
      Request r = queue_.front();
      queue_.pop_front();
      int taken = 1;
      while (!queue_.empty() && queue_.front().fd == r.fd &&
             queue_.front().offset == r.offset + static_cast<long long>(r.n)) {
        r.n += queue_.front().n;
        queue_.pop_front();
        ++taken;
      }
      lock.unlock();
      platform::start_writeback(r.fd, r.offset, r.n);
      lock.lock();
      if (const auto it = pending_.find(r.fd); it != pending_.end() && (it->second -= taken) <= 0) {
        pending_.erase(it);
      }
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable asked_, done_;
  std::deque<Request> queue_;
  std::map<int, int> pending_;  // requests per descriptor not yet done
  bool started_ = false;
};

// Never destroyed: its thread may still wait on it as the process ends.
Worker& worker() {
  static Worker* const w = new Worker();
  return *w;
}

}  // namespace

void start(int fd, long long offset, std::size_t n) noexcept {
  if (!platform::kStartsWriteback || n == 0) return;
  try {
    if (worth_threads(2, 1) >= 2) {
      worker().start({fd, offset, n});
      return;
    }
  } catch (...) {
    // No thread to be had: asked here.
  }
  platform::start_writeback(fd, offset, n);
}

void settle(int fd) noexcept {
  if (!platform::kStartsWriteback) return;
  try {
    worker().settle(fd);
  } catch (...) {
    // A worker that cannot be waited for was never started.
  }
}

}  // namespace quellix::writeback
