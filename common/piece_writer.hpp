// Writes a file made in pieces on a thread of its own, while the next
// pieces are made: the making and the writing overlap.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace quellix {

class ReplacingFile;

class PieceWriter {
 public:
  // Writes to `file`, which must outlive this writer. With one thread asked
  // for (QUELLIX_THREADS=1), or none to be had, each piece is written as it
  // is taken.
  explicit PieceWriter(ReplacingFile& file);
  ~PieceWriter();  // waits for the pieces taken
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  // Takes `piece` to be written after those taken before, leaving in its
  // place an empty string with the memory of an earlier piece. At most one
  // piece waits for the thread: the memory stays that of three pieces.
  void take(std::string& piece);

  // Takes `piece` to be written and then freed on the writing thread: for
  // pieces made ahead, whose memory nothing needs afterwards.
  void give(std::string&& piece);

  // Waits until every piece taken is written: 0, or the errno value of the
  // first write that failed (nothing after it is written).
  int finish();

 private:
  void write(const std::string& piece);
  void run();
  void hand(std::string& piece, bool given);

  ReplacingFile& file_;
  int error_ = 0;  // the writing thread's, read once it has ended
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string waiting_;  // the piece next to be written, or a spare one
  bool full_ = false;    // `waiting_` holds a piece
  bool given_ = false;   // that piece is freed once written, not kept as the spare
  bool done_ = false;
  std::thread thread_;
};

}  // namespace quellix
