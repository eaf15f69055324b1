// --help, -h and --version answer before the terminal is touched: they need
// no terminal at all, and on one they send nothing but their text. /F runs
// without pauses and shows all a paced run shows.
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/terminal_harness.h"

namespace {

struct Outcome {
  std::string output;
  int exitCode = -1;
};

// Runs the program through the shell, without a terminal on any stream.
Outcome RunWithoutTerminal(const std::string& arguments, const std::string& redirections = "") {
  const std::string command = std::string(WISSELMAX_BIN) + " " + arguments + " </dev/null " + redirections;
  Outcome outcome;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return outcome;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) outcome.output.append(buffer, n);
  const int status = pclose(p);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::string TrimmedRight(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

TEST(CommandLineEndToEnd, HelpAndVersionPrintWithoutTouchingTheTerminal) {
  struct Case {
    std::vector<std::string> args;
    std::string firstLine;
  };
  const Case cases[] = {
      {{"--help"}, "Usage: wisselmax [/n] [/f] [/s] [/p] [/u [MASK]]"},
      {{"-h"}, "Usage: wisselmax [/n] [/f] [/s] [/p] [/u [MASK]]"},
      {{"--version"}, "wisselmax 1.0"},
      {{"/n", "--version"}, "wisselmax 1.0"},
  };
  for (const Case& c : cases) {
    std::string arguments;
    for (const std::string& a : c.args) arguments += " " + a;
    SCOPED_TRACE("wisselmax" + arguments);

    const Outcome piped = RunWithoutTerminal(arguments);
    EXPECT_EQ(piped.exitCode, 0);
    const std::vector<std::string> lines = Lines(piped.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.firstLine);

    // On a terminal of a type that has no description, so that even a look
    // at terminfo would show as an error.
    e2e::HarnessOptions options;
    options.term = "no-such-terminal";
    std::vector<std::string> argv{WISSELMAX_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    e2e::TerminalHarness h(argv, options);
    EXPECT_EQ(h.WaitExit(), 0);
    // The text and its line ends (LF becomes CR LF on the way), no other byte.
    EXPECT_EQ(h.BytesReceived(), piped.output.size() + lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(TrimmedRight(h.Row(static_cast<int>(i) + 1)), lines[i]);
    }
    EXPECT_TRUE(h.TerminalModesRestored());
  }
}

TEST(CommandLineEndToEnd, AnAnswerThatCannotBeWrittenIsAnError) {
  const Outcome full = RunWithoutTerminal("--version", "2>&1 >/dev/full");
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(full.output, "wisselmax: standard output: No space left on device\n");
}

TEST(CommandLineEndToEnd, AFastRunListsEveryNameWithItsStatusAndReports) {
  e2e::TempDir dir;
  for (int i = 1; i <= 9; ++i) dir.Write("F0" + std::to_string(i) + ".TXT", i % 2 ? "abc\r\n" : "none\r\n");
  dir.Write("G.EXE", "abc");
  dir.Write("H.BAK", "abc");
  e2e::HarnessOptions options;
  options.cwd = dir.path();
  e2e::TerminalHarness h({WISSELMAX_BIN, "/F"}, options);
  ASSERT_TRUE(h.WaitForText(25, 50, "Fast Run"));
  EXPECT_EQ(h.Attr(25, 50), 0x3E);
  EXPECT_EQ(h.Text(25, 35, 10), "Back-Up On");
  ASSERT_TRUE(h.WaitForText(8, 20, "Search for   :"));
  h.Send("abc\rx\r*.*\r\r");
  ASSERT_TRUE(h.WaitForText(17, 17, "         *** Press any key ***", 15000)) << h.Screen();

  for (int i = 1; i <= 9; ++i) {
    const int row = 4 + i;
    EXPECT_EQ(h.Text(row, 17, 7), "F0" + std::to_string(i) + ".TXT");
    // The check mark is U+221A, three bytes for one cell.
    EXPECT_EQ(h.Text(row, 28, i % 2 ? 1 : 9), i % 2 ? "\xe2\x88\x9a" : "No hits..") << row;
  }
  EXPECT_EQ(h.Text(14, 17, 30), "G.EXE    Not ASCII, skipped...");
  EXPECT_EQ(h.Text(15, 17, 33), "H.BAK    Back-Up file, skipped...");
  EXPECT_EQ(h.Text(16, 17, 27), "        Number of Hits :  5");
  EXPECT_EQ(dir.Read("F01.TXT"), "x\r\n");
  EXPECT_EQ(dir.Read("F01.BAK"), "abc\r\n");
  h.Send("q");
  ASSERT_TRUE(h.WaitForText(8, 20, "Search for   :abc"));
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(), 0);
}

}  // namespace
