// What a run leaves for the next one, and two runs at once: a file torn by
// a kill in the middle of its overwrite gets its text back from the next
// ordinary run, which says so once; two programs started together in one
// folder never share its work file.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "tests/e2e/campaign_outcome.h"
#include "tests/e2e/campaign_support.h"

namespace {

using namespace std::literals;
using namespace e2e;
using namespace e2e::campaign;

std::string Repeated(const std::string& line, int times) {
  std::string text;
  text.reserve(line.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

struct Tear {
  const char* name;
  bool backups;
  const char* replace;
  int lines;  // enough that the overwrite takes more than one write
};

void PrintTo(const Tear& t, std::ostream* out) { *out << t.name; }

class TornByAKill : public ::testing::TestWithParam<Tear> {
 protected:
  std::vector<std::string> Program(std::vector<std::string> tracer) const {
    tracer.push_back(WISSELMAX_BIN);
    if (!GetParam().backups) tracer.push_back("/n");
    return tracer;
  }
  Road RoadOf() const { return {"needle", GetParam().replace, "*.TXT"}; }

  FixtureFile file{"A.TXT", Repeated("needle x\r\n", GetParam().lines),
                   Repeated(GetParam().replace + " x\r\n"s, GetParam().lines), "A.BAK", std::nullopt};
};

TEST_P(TornByAKill, TheNextRunPutsItRightAndSaysSo) {
  TempDir dir;
  WriteFixture(dir.path(), {file});
  HarnessOptions options;
  options.cwd = dir.path();
  {
    // Killed between the first write of the overwrite and the next.
    TerminalHarness h(Program({Host("campaign_tracer"), "--kill-at", "wrote:1", "--"}), options);
    ASSERT_TRUE(StartRun(h, RoadOf()));
    ASSERT_TRUE(h.WaitExit(30000).has_value());
  }
  const auto torn = ReadFile(dir.path() + "/A.TXT");
  ASSERT_TRUE(torn && *torn != file.oldText && *torn != file.newText) << "the kill left the file whole";

  TerminalHarness h(Program({}), options);
  const std::optional<std::string> box = PassRecovery(h);
  ASSERT_TRUE(box) << "no word of the interrupted run";
  EXPECT_NE(box->find(GetParam().backups ? "1 file given back the old text from the backup:"
                                         : "1 file given the whole new text from the kept copy:"),
            std::string::npos)
      << *box;
  EXPECT_NE(box->find(dir.path() + "/A.TXT"), std::string::npos) << *box;
  ASSERT_TRUE(StartRun(h, RoadOf()));
  ASSERT_EQ(WaitRunEnd(h, 30000), RunEnd::kReport);
  // With backups the old text came back and was replaced again; without,
  // the new text was already whole.
  EXPECT_EQ(StatusOf(h, "A.TXT"), GetParam().backups ? kCheckMark : "No hits..");
  EXPECT_EQ(CloseAndQuit(h), 0);
  std::vector<std::string> violations;
  JudgeAfterNextRun(Snapshot(dir.path()), StateHomeOf(dir.path()), {file}, GetParam().backups, violations);
  for (const std::string& v : violations) ADD_FAILURE() << v;
}

INSTANTIATE_TEST_SUITE_P(Overwrites, TornByAKill,
                         ::testing::Values(Tear{"Shrinking", true, "PIN", 200'000},
                                           Tear{"Growing", true, "PINCUSHION", 200'000},
                                           Tear{"WithoutBackups", false, "PIN", 2'400'000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two programs in one folder, started together, many times over: one run
// holds the work file and the other refuses, or they take turns; no file
// is ever damaged and nothing is left over.
TEST(TwoInstances, InOneFolderNeverShareTheWorkFile) {
  constexpr int kTrials = 16;
  std::mutex mutex;
  std::map<std::string, int> outcomes;
  int violations = 0;
  RunParallel(kTrials, 4, [&](int trial) {
    TempDir dir;
    std::vector<FixtureFile> files;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
      const std::string old = FixtureText(static_cast<unsigned>(trial * 7 + name[0]), 200'000, 3);
      files.push_back({name, old, Replaced(old, "abc", "WXYZ"), std::string(1, name[0]) + ".BAK", std::nullopt});
    }
    WriteFixture(dir.path(), files);
    HarnessOptions options;
    options.cwd = dir.path();
    std::vector<std::string> found;
    std::string outcome;
    {
      TerminalHarness first({WISSELMAX_BIN}, options), second({WISSELMAX_BIN}, options);
      const Road road{"abc", "WXYZ", "*.TXT"};
      ASSERT_TRUE(FillDialog(first, road));
      ASSERT_TRUE(FillDialog(second, road));
      first.Send("\r");
      second.Send("\r");
      for (TerminalHarness* h : {&first, &second}) {
        const bool ended = h->WaitFor(
            [&] {
              const std::string screen = h->Screen();
              return screen.find("*** Press any key ***") != std::string::npos ||
                     screen.find("Another run is using this folder..") != std::string::npos;
            },
            30000);
        if (!ended) found.push_back("a run neither reported nor refused");
        const bool refused = h->Screen().find("Another run is using") != std::string::npos;
        outcome += refused ? "refused " : "ran ";
        if (refused) {
          h->Send("\r");
          h->WaitForScreenText("Search for");
          h->Send("\x1b");
        } else {
          CloseAndQuit(*h);
        }
        if (h->WaitExit() != 0) found.push_back("a program did not end with exit code 0");
      }
    }
    JudgeAfterNextRun(Snapshot(dir.path()), StateHomeOf(dir.path()), files, true, found);
    const std::lock_guard lock(mutex);
    ++outcomes[outcome];
    for (const std::string& v : found) ADD_FAILURE() << "trial " << trial << ": " << v;
    violations += static_cast<int>(found.size());
  });
  for (const auto& [outcome, count] : outcomes) std::printf("  %2d x %s\n", count, outcome.c_str());
  std::printf("two programs in one folder: %d trials, violations %d\n", kTrials, violations);
  EXPECT_EQ(violations, 0);
}

}  // namespace
