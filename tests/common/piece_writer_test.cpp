// A file written in pieces on a thread of its own: every piece, in the order
// taken or given, whatever the thread count; the first failed write ends the writing
// and comes back from finish.
#include "common/piece_writer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "common/replace_file.hpp"
#include "tests/common/forced_threads.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PieceWriter, WritesEveryPieceInTheOrderTaken) {
  const fs::path dir =
      fs::temp_directory_path() / ("piece_writer_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  for (const int threads : {1, 2}) {
    const testing::ForcedThreads forced(threads);
    const fs::path target = dir / ("page" + std::to_string(threads) + ".html");
    int error = 0;
    std::unique_ptr<ReplacingFile> file = ReplacingFile::open(target.string(), error);
    ASSERT_TRUE(file) << error;
    std::string expected;
    {
      PieceWriter writer(*file);
      std::string piece;
      // Pieces of every size, an empty one among them, each made in the
      // memory the writer handed back, every third one given.
      for (int k = 0; k < 200; ++k) {
        piece.assign(static_cast<std::size_t>(k * 37 % 5000), static_cast<char>('a' + k % 26));
        piece += std::to_string(k) + '\n';
        if (k == 50) piece.clear();
        expected += piece;
        if (k % 3 == 0) {
          // Made ahead and given up: written, then freed by the writer.
          writer.give(std::string(piece));
        } else {
          writer.take(piece);
          EXPECT_TRUE(piece.empty()) << k;
        }
      }
      EXPECT_EQ(writer.finish(), 0) << threads;
    }
    bool held = false;
    ASSERT_EQ(file->commit(held), 0);
    EXPECT_EQ(read_file(target), expected) << threads << " thread(s)";
  }
  fs::remove_all(dir);
}

#ifndef _WIN32
TEST(PieceWriter, TheFirstFailedWriteComesBackAndEndsTheWriting) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const int threads : {1, 2}) {
    const testing::ForcedThreads forced(threads);
    int error = 0;
    std::unique_ptr<ReplacingFile> file = ReplacingFile::open("/dev/full", error);
    ASSERT_TRUE(file) << error;
    PieceWriter writer(*file);
    for (int k = 0; k < 20; ++k) {
      std::string piece(1000, 'x');
      writer.take(piece);
    }
    EXPECT_EQ(writer.finish(), ENOSPC) << threads;
    EXPECT_EQ(writer.finish(), ENOSPC) << "asked again";
  }
}
#endif

}  // namespace
}  // namespace quellix
