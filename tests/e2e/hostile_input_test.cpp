// Hostile input from the terminal: a resize to 40 x 10 and back in the
// middle of a run, and garbage bytes: unknown, broken and overlong escape
// sequences, mouse reports that hit nothing, invalid UTF-8, characters
// that code page 437 lacks, and plain random bytes.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <random>

#include "tests/e2e/campaign_support.h"

namespace {

using namespace e2e;
using namespace e2e::campaign;

constexpr int kSearchRow = 8;
constexpr int kSearchCol = 34;
constexpr int kReplaceRow = 10;
constexpr int kFieldCells = 20;

// The program started in a fresh directory of its own.
struct ProgramInDir {
  static HarnessOptions In(const TempDir& dir) {
    HarnessOptions options;
    options.cwd = dir.path();
    return options;
  }
  TempDir dir;
  TerminalHarness h{{WISSELMAX_BIN}, In(dir)};
};

TEST(HostileInput, ResizeTo40x10AndBackDuringARun) {
  TempDir dir;
  const std::vector<std::string> names = {"A.TXT", "B.TXT", "C.TXT", "D.TXT"};
  const std::string old = FixtureText(11, 2'000, 2);
  for (const std::string& name : names) WriteFile(dir.path() + "/" + name, old);
  HarnessOptions options;
  options.cwd = dir.path();
  TerminalHarness h({WISSELMAX_BIN}, options);
  ASSERT_TRUE(StartRun(h, Road{}));
  ASSERT_TRUE(h.WaitFor([&] { return StatusOf(h, "A.TXT") == kCheckMark; }));
  h.Resize(10, 40);
  ASSERT_TRUE(h.WaitForScreenText("Needs 80x23"));
  h.Settle(600);  // the run goes on meanwhile
  h.Resize(25, 80);
  ASSERT_EQ(WaitRunEnd(h, 20000), RunEnd::kReport);
  for (const std::string& name : names) {
    EXPECT_EQ(StatusOf(h, name), kCheckMark) << name;
    EXPECT_EQ(ReadFile(dir.path() + "/" + name), Replaced(old, "abc", "WXYZ")) << name;
  }
  EXPECT_EQ(h.Text(1, 1, 9), "Wisselmax");
  EXPECT_EQ(h.Text(25, 1, 9), " F1: Help");
  EXPECT_EQ(CloseAndQuit(h), 0);
  std::printf("bad input: a resize to 40 x 10 and back during a run\n");
}

// Pieces of garbage that no key of the dialog answers to; the letters are
// the only ones that type something.
const std::vector<std::string>& Garbage() {
  static const std::vector<std::string> pieces = {
      "\x1b[99~",          "\x1b[2;3;4q",       "\x1b[?25h",          "\x1b[>0c",       "\x1b[1;2P",
      "\x1bOq",            "\x1b[12\x01",       "\x1b[1;5\x02",       "\x1b[<64;3;3M",  "\x1b[<35;2;2M",
      "\x1b[<2;2;2M\x1b[<2;2;2m",               "\x1b[<0;#;9M",       "\x1b[<0;1M",     "\x1b[M`!!",
      "\x1b[<0;3;22;9M",   "\xff",             "\xfe",
      "\x80",              "\xc3",              "\xe2\x82\xac",       "\xf0\x9f\x98\x80", std::string(1, '\0'),
  };
  return pieces;
}

TEST(HostileInput, GarbageNeverTypesAWrongKey) {
  ProgramInDir program;
  TerminalHarness& h = program.h;
  ASSERT_TRUE(h.WaitForScreenText("Search for"));
  std::mt19937 rng(1234);
  int pieces = 0;
  std::size_t bytes = 0;
  for (int round = 0; round < 6; ++round) {
    std::string typed;
    for (int i = 0; i < 150; ++i) {
      std::string piece;
      if (rng() % 10 == 0 && typed.size() < kFieldCells - 1) {
        piece = std::string(1, static_cast<char>('a' + rng() % 26));
        typed += piece;
      } else {
        piece = Garbage()[rng() % Garbage().size()];
      }
      h.Send(piece);
      ++pieces;
      bytes += piece.size();
    }
    ASSERT_TRUE(h.WaitForText(kSearchRow, kSearchCol, typed + std::string(kFieldCells - typed.size(), ' ')))
        << "round " << round << ": typed \"" << typed << "\", the field shows \""
        << h.Text(kSearchRow, kSearchCol, kFieldCells) << "\"";
    h.Send(std::string(typed.size(), '\x7f'));
    ASSERT_TRUE(h.WaitForText(kSearchRow, kSearchCol, std::string(kFieldCells, ' ')));
  }
  // The focus never left the search field.
  h.Send("q\rz");
  EXPECT_TRUE(h.WaitForText(kReplaceRow, kSearchCol, "z"));
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(), 0);
  std::printf("bad input: %d garbage pieces (%zu bytes), no wrong key\n", pieces, bytes);
}

// A sequence longer than any the decoder knows is dropped whole.
TEST(HostileInput, OverlongEscapeSequenceTypesNothing) {
  ProgramInDir program;
  TerminalHarness& h = program.h;
  ASSERT_TRUE(h.WaitForScreenText("Search for"));
  h.Send("\x1b[" + std::string(40, '7') + "~x");
  EXPECT_TRUE(h.WaitForText(kSearchRow, kSearchCol, "x "));
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(), 0);
}

// The terminal turns these into signals; they end the program the way the
// signals do, with the terminal given back.
TEST(HostileInput, InterruptAndQuitKeysRestoreTheTerminal) {
  for (const char* key : {"\x03", "\x1c"}) {
    ProgramInDir program;
    TerminalHarness& h = program.h;
    ASSERT_TRUE(h.WaitForScreenText("Search for"));
    h.Send(key);
    EXPECT_EQ(h.WaitExit(), 128 + (key[0] == '\x03' ? SIGINT : SIGQUIT));
    EXPECT_TRUE(h.TerminalModesRestored());
    EXPECT_FALSE(h.AltScreen());
  }
}

TEST(HostileInput, RandomBytesNeverCrash) {
  TempDir dir;
  std::mt19937 rng(99);
  HarnessOptions options;
  options.cwd = dir.path();
  const std::vector<std::string> argv = Unprivileged({WISSELMAX_BIN}, dir.path());
  ASSERT_FALSE(argv.empty());
  std::size_t bytes = 0;
  int programs = 0;
  while (bytes < 200'000) {
    TerminalHarness h(argv, options);
    ++programs;
    ASSERT_TRUE(h.WaitForScreenText("Back-Up On"));
    std::optional<int> exit;
    for (int chunk = 0; chunk < 50 && !exit; ++chunk) {
      std::string garbage(1 + rng() % 400, '\0');
      // No path separators, so that whatever mask gets typed stays in this
      // directory, and none of the keys the terminal turns into signals.
      for (char& c : garbage) {
        do {
          c = static_cast<char>(rng());
        } while (c == '/' || c == '\\' || c == '\x03' || c == '\x1a' || c == '\x1c');
      }
      h.Send(garbage);
      bytes += garbage.size();
      h.Settle(5);
      exit = h.WaitExit(0);
    }
    if (!exit) {
      kill(h.Pid(), SIGTERM);
      exit = h.WaitExit();
      if (exit == 128 + SIGTERM) exit = 0;  // unless the last bytes ended it first
    }
    ASSERT_EQ(exit, 0) << "after " << bytes << " bytes";
    EXPECT_TRUE(h.TerminalModesRestored());
    EXPECT_FALSE(h.AltScreen());
  }
  std::printf("bad input: %zu random bytes over %d programs, no crash\n", bytes, programs);
}

}  // namespace
