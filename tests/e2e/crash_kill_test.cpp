// Kills the real program with SIGKILL at random moments of a run, and then
// checks that no file's text was lost: after the kill each file holds its
// old or its complete new text, or else its backup or a kept work file
// does, and backups are absent, their previous content or complete; after
// the ordinary next run with the same texts (which puts right what the
// kill left) every file holds its new text, every backup its file's old
// text, and no record, kept work file or hidden copy is left.
//
// The moments are stops between two system calls, chosen at random (fixed
// seeds) among those of one phase of a file's handling: writing the work
// file or a kept copy, making the backup, overwriting the file, closing
// it; some kills come after a random delay on the clock instead, and the
// kills inside the overwrite of a large file come a random time after the
// overwrite began, inside its long calls.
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
  bool inTheOverwrite;  // kills only while a large file is overwritten
};

void PrintTo(const Series& s, std::ostream* out) { *out << s.name; }

std::vector<FixtureFile> Fixture(const Series& s) {
  std::vector<FixtureFile> files;
  if (s.inTheOverwrite) {
    // Overwritten in many blocks and kernel copies.
    files = {{s.folder + "L.TXT"s, FixtureText(s.seed, 12'000'000, 5), "", s.folder + "L.BAK"s, std::nullopt},
             {s.folder + "S.TXT"s, FixtureText(s.seed + 1, 800, 1), "", s.folder + "S.BAK"s, std::nullopt}};
  } else {
    // A.TXT is read in several blocks; B.TXT has a backup from an earlier run.
    files = {
        {s.folder + "A.TXT"s, FixtureText(s.seed, 2'500'000, 5), "", s.folder + "A.BAK"s, std::nullopt},
        {s.folder + "B.TXT"s, FixtureText(s.seed + 1, 3'000, 2), "", s.folder + "B.BAK"s, "an earlier backup of B\r\n"},
        {s.folder + "C.TXT"s, FixtureText(s.seed + 2, 60'000, 7), "", s.folder + "C.BAK"s, std::nullopt},
        {s.folder + "D.TXT"s, FixtureText(s.seed + 3, 500, 1), "", s.folder + "D.BAK"s, std::nullopt},
    };
  }
  for (FixtureFile& f : files) f.newText = Replaced(f.oldText, "abc", s.replace);
  return files;
}

Road RoadOf(const Series& s) { return {"abc", s.replace, s.folder + "*.*"s}; }

std::vector<std::string> Program(const Series& s, std::vector<std::string> tracer) {
  tracer.push_back(WISSELMAX_BIN);
  if (!s.backups) tracer.push_back("/n");
  return tracer;
}

// The tracer's report: stops and microseconds of each phase, and the stop
// that fired.
struct TraceReport {
  std::map<std::string, int> stops;
  std::map<std::string, long long> micros;
  std::string fired = "no";
};

TraceReport ReadReport(const std::string& path) {
  TraceReport report;
  std::istringstream in(ReadFile(path).value_or(""));
  std::string word;
  while (in >> word) {
    if (word == "time") {
      std::string phase;
      in >> phase >> report.micros[phase];
    } else if (word == "fired") {
      std::getline(in >> std::ws, report.fired);
    } else {
      in >> report.stops[word];
    }
  }
  return report;
}

// The ordinary next run: what the kill left is put right, the same texts
// are replaced, and nothing must be lost or left over.
void CheckNextRun(const Series& s, const std::string& dir, const std::vector<FixtureFile>& files,
                  const DiskVerdict& afterKill, std::vector<std::string>& violations) {
  HarnessOptions options;
  options.cwd = dir;
  {
    TerminalHarness h(Program(s, {}), options);
    PassRecovery(h);
    if (!StartRun(h, RoadOf(s))) {
      violations.push_back("next run: no dialog");
      return;
    }
    const RunEnd end = WaitRunEnd(h, 60000);
    if (end != RunEnd::kReport) {
      violations.push_back(end == RunEnd::kErrorBox ? "next run: error box: " + ErrorBoxText(h) : "next run: no report");
      return;
    }
    if (CloseAndQuit(h) != 0) violations.push_back("next run: did not end with exit code 0");
  }
  const auto after = Snapshot(dir);
  for (const std::string& kept : afterKill.keptTexts) {
    bool present = false;
    for (const auto& entry : after) present = present || entry.second == kept;
    if (!present) violations.push_back("next run destroyed a kept work file's text");
  }
  JudgeAfterNextRun(after, StateHomeOf(dir), files, s.backups, violations);
}

class KillAtAnyMoment : public ::testing::TestWithParam<Series> {
 protected:
  // The stops and times of each phase in a whole run of this series.
  TraceReport CleanRun() {
    TempDir dir, reports;
    WriteFixture(dir.path(), Fixture(GetParam()));
    const std::string report = reports.path() + "/report";
    HarnessOptions options;
    options.cwd = dir.path();
    {
      TerminalHarness h(Program(GetParam(), {Host("campaign_tracer"), "--report", report, "--"}), options);
      if (!StartRun(h, RoadOf(GetParam())) || WaitRunEnd(h, 60000) != RunEnd::kReport) return {};
      CloseAndQuit(h);
    }
    return ReadReport(report);
  }

  // One kill: at a traced stop ("phase:k"), that long after it, or after
  // `delay` on the clock when there is no trigger.
  void KillOnce(const std::string& trigger, std::chrono::microseconds delay) {
    const Series& s = GetParam();
    TempDir dir, reports;
    const std::vector<FixtureFile> files = Fixture(s);
    WriteFixture(dir.path(), files);
    const std::string report = reports.path() + "/report";
    HarnessOptions options;
    options.cwd = dir.path();
    std::string firedAt = "timed";
    {
      std::vector<std::string> tracer = {Host("campaign_tracer"), "--report", report, "--kill-at", trigger};
      if (delay.count() > 0) tracer.insert(tracer.end(), {"--delay-us", std::to_string(delay.count())});
      tracer.push_back("--");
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
          60000);
      ASSERT_TRUE(ended) << trigger;
      if (missed) CloseAndQuit(h);
      if (!trigger.empty()) firedAt = ReadReport(report).fired;
    }
    DiskVerdict verdict = JudgeDisk(Snapshot(dir.path()), files, s.backups);
    CheckNextRun(s, dir.path(), files, verdict, verdict.violations);

    const std::lock_guard lock(mutex_);
    ++killsIn_[firedAt.substr(0, firedAt.find(' '))];
    torn_ += verdict.torn;
    for (const std::string& v : verdict.violations) {
      ++violations_;
      ADD_FAILURE() << "kill at " << firedAt << (delay.count() > 0 && !trigger.empty() ? " + delay" : "") << ": "
                    << v;
    }
  }

  std::mutex mutex_;
  std::map<std::string, int> killsIn_;
  int violations_ = 0;
  int torn_ = 0;
};

TEST_P(KillAtAnyMoment, LosesNoText) {
  const Series& s = GetParam();
  const TraceReport clean = CleanRun();
  std::vector<std::string> phases;
  for (const char* phase : kPhases) {
    if ((s.backups || std::string(phase) != "backup") && (!s.inTheOverwrite || std::string(phase) == "commit")) {
      phases.push_back(phase);
    }
  }
  for (const std::string& phase : phases) {
    ASSERT_GT(clean.stops.count(phase) ? clean.stops.at(phase) : 0, 0) << phase;
  }
  const int runMs = 2200;

  std::mt19937 rng(s.seed);
  std::vector<std::pair<std::string, std::chrono::microseconds>> kills;
  for (int i = 0; i < s.tracedKills; ++i) {
    const std::string& phase = phases[i % phases.size()];
    if (s.inTheOverwrite) {
      const long long window = std::max(clean.micros.at("writing"), 1LL);
      kills.emplace_back("commit:1", std::chrono::microseconds(1 + rng() % window));
    } else {
      kills.emplace_back(phase + ":" + std::to_string(1 + rng() % clean.stops.at(phase)), 0us);
    }
  }
  for (int i = 0; i < s.timedKills; ++i) kills.emplace_back("", std::chrono::milliseconds(rng() % runMs));

  RunParallel(static_cast<int>(kills.size()), 6, [&](int i) { KillOnce(kills[i].first, kills[i].second); });

  int total = 0;
  std::string spread;
  for (const auto& [phase, count] : killsIn_) {
    if (phase != "no") total += count;
    spread += " " + (phase == "no" ? std::string("missed") : phase) + " " + std::to_string(count);
  }
  std::printf("%s: kills %d (%s), files torn by a kill %d, violations %d\n", s.name, total, spread.c_str() + 1, torn_,
              violations_);
  EXPECT_EQ(violations_, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Series, KillAtAnyMoment,
    ::testing::Values(Series{"BackupsOnGrowing", true, "", "WXYZ", 101, 56, 8, false},
                      Series{"BackupsOnShrinkingInAFolder", true, "docs/", "Q", 202, 56, 8, false},
                      Series{"BackupsOffGrowingInAFolder", false, "docs/", "WXYZ", 303, 56, 8, false},
                      Series{"BackupsOffShrinking", false, "", "Q", 404, 56, 8, false},
                      Series{"InTheOverwriteBackupsOn", true, "", "WXYZ", 505, 110, 0, true},
                      Series{"InTheOverwriteBackupsOff", false, "docs/", "Q", 606, 100, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
