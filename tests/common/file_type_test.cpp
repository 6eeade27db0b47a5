#include "common/file_type.hpp"

#include <gtest/gtest.h>

namespace quellix {
namespace {

TEST(FindFiletype, ThreeCharactersAfterTheFirstPoint) {
  struct Case {
    std::string name, want;
  };
  const Case cases[] = {
      {"level\\20200101_lvl.tb0", "tb0"},
      {"level\\20200101_lvl.nc", "nc "},
      {"level\\20200101_lvl.TB0", "TB0"},
      {"..\\level\\20200101_lvl.tb0", ".\\l"},  // a relative path's first point counts
      {"level\\x.tb0x", "tb0"},
      {"level\\x.ncdf", "ncd"},
      {"level\\noextension", "   "},
      {"", "   "},
      {std::string(224, 'a') + ".tb0", "tb0"},  // a point at character 225 still counts
      {std::string(225, 'a') + ".tb0", ".tb"},  // one at 226 does not: characters 226 to 228
      {std::string(230, 'a') + ".tb0", "aaa"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_type(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace quellix
