// SIGINT, SIGTERM or SIGHUP while a file is handled: during its overwrite
// the program ends only once the file holds a whole text again, before it
// at once with the file untouched; either way with its work file removed,
// no record left open and the terminal given back.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/e2e/campaign_support.h"

namespace {

using namespace e2e;
using namespace e2e::campaign;
namespace fs = std::filesystem;

struct Ending {
  const char* name;
  bool backups;
  const char* phase;  // of the tracer: "commit" is the overwrite
  int sig;
};

void PrintTo(const Ending& e, std::ostream* out) { *out << e.name; }

std::vector<std::string> Program(bool backups, std::vector<std::string> tracer) {
  tracer.push_back(WISSELMAX_BIN);
  if (!backups) tracer.push_back("/n");
  return tracer;
}

// The stops the tracer counted in one phase of a report.
int StopsIn(const std::string& report, const std::string& phase) {
  std::istringstream in(ReadFile(report).value_or(""));
  std::string word;
  int stops = 0;
  while (in >> word >> stops) {
    if (word == phase) return stops;
  }
  return 0;
}

class SignalDuringACommit : public ::testing::TestWithParam<Ending> {};

TEST_P(SignalDuringACommit, EndsTheProgramOnlyWithTheFileWhole) {
  const Ending& e = GetParam();
  std::string old;
  for (int i = 0; i < 200'000; ++i) old += "a needle in a line of the text\r\n";
  const Road road{"needle", "PIN", "*.TXT"};
  TempDir reports;
  const std::string report = reports.path() + "/report";
  int stops = 0;
  {
    TempDir whole;
    WriteFile(whole.path() + "/B.TXT", old);
    HarnessOptions options;
    options.cwd = whole.path();
    TerminalHarness h(Program(e.backups, {Host("campaign_tracer"), "--report", report, "--"}), options);
    ASSERT_TRUE(StartRun(h, road));
    ASSERT_EQ(WaitRunEnd(h, 60000), RunEnd::kReport);
    CloseAndQuit(h);
    stops = StopsIn(report, e.phase);
  }
  ASSERT_GT(stops, 4) << e.phase;

  // In the overwrite, between its first write and the next, with blocks
  // still to go; elsewhere halfway through the phase's stops.
  const bool overwriting = std::string(e.phase) == "commit";
  const std::string at = overwriting ? "wrote:1" : e.phase + (":" + std::to_string(stops / 2));
  TempDir dir;
  WriteFile(dir.path() + "/B.TXT", old);
  HarnessOptions options;
  options.cwd = dir.path();
  TerminalHarness h(Program(e.backups, {Host("campaign_tracer"), "--report", report, "--kill-at", at, "--signal",
                                        std::to_string(e.sig), "--"}),
                    options);
  ASSERT_TRUE(StartRun(h, road));
  EXPECT_EQ(h.WaitExit(60000), 128 + e.sig);
  EXPECT_FALSE(h.AltScreen());
  EXPECT_TRUE(h.TerminalModesRestored());

  // In the overwrite, the new text goes on to its end, or with backups the
  // old one goes back, whichever is quicker.
  const std::string now = ReadFile(dir.path() + "/B.TXT").value_or("");
  if (overwriting) {
    EXPECT_TRUE(now == Replaced(old, "needle", "PIN") || (e.backups && now == old)) << "a whole text";
  } else {
    EXPECT_TRUE(now == old) << "the file was never touched";
  }
  if (!overwriting) {
    EXPECT_EQ(StopsIn(report, "commit"), 0) << "no byte written over the file after the signal";
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  // A backup, whole, is the only other file an overwrite leaves; a signal
  // before it leaves what the next start tidies (a hidden backup, a kept
  // copy and its record), never the work file.
  if (overwriting) {
    const std::vector<std::string> expected =
        e.backups ? std::vector<std::string>{"B.BAK", "B.TXT"} : std::vector<std::string>{"B.TXT"};
    EXPECT_EQ(left, expected);
    if (e.backups) {
      EXPECT_TRUE(ReadFile(dir.path() + "/B.BAK") == old);
    }
    // The next start has nothing to put right.
    TerminalHarness next({WISSELMAX_BIN}, options);
    const auto box = PassRecovery(next);
    EXPECT_FALSE(box.has_value()) << *box;
    next.Send("\x1b");
    EXPECT_EQ(next.WaitExit(), 0);
  } else {
    EXPECT_EQ(std::count(left.begin(), left.end(), "TEMP.$$$"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, SignalDuringACommit,
    ::testing::Values(Ending{"TermInTheOverwrite", true, "commit", SIGTERM},
                      Ending{"HupInTheOverwriteWithoutBackups", false, "commit", SIGHUP},
                      Ending{"IntWhileTheBackupIsMade", true, "backup", SIGINT},
                      Ending{"TermWhileTheNewTextIsWritten", false, "work", SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
