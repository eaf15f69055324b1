// Kills the real program with SIGKILL at random moments of a run, and then
// checks that no file's text was lost: each file holds its old or its
// complete new text, or else its backup or a kept work file does; backups
// are absent, their previous content or complete; and the next run over
// the same directory works and keeps every kept work file's text.
//
// The moments are stops between two system calls, chosen at random (fixed
// seeds) among those of one phase of a file's handling: writing the work
// file, making the backup, overwriting the file, deleting the work file. A
// few kills come instead after a random delay on the clock.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "tests/e2e/campaign_outcome.h"
#include "tests/e2e/campaign_support.h"

namespace {

using namespace std::literals;
using namespace e2e;
using namespace e2e::campaign;

constexpr std::array<const char*, 4> kPhases = {"work", "backup", "commit", "delete"};

struct Series {
  const char* name;
  bool backups;
  const char* folder;   // of the files, beneath the work file's directory
  const char* replace;  // longer or shorter than "abc"
  unsigned seed;
  int tracedKills;
  int timedKills;
};

void PrintTo(const Series& s, std::ostream* out) { *out << s.name; }

std::vector<FixtureFile> Fixture(const Series& s) {
  // A.TXT is written to the work file in several blocks; B.TXT has a backup
  // from an earlier run.
  std::vector<FixtureFile> files = {
      {s.folder + "A.TXT"s, FixtureText(s.seed, 2'500'000, 5), "", s.folder + "A.BAK"s, std::nullopt},
      {s.folder + "B.TXT"s, FixtureText(s.seed + 1, 3'000, 2), "", s.folder + "B.BAK"s, "an earlier backup of B\r\n"},
      {s.folder + "C.TXT"s, FixtureText(s.seed + 2, 60'000, 7), "", s.folder + "C.BAK"s, std::nullopt},
      {s.folder + "D.TXT"s, FixtureText(s.seed + 3, 500, 1), "", s.folder + "D.BAK"s, std::nullopt},
  };
  for (FixtureFile& f : files) f.newText = Replaced(f.oldText, "abc", s.replace);
  return files;
}

Road RoadOf(const Series& s) { return {"abc", s.replace, s.folder + "*.*"s}; }

std::vector<std::string> Program(const Series& s, std::vector<std::string> tracer) {
  tracer.push_back(WISSELMAX_BIN);
  if (!s.backups) tracer.push_back("/n");
  return tracer;
}

void CheckNextRun(const Series& s, const std::string& dir, const std::vector<FixtureFile>& files,
                  const std::map<std::string, std::string>& before, const DiskVerdict& afterKill,
                  std::vector<std::string>& violations) {
  HarnessOptions options;
  options.cwd = dir;
  TerminalHarness h(Program(s, {}), options);
  if (!StartRun(h, RoadOf(s))) {
    violations.push_back("next run: no dialog");
    return;
  }
  const RunEnd end = WaitRunEnd(h, 30000);
  if (end != RunEnd::kReport) {
    violations.push_back(end == RunEnd::kErrorBox ? "next run: error box: " + ErrorBoxText(h) : "next run: no report");
    return;
  }
  if (CloseAndQuit(h) != 0) violations.push_back("next run: did not end with exit code 0");
  const auto after = Snapshot(dir);
  for (const std::string& kept : afterKill.keptTexts) {
    bool present = false;
    for (const auto& entry : after) present = present || entry.second == kept;
    if (!present) violations.push_back("next run destroyed a kept work file's text");
  }
  for (const FixtureFile& f : files) {
    const auto was = before.find(f.name);
    const bool whole = was != before.end() && (was->second == f.oldText || was->second == f.newText);
    const auto now = after.find(f.name);
    if (whole && (now == after.end() || now->second != f.newText)) {
      violations.push_back("next run: " + f.name + " did not get its new text");
    }
  }
}

class KillAtAnyMoment : public ::testing::TestWithParam<Series> {
 protected:
  // Stops seen in each phase of a whole run of this series.
  std::map<std::string, int> PhaseStops() {
    TempDir dir, reports;
    WriteFixture(dir.path(), Fixture(GetParam()));
    const std::string report = reports.path() + "/report";
    HarnessOptions options;
    options.cwd = dir.path();
    std::map<std::string, int> stops;
    {
      TerminalHarness h(Program(GetParam(), {Host("campaign_tracer"), "--report", report, "--"}), options);
      if (!StartRun(h, RoadOf(GetParam())) || WaitRunEnd(h, 30000) != RunEnd::kReport) return {};
      CloseAndQuit(h);
    }
    std::istringstream in(ReadFile(report).value_or(""));
    std::string phase;
    int count = 0;
    while (in >> phase >> count) stops[phase] = count;
    return stops;
  }

  // One kill: at a traced stop ("phase:k"), or after `delay` on the clock.
  void KillOnce(const std::string& trigger, std::chrono::milliseconds delay) {
    const Series& s = GetParam();
    TempDir dir, reports;
    const std::vector<FixtureFile> files = Fixture(s);
    WriteFixture(dir.path(), files);
    const std::string report = reports.path() + "/report";
    HarnessOptions options;
    options.cwd = dir.path();
    std::string firedAt = "timed";
    {
      const std::vector<std::string> tracer = {Host("campaign_tracer"), "--report", report, "--kill-at", trigger, "--"};
      TerminalHarness h(Program(s, trigger.empty() ? std::vector<std::string>{} : tracer), options);
      ASSERT_TRUE(StartRun(h, RoadOf(s)));
      if (trigger.empty()) {
        std::this_thread::sleep_for(delay);
        kill(h.Pid(), SIGKILL);
      }
      // A stop past the end of this run is never reached: the report shows.
      bool missed = false;
      const bool ended = h.WaitFor(
          [&] {
            missed = h.Screen().find("*** Press any key ***") != std::string::npos;
            return missed || h.WaitExit(0).has_value();
          },
          30000);
      ASSERT_TRUE(ended) << trigger;
      if (missed) CloseAndQuit(h);
      if (!trigger.empty()) {
        const std::string text = ReadFile(report).value_or("");
        const std::size_t at = text.find("fired ");
        firedAt = at == std::string::npos ? "no" : text.substr(at + 6, text.find('\n', at) - at - 6);
      }
    }
    const auto disk = Snapshot(dir.path());
    DiskVerdict verdict = JudgeDisk(disk, files, s.backups);
    CheckNextRun(s, dir.path(), files, disk, verdict, verdict.violations);

    const std::lock_guard lock(mutex_);
    ++killsIn_[firedAt.substr(0, firedAt.find(' '))];
    for (const std::string& v : verdict.violations) {
      ++violations_;
      ADD_FAILURE() << "kill at " << firedAt << ": " << v;
    }
  }

  std::mutex mutex_;
  std::map<std::string, int> killsIn_;
  int violations_ = 0;
};

TEST_P(KillAtAnyMoment, LosesNoText) {
  const Series& s = GetParam();
  const std::map<std::string, int> stops = PhaseStops();
  std::vector<std::string> phases;
  for (const char* phase : kPhases) {
    if (s.backups || std::string(phase) != "backup") phases.push_back(phase);
  }
  for (const std::string& phase : phases) ASSERT_GT(stops.count(phase) ? stops.at(phase) : 0, 0) << phase;
  const int runMs = 2200;

  std::mt19937 rng(s.seed);
  std::vector<std::pair<std::string, int>> kills;
  for (int i = 0; i < s.tracedKills; ++i) {
    const std::string& phase = phases[i % phases.size()];
    kills.emplace_back(phase + ":" + std::to_string(1 + rng() % stops.at(phase)), 0);
  }
  for (int i = 0; i < s.timedKills; ++i) kills.emplace_back("", static_cast<int>(rng() % runMs));

  RunParallel(static_cast<int>(kills.size()), 6,
              [&](int i) { KillOnce(kills[i].first, std::chrono::milliseconds(kills[i].second)); });

  int total = 0;
  std::string spread;
  for (const auto& [phase, count] : killsIn_) {
    if (phase != "no") total += count;
    spread += " " + (phase == "no" ? std::string("missed") : phase) + " " + std::to_string(count);
  }
  std::printf("%s: kills %d (%s), violations %d\n", s.name, total, spread.c_str() + 1, violations_);
  EXPECT_EQ(violations_, 0);
}

INSTANTIATE_TEST_SUITE_P(Series, KillAtAnyMoment,
                         ::testing::Values(Series{"BackupsOnGrowing", true, "", "WXYZ", 101, 56, 8},
                                           Series{"BackupsOnShrinkingInAFolder", true, "docs/", "Q", 202, 56, 8},
                                           Series{"BackupsOffGrowingInAFolder", false, "docs/", "WXYZ", 303, 56, 8},
                                           Series{"BackupsOffShrinking", false, "", "Q", 404, 56, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
