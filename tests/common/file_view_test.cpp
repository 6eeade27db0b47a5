// One file's bytes at a time, in one reused buffer: every byte of files of
// any size, a large file's buffer given back, and nothing for what cannot be
// opened.
#include "common/file_view.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/platform.hpp"
#include "tests/common/portable.hpp"

namespace quellix {
namespace {

class FileViewTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing::make_temp_dir("file_view_"); }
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

TEST_F(FileViewTest, EachFileGivesItsOwnBytes) {
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += "02GA003,2020-01-01T00:05:00-05:00,1.5,,,1,,,,\r\n";
  bytes.push_back('\0');  // a NUL is a byte like any other
  bytes += "last line without its end";
  const std::string big = write("big.csv", bytes);
  const std::string small = write("small.csv", "ID,Date\n1,2\n");
  FileView view;
  ASSERT_TRUE(view.open(big));
  EXPECT_TRUE(view.bytes() == bytes);
  ASSERT_TRUE(view.open(small));  // the next file replaces the first, never mixed with it
  EXPECT_EQ(view.bytes(), "ID,Date\n1,2\n");
  ASSERT_TRUE(view.open(big));
  EXPECT_TRUE(view.bytes() == bytes);
  view.release();
  EXPECT_TRUE(view.bytes().empty());
}

// A file larger than the buffer a view keeps is read whole, and the view
// reads the next file as well after giving that buffer back.
TEST_F(FileViewTest, AFileLargerThanTheKeptBufferIsReadWhole) {
  std::string bytes(FileView::kKeepCapacity + 4096, 'x');
  bytes.back() = '\n';
  const std::string huge = write("huge.csv", bytes);
  const std::string small = write("small.csv", "ID,Date\n");
  FileView view;
  ASSERT_TRUE(view.open(huge));
  EXPECT_EQ(view.bytes().size(), bytes.size());
  EXPECT_TRUE(view.bytes() == bytes);
  ASSERT_TRUE(view.open(small));
  EXPECT_EQ(view.bytes(), "ID,Date\n");
}

TEST_F(FileViewTest, WhatCannotBeOpenedGivesNothing) {
  const std::string empty = write("empty.csv", "");
  std::filesystem::create_directory(dir_ / "folder.csv");
  FileView view;
  ASSERT_TRUE(view.open(empty));
  EXPECT_TRUE(view.bytes().empty());
  EXPECT_FALSE(view.open((dir_ / "folder.csv").string()));
  EXPECT_EQ(view.error(), platform::kNotAFile);
  EXPECT_TRUE(view.bytes().empty());
  EXPECT_FALSE(view.open((dir_ / "missing.csv").string()));
  EXPECT_EQ(view.error(), ENOENT);
  EXPECT_FALSE(view.open(""));
#ifndef _WIN32
  // A device is not a file: never read (a terminal's read would wait).
  EXPECT_FALSE(view.open("/dev/null"));
  EXPECT_EQ(view.error(), platform::kNotAFile);
  EXPECT_TRUE(view.bytes().empty());
#endif
}

}  // namespace
}  // namespace quellix
