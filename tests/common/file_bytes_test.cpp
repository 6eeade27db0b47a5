// One file's bytes at a time, in one reused buffer: every byte of files of
// any size, a large file's buffer given back, and nothing for what cannot be
// opened.
#include "common/file_bytes.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/platform.hpp"
#include "tests/common/portable.hpp"

namespace quellix {
namespace {

class FileBytesTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing::make_temp_dir("file_bytes_"); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  std::filesystem::path dir_;
};

TEST_F(FileBytesTest, EachFileGivesItsOwnBytes) {
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += "02GA003,2020-01-01T00:05:00-05:00,1.5,,,1,,,,\r\n";
  bytes.push_back('\0');  // a NUL is a byte like any other
  bytes += "last line without its end";
  const std::string big = write("big.csv", bytes);
  const std::string small = write("small.csv", "ID,Date\n1,2\n");
  FileBytes file;
  ASSERT_TRUE(file.read(big));
  EXPECT_TRUE(file.bytes() == bytes);
  ASSERT_TRUE(file.read(small));  // the next file replaces the first, never mixed with it
  EXPECT_EQ(file.bytes(), "ID,Date\n1,2\n");
  ASSERT_TRUE(file.read(big));
  EXPECT_TRUE(file.bytes() == bytes);
  file.release();
  EXPECT_TRUE(file.bytes().empty());
}

// A file larger than the buffer that is kept is read whole, and the next
// file is read as well after giving that buffer back.
TEST_F(FileBytesTest, AFileLargerThanTheKeptBufferIsReadWhole) {
  std::string bytes(FileBytes::kKeepCapacity + 4096, 'x');
  bytes.back() = '\n';
  const std::string huge = write("huge.csv", bytes);
  const std::string small = write("small.csv", "ID,Date\n");
  FileBytes file;
  ASSERT_TRUE(file.read(huge));
  EXPECT_EQ(file.bytes().size(), bytes.size());
  EXPECT_TRUE(file.bytes() == bytes);
  ASSERT_TRUE(file.read(small));
  EXPECT_EQ(file.bytes(), "ID,Date\n");
}

TEST_F(FileBytesTest, WhatCannotBeOpenedGivesNothing) {
  const std::string empty = write("empty.csv", "");
  std::filesystem::create_directory(dir_ / "folder.csv");
  FileBytes file;
  ASSERT_TRUE(file.read(empty));
  EXPECT_TRUE(file.bytes().empty());
  EXPECT_FALSE(file.read((dir_ / "folder.csv").string()));
  EXPECT_EQ(file.error(), platform::kNotAFile);
  EXPECT_TRUE(file.bytes().empty());
  EXPECT_FALSE(file.read((dir_ / "missing.csv").string()));
  EXPECT_EQ(file.error(), ENOENT);
  EXPECT_FALSE(file.read(""));
#ifndef _WIN32
  // A device is not a file: never read (a terminal's read would wait).
  EXPECT_FALSE(file.read("/dev/null"));
  EXPECT_EQ(file.error(), platform::kNotAFile);
  EXPECT_TRUE(file.bytes().empty());
#endif
}

}  // namespace
}  // namespace quellix
