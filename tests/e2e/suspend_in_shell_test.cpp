// Ctrl+Z and `fg` as a user types them, in an interactive bash on the
// terminal: the program comes back as it was, its cursor included.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/e2e/terminal_harness.h"

namespace {

using e2e::CursorShape;
using e2e::TerminalHarness;

TEST(SuspendInShell, FgBringsTheCursorBackAtItsFieldInItsShape) {
  e2e::TempDir dir;
  e2e::HarnessOptions options;
  options.cwd = dir.path();
  options.env = {"PS1=$ "};
  TerminalHarness h({"/bin/bash", "--norc", "--noprofile", "-i"}, options);
  ASSERT_TRUE(h.WaitForScreenText("$ ")) << h.Screen();
  h.Send(std::string(WISSELMAX_BIN) + "\r");
  ASSERT_TRUE(h.WaitForText(8, 20, "Search for   :")) << h.Screen();
  struct Round {
    const char* keys;  // typed before the suspend
    std::pair<int, int> cursor;
    CursorShape shape;
    const char* what;
  };
  const Round rounds[] = {
      {"abc", {8, 37}, CursorShape::kUnderline, "overwrite, in the search field"},
      {"\x1b[2~\r", {10, 34}, CursorShape::kBlock, "insert, in the replace field"},
  };
  for (const Round& r : rounds) {
    h.Send(r.keys);
    ASSERT_TRUE(h.WaitFor([&] { return h.CursorVisible() && h.CursorCell() == r.cursor && h.Shape() == r.shape; }))
        << r.what << "\n" << h.Screen();
    h.Send("\x1a");  // Ctrl+Z
    ASSERT_TRUE(h.WaitFor([&] { return !h.AltScreen() && h.Screen().find("Stopped") != std::string::npos; }))
        << r.what << "\n" << h.Screen();
    h.Send("fg\r");
    ASSERT_TRUE(h.WaitFor([&] { return h.AltScreen() && h.Text(8, 20, 17) == "Search for   :abc"; })) << r.what;
    EXPECT_TRUE(h.CursorVisible()) << r.what;
    EXPECT_EQ(h.CursorCell(), r.cursor) << r.what;
    EXPECT_EQ(h.Shape(), r.shape) << r.what;
  }
  h.Send("\x1b");  // the program ends, then the shell
  ASSERT_TRUE(h.WaitFor([&] { return !h.AltScreen(); }));
  h.Send("exit\r");
  EXPECT_EQ(h.WaitExit(), 0);
}

}  // namespace
