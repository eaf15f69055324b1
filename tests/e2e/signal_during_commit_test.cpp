// SIGINT, SIGTERM or SIGHUP while a file is handled: during its overwrite
// the program ends only once the file holds a whole text again, before it
// at once with the file untouched; either way with its work file removed,
// no record left open and the terminal given back. Ctrl+Z during the
// overwrite stops the program only once the file is whole; a file grown
// past the size limit fails as a write does, and the run goes on.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <regex>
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

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// SIGTSTP, sent while the file is torn (between the overwrite's first
// write and the next), comes to the program only once the file is whole: the tracer
// says in which phase each signal came. The tracer holds the stop no
// longer than it takes to see it (a stopped child of a tracer runs on),
// so the program then takes the terminal again and the run goes on.
TEST(SuspendDuringACommit, StopsOnlyOnceTheFileIsWhole) {
  std::string old;
  for (int i = 0; i < 100'000; ++i) old += "a needle in a line of the text\r\n";  // 3 MB: several writes
  const Road road{"needle", "PIN", "*.TXT"};
  for (const bool backups : {true, false}) {
    const std::string how = backups ? "with backups" : "without backups";
    TempDir dir;
    WriteFile(dir.path() + "/B.TXT", old);
    HarnessOptions options;
    options.cwd = dir.path();
    const std::string report = dir.path() + ".report";
    TerminalHarness h(Program(backups, {Host("campaign_tracer"), "--report", report, "--kill-at", "wrote:1", "--signal",
                                        std::to_string(SIGTSTP), "--"}),
                      options);
    ASSERT_TRUE(StartRun(h, road));
    ASSERT_EQ(WaitRunEnd(h, 60000), RunEnd::kReport) << how << "\n" << h.Screen();
    EXPECT_EQ(StatusOf(h, "B.TXT"), kCheckMark) << how;
    EXPECT_TRUE(h.AltScreen()) << how;
    EXPECT_NE(h.Output().find("\x1b[?1049l"), std::string::npos) << how << ": the terminal given back for the stop";
    EXPECT_EQ(CloseAndQuit(h), 0) << how;
    EXPECT_TRUE(ReadFile(dir.path() + "/B.TXT") == Replaced(old, "needle", "PIN")) << how;

    // The tracer's overwrite ends with the file's flush after its last write.
    const std::string said = ReadFile(report).value_or("");
    EXPECT_NE(said.find("fired commit"), std::string::npos) << how << "\n" << said;
    EXPECT_GT(StopsIn(report, "commit"), 4) << how << ": more writes after the first";
    fs::remove(report);
    const std::regex signalLine("signal (\\d+) (\\w+)");
    std::vector<std::pair<int, std::string>> came;
    for (auto it = std::sregex_iterator(said.begin(), said.end(), signalLine); it != std::sregex_iterator(); ++it) {
      came.emplace_back(std::stoi((*it)[1].str()), (*it)[2].str());
    }
    ASSERT_FALSE(came.empty()) << how << ": Ctrl+Z never came\n" << said;
    EXPECT_EQ(came.front().first, SIGTSTP) << how;
    for (const auto& [sig, phase] : came) EXPECT_NE(phase, "commit") << how << ": signal " << sig;
  }
}

// Under a file size limit between the old and the new length, the file
// fails as any write does: with backups its overwrite breaks off at the
// limit and the old text goes back, without backups the copy of its new
// text breaks off before anything is written over it. No signal ends the
// program, no error box stands for a status, and the next file is done.
TEST(FileSizeLimit, AFileGrownPastItFailsAsAWriteAndTheRunGoesOn) {
  std::string old;
  for (int i = 0; i < 10'000; ++i) old += "a needle in a line\r\n";  // 200 kB, 400 kB new
  const Road road{"needle", "PINPINPINPINPINPINPINPIN", "*.TXT"};
  for (const bool backups : {true, false}) {
    const std::string how = backups ? "with backups" : "without backups";
    TempDir dir;
    WriteFile(dir.path() + "/B.TXT", old);
    WriteFile(dir.path() + "/C.TXT", "one needle\r\n");
    HarnessOptions options;
    options.cwd = dir.path();
    options.fileSizeLimit = 300'000;
    TerminalHarness h(Program(backups, {}), options);
    ASSERT_TRUE(StartRun(h, road));
    ASSERT_EQ(WaitRunEnd(h, 20000), RunEnd::kReport) << how << "\n" << h.Screen();
    // Where the backup shares the file's blocks (btrfs, XFS) the new text
    // goes to the work file first, and that copy breaks off.
    const std::optional<std::string> status = StatusOf(h, "B.TXT");
    if (backups) {
      EXPECT_TRUE(status == "Write failed, file restored.." || status == "Write failed, skipped..") << *status;
    } else {
      EXPECT_EQ(status, "Write failed, skipped..");
    }
    EXPECT_EQ(StatusOf(h, "C.TXT"), kCheckMark) << how;
    EXPECT_EQ(CloseAndQuit(h), 0) << how;
    EXPECT_TRUE(ReadFile(dir.path() + "/B.TXT") == old) << how;
    EXPECT_EQ(ReadFile(dir.path() + "/C.TXT"), "one " + road.replace + "\r\n") << how;
    const std::vector<std::string> expected =
        backups ? std::vector<std::string>{"B.BAK", "B.TXT", "C.BAK", "C.TXT"} : std::vector<std::string>{"B.TXT", "C.TXT"};
    EXPECT_EQ(Listing(dir.path()), expected) << how;
  }
}

}  // namespace
