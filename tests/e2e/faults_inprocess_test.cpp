// Makes each kind of system call the engine makes fail in turn, at its
// first, second, ... call of a whole run of the real program, until the
// run no longer reaches it: with ENOSPC, EIO and EACCES, and writes that
// store only half of what they were given. Every run must end either as a
// clean run does, or with the error box showing the errno's text, or with
// a status text that tells what became of the file; and every file must be
// old or new, or kept, as after a kill; after the error box, "Ja" and a
// run over the same files must do them all.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

#include "tests/e2e/campaign_outcome.h"
#include "tests/e2e/campaign_support.h"

namespace {

using namespace e2e;
using namespace e2e::campaign;

constexpr int kWorkers = 8;

struct Injection {
  std::string call;
  std::string error;  // ENOSPC, EIO, EACCES or short
  int nth;
};

int ErrnoOf(const std::string& error) {
  return error == "ENOSPC" ? ENOSPC : error == "EIO" ? EIO : error == "EACCES" ? EACCES : 0;
}

struct Setting {
  const char* name;
  bool backups;
  std::string folder;  // of the files, beneath the work file's directory
};

void PrintTo(const Setting& s, std::ostream* out) { *out << s.name; }

std::vector<FixtureFile> Fixture(const Setting& s) {
  const std::string hits = FixtureText(7, 40'000, 3);
  const std::string none = FixtureText(8, 2'000, 0);
  return {{s.folder + "A.TXT", hits, Replaced(hits, "abc", "WXYZ"), s.folder + "A.BAK", "an earlier backup of A\r\n"},
          {s.folder + "B.TXT", none, none, s.folder + "B.BAK", std::nullopt}};
}

std::vector<std::string> Program(const Setting& s, std::vector<std::string> options) {
  std::vector<std::string> argv = {Host("campaign_faults")};
  argv.insert(argv.end(), options.begin(), options.end());
  if (!s.backups) argv.push_back("/n");
  return argv;
}

// After "Ja" the dialog holds the texts of the interrupted run, and a run
// over the same files must now do all of them.
void RunAgainAfterYes(TerminalHarness& h, const std::vector<FixtureFile>& files, const std::string& dir,
                      std::vector<std::string>& violations) {
  h.Send("\r");
  if (!h.WaitForScreenText("Search for")) {
    violations.push_back("no dialog after \"Ja\"");
    return;
  }
  h.Send("\r\r\r\r");
  if (WaitRunEnd(h, 20000) != RunEnd::kReport) {
    violations.push_back("the run after \"Ja\" did not end with the report");
    return;
  }
  const auto disk = Snapshot(dir);
  for (const FixtureFile& f : files) {
    const auto found = disk.find(f.name);
    if (found == disk.end() || found->second != f.newText) {
      violations.push_back("the run after \"Ja\" left " + f.name + " without its new text");
    }
  }
  if (CloseAndQuit(h) != 0) violations.push_back("no exit code 0 after the run after \"Ja\"");
}

class FaultsInProcess : public ::testing::TestWithParam<Setting> {
 protected:
  // The calls of each kind in a clean run.
  std::map<std::string, int> CountCalls() {
    TempDir dir, reports;
    WriteFixture(dir.path(), Fixture(GetParam()));
    const std::string report = reports.path() + "/count";
    HarnessOptions options;
    options.cwd = dir.path();
    {
      TerminalHarness h(Program(GetParam(), {"--count", report}), options);
      if (!StartRun(h, Road{"abc", "WXYZ", GetParam().folder + "*.*"}) || WaitRunEnd(h, 20000) != RunEnd::kReport) {
        return {};
      }
      CloseAndQuit(h);
    }
    std::map<std::string, int> counts;
    std::istringstream in(ReadFile(report).value_or(""));
    std::string call;
    int count = 0;
    while (in >> call >> count) counts[call] = count;
    return counts;
  }

  void RunWith(const Injection& fault) {
    const bool backups = GetParam().backups;
    TempDir dir, reports;
    const std::vector<FixtureFile> files = Fixture(GetParam());
    WriteFixture(dir.path(), files);
    const std::string report = reports.path() + "/report";
    const std::string point = fault.call + ":" + std::to_string(fault.nth) + ":" + fault.error;
    HarnessOptions options;
    options.cwd = dir.path();
    std::vector<std::string> violations;
    std::string outcome;
    {
      TerminalHarness h(Program(GetParam(), {"--fail", point, "--report", report}), options);
      ASSERT_TRUE(StartRun(h, Road{"abc", "WXYZ", GetParam().folder + "*.*"})) << point << ": " << h.Screen();
      const RunEnd end = WaitRunEnd(h, 20000);
      const auto disk = Snapshot(dir.path());
      DiskVerdict verdict = JudgeDisk(disk, files, backups);
      violations = verdict.violations;
      outcome = JudgeRunEnd(h, end, disk, files, MappedErrorText(ErrnoOf(fault.error)),
                            [&] { RunAgainAfterYes(h, files, dir.path(), violations); }, violations);
    }
    const bool fired = ReadFile(report).value_or("").find("fired yes") != std::string::npos;
    const std::lock_guard lock(mutex_);
    ++outcomes_[(fired ? "" : "unreached ") + outcome];
    for (const std::string& v : violations) ADD_FAILURE() << point << ": " << v;
    violations_ += static_cast<int>(violations.size());
    if (!fired && outcome != "clean") ADD_FAILURE() << point << ": unreached, yet the run was not clean";
  }

  std::mutex mutex_;
  std::map<std::string, int> outcomes_;
  int violations_ = 0;
};

TEST_P(FaultsInProcess, EveryCallFailsInTurn) {
  const std::map<std::string, int> counts = CountCalls();
  ASSERT_FALSE(counts.empty());
  std::vector<Injection> faults;
  for (const auto& [call, count] : counts) {
    for (const char* error : {"ENOSPC", "EIO", "EACCES", "short"}) {
      if (std::string(error) == "short" && call != "write") continue;
      // One more than the calls: that run must no longer reach the fault.
      for (int nth = 1; nth <= count + 1; ++nth) faults.push_back({call, error, nth});
    }
  }
  RunParallel(static_cast<int>(faults.size()), kWorkers, [&](int i) { RunWith(faults[i]); });

  std::string calls, spread;
  for (const auto& [call, count] : counts) calls += " " + call + " " + std::to_string(count);
  for (const auto& [outcome, count] : outcomes_) spread += ", " + outcome + " " + std::to_string(count);
  std::printf("%s: calls in a clean run:%s\n", GetParam().name, calls.c_str());
  std::printf("%s: injection points tried %zu (%s), violations %d\n", GetParam().name, faults.size(),
              spread.c_str() + 2, violations_);
  EXPECT_EQ(violations_, 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, FaultsInProcess,
                         ::testing::Values(Setting{"BackupsOnInAFolder", true, "docs/"},
                                           Setting{"BackupsOff", false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
