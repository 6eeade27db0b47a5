// One file's bytes at a time: the same bytes mapped or read, every kind of
// file that cannot be mapped read, and nothing for what cannot be opened.
#include "common/file_view.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

TEST_F(FileViewTest, MappedAndReadFilesGiveTheSameBytes) {
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += "02GA003,2020-01-01T00:05:00-05:00,1.5,,,1,,,,\r\n";
  bytes.push_back('\0');  // a NUL is a byte like any other
  bytes += "last line without its end";
  const std::string big = write("big.csv", bytes);
  const std::string small = write("small.csv", "ID,Date\n1,2\n");
  for (const std::size_t map_from : {std::size_t{1}, FileView::kMapFrom}) {
    FileView view(map_from);
    ASSERT_TRUE(view.open(big));
    EXPECT_TRUE(view.bytes() == bytes) << map_from;
    ASSERT_TRUE(view.open(small));  // the next file replaces the first
    EXPECT_EQ(view.bytes(), "ID,Date\n1,2\n");
    ASSERT_TRUE(view.open(big));
    EXPECT_EQ(view.bytes().size(), bytes.size());
    view.release();
    EXPECT_TRUE(view.bytes().empty());
  }
}

TEST_F(FileViewTest, WhatCannotBeMappedIsReadAndWhatCannotBeOpenedGivesNothing) {
  const std::string empty = write("empty.csv", "");
  std::filesystem::create_directory(dir_ / "folder.csv");
  FileView view(1);
  ASSERT_TRUE(view.open(empty));
  EXPECT_TRUE(view.bytes().empty());
  EXPECT_FALSE(view.open((dir_ / "folder.csv").string()));
  EXPECT_TRUE(view.bytes().empty());
  EXPECT_FALSE(view.open((dir_ / "missing.csv").string()));
  EXPECT_FALSE(view.open(""));
#ifndef _WIN32
  ASSERT_TRUE(view.open("/dev/null"));  // a device: read, not mapped
  EXPECT_TRUE(view.bytes().empty());
#endif
}

}  // namespace
}  // namespace quellix
