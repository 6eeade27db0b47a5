// The run console's copy of what it told on standard error, and the wait for
// Enter at the end of a program whose window is its own.
#include "common/console.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace quellix {
namespace {

TEST(RunConsole, KeepsWhatWentToStandardErrorInOrder) {
  std::ostringstream out, err;
  RunConsole console(out, err, false);
  console << "a console line\n";
  console.warnings() << "warning: first\n";
  console.told_only() << "  a line kept, not shown\n";
  console.warnings_untold() << "shown, not kept\n";
  console.warnings() << "warning: " << 2 << '\n';
  console.flush();
  EXPECT_EQ(out.str(), "a console line\n");
  EXPECT_EQ(err.str(), "warning: first\nshown, not kept\nwarning: 2\n");
  EXPECT_EQ(console.told(), "warning: first\n  a line kept, not shown\nwarning: 2\n");
}

TEST(ConsoleWait, OnlyAWindowOfItsOwnWithAPersonAtItWaits) {
  struct Case {
    const char* name;
    platform::ConsoleUse use;
    bool waits;
  };
  const Case cases[] = {
      {"started by a double-click or a drag", {true, true, true}, true},
      {"its own console, input from a file or a pipe", {true, false, true}, false},
      {"from a console or a script: the console is shared", {false, true, true}, false},
      {"a scheduled task, output to a log", {false, false, true}, false},
      {"a task run whether the user is logged on or not", {true, true, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(holds_window(c.use), c.waits);
    std::ostringstream err;
    std::istringstream in("\nnext line\n");
    hold_own_window(err, in, c.use);
    EXPECT_EQ(err.str(), c.waits ? "Press Enter to close this window.\n" : "");
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, c.waits ? "next line" : "");  // the Enter taken, nothing more
  }
  // An input that ends without a line (a closed console) ends the wait too.
  std::ostringstream err;
  std::istringstream empty;
  hold_own_window(err, empty, {true, true, true});
  EXPECT_EQ(err.str(), "Press Enter to close this window.\n");
}

#ifndef _WIN32
TEST(ConsoleWait, ATerminalOutlivesTheProgram) {
  const platform::ConsoleUse use = platform::console_use();
  EXPECT_FALSE(use.alone);
  EXPECT_FALSE(holds_window(use));
}
#endif

}  // namespace
}  // namespace quellix
