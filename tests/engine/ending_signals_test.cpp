// The signals that end the program are held from the first byte written
// over a file until it holds a whole text again, and only then.
#include "engine/commit/ending_signals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_fixture.h"

namespace engine {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// What LETTER.TXT held at each hold and release.
std::string g_watched;
std::vector<std::string> g_seen;

void Hold() { g_seen.push_back("held: " + ReadFile(g_watched)); }
void Release() { g_seen.push_back("released: " + ReadFile(g_watched)); }

class EndingSignals : public testing::ProcessFixture {
 protected:
  EndingSignals() {
    g_watched = letter;
    EndingSignalsHoldSet({Hold, Release});
  }
  ~EndingSignals() override { EndingSignalsHoldSet({}); }
};

TEST_F(EndingSignals, AreHeldOnlyWhileTheFileIsOverwritten) {
  const std::string old = std::string("held: ") + kOldText;
  struct Case {
    const char* what;
    bool makeBackups;
    const char* failing;  // a write that fails, into this file
    Outcome outcome;
    std::vector<std::string> seen;
  };
  for (const Case& c : {
           Case{"committed with backups", true, nullptr, Outcome::kCommitted, {old, std::string("released: ") + kNewText}},
           {"committed without", false, nullptr, Outcome::kCommitted, {old, std::string("released: ") + kNewText}},
           {"overwrite failed, old text put back", true, "LETTER.TXT", Outcome::kRestored,
            {old, std::string("released: ") + kOldText}},
           {"backup failed, file untouched", true, ".LETTER.BAK.new", Outcome::kBackupFailed, {}},
       }) {
    StartAgain(c.makeBackups);
    g_seen.clear();
    testing::FailureScope failures;
    if (c.failing) failures.Fail(sys::Call::Write, c.failing, EIO);
    EXPECT_EQ(Process(), c.outcome) << c.what;
    EXPECT_EQ(g_seen, c.seen) << c.what;
  }
}

bool Waiting() { return true; }

// A rewrite long enough to take several blocks stops at the next one, and
// the file gets its old text back before the program ends.
TEST_F(EndingSignals, OneWaitingPutsTheOldTextBackInsteadOfFinishing) {
  std::string old;
  while (old.size() < (std::size_t{3} << 20)) old += kOldText;
  WriteFile(letter, old, 0640);
  EndingSignalsHoldSet({Hold, Release, Waiting});
  g_seen.clear();
  EXPECT_EQ(Process(), Outcome::kRestored);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"held: " + old, "released: " + old}));
  EXPECT_TRUE(ReadFile(backup) == old);
}

}  // namespace
}  // namespace engine
