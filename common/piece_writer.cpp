/*
 * Passes text pieces to a helper thread that writes them to the file in order while the caller
 * builds the next. One slot, guarded by the mutex, links the two: hand fills it, run empties it
 * and writes outside the lock. Without a helper, hand writes each piece itself.
 */
#include "common/piece_writer.hpp"

#include <system_error>
#include <utility>

#include "common/ordered_work.hpp"
#include "common/replace_file.hpp"

namespace quellix {

PieceWriter::PieceWriter(ReplacingFile& file) : file_(file) {
  if (worth_threads(2, 1) < 2) return;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // Each piece written as it is taken.
  }
}

PieceWriter::~PieceWriter() { finish(); }

// After the first error later pieces are dropped; finish reads error_ only after the join, so it
// needs no lock.
void PieceWriter::write(const std::string& piece) {
  if (error_ == 0 && !piece.empty()) error_ = file_.write(piece.data(), piece.size());
}

void PieceWriter::take(std::string& piece) { hand(piece, false); }

void PieceWriter::give(std::string&& piece) {
  std::string given = std::move(piece);
  hand(given, true);
}

void PieceWriter::hand(std::string& piece, bool given) {
  if (!thread_.joinable()) {
    write(piece);
    if (given) {
      std::string().swap(piece);
    } else {
      piece.clear();
    }
    return;
  }
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !full_; });
    // The swap also brings back the spare buffer run left in the slot, for take's caller to
    // refill.
    std::swap(waiting_, piece);
    full_ = true;
    given_ = given;
  }
  changed_.notify_all();
  piece.clear();
}

void PieceWriter::run() {
  std::string piece;  // the one being written; its memory goes back as the spare
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return full_ || done_; });
    // A full slot outranks done_, so a piece handed over just before finish is still written.
    if (!full_) return;
    piece.clear();
    std::swap(piece, waiting_);
    const bool given = given_;
    full_ = false;
    lock.unlock();
    changed_.notify_all();
    write(piece);
    // A given piece's memory is freed here, off the thread that makes them.
    if (given) std::string().swap(piece);
    lock.lock();
  }
}

int PieceWriter::finish() {
  if (thread_.joinable()) {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  return error_;
}

}  // namespace quellix
