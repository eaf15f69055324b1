// Another program changes a file while its new text goes in: nothing that
// program wrote is lost, whatever the commit does next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>

#include "engine/commit/changed_copy.h"
#include "engine/recovery/recovery.h"
#include "process_fixture.h"

namespace engine {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::WriteFile;

constexpr const char* kAppended = "a line another program appended\r\n";
constexpr const char* kLater = "and one it appended while the text went back\r\n";
// Shorter than either text: a save of the same length cannot be told from
// the commit's own writes, and what a longer one has past them counts as
// appended.
constexpr const char* kSave = "a save\r\n";

void Append(const std::string& path, const std::string& line) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  close(fd);
}

// Meddles with LETTER.TXT right after the overwrite's first write into it,
// and again at the first write into it after what it held was copied.
class Meddler final : public sys::CallWatcher {
 public:
  Meddler(std::string letter, std::function<void()> during, std::function<void()> afterCopy)
      : letter_(std::move(letter)), during_(std::move(during)), afterCopy_(std::move(afterCopy)) {}

  sys::Verdict Before(const sys::ChangeCall& call) override {
    if (call.change == sys::Change::kWrite && copied_ && IsLetter(call.fd) && afterCopy_) {
      std::exchange(afterCopy_, nullptr)();
    }
    return sys::Verdict::kRun;
  }
  void After(const sys::ChangeCall& call, long) override {
    if (call.change != sys::Change::kWrite && call.change != sys::Change::kClone) return;
    if (sys::detail::PathOf(call.fd).ends_with(".CHGBAK")) copied_ = true;
    if (call.change == sys::Change::kWrite && IsLetter(call.fd) && during_) std::exchange(during_, nullptr)();
  }

 private:
  bool IsLetter(int fd) const { return sys::detail::PathOf(fd).ends_with("LETTER.TXT"); }

  std::string letter_;
  std::function<void()> during_;
  std::function<void()> afterCopy_;
  bool copied_ = false;
};

class ChangedMeanwhile : public testing::ProcessFixture {
 protected:
  const std::string changedCopy = dir.Path(ChangedCopyName("LETTER.TXT"));
};

// With backups the new text is longer, without it is shorter: either way
// the whole text is shorter than what the commit wrote, so that what the
// other program appended has to move.
TEST_F(ChangedMeanwhile, WhatTheFileHeldIsKeptAndWhatWasAppendedStays) {
  struct Case {
    const char* what;
    bool save;          // truncated and rewritten instead of appended to
    bool appendsAgain;  // while the whole text goes back
  };
  for (const Case& c : {Case{"appended to", false, false},
                        {"appended to, and again while the text goes back", false, true},
                        {"saved over by truncating and rewriting", true, false}}) {
    for (const bool makeBackups : {true, false}) {
      const std::string replacement = makeBackups ? "uvwxyz" : "x";
      StartAgain(makeBackups, replacement);
      unlink(changedCopy.c_str());
      const std::string newText = "Dear " + replacement + ",\r\n" + replacement + " and " + replacement + "\r\n";
      const std::string whole = makeBackups ? kOldText : newText;
      const std::string what = std::string(c.what) + (makeBackups ? ", with backups" : ", without");
      Meddler meddler(
          letter,
          [&] {
            if (c.save) {
              WriteFile(letter, kSave);
            } else {
              Append(letter, kAppended);
            }
          },
          c.appendsAgain ? std::function<void()>([&] { Append(letter, kLater); }) : nullptr);
      sys::Watch(&meddler);
      const FileOutcome outcome = Process();
      sys::Watch(nullptr);

      EXPECT_EQ(outcome, Outcome::kChangedMeanwhile) << what;
      const std::string held = ReadFile(changedCopy);
      if (c.save) {
        EXPECT_EQ(ReadFile(letter), whole) << what;
        EXPECT_EQ(held, kSave) << what << ": the other program's save is kept";
      } else {
        EXPECT_EQ(ReadFile(letter), whole + kAppended + (c.appendsAgain ? kLater : "")) << what;
        // The new text over the old one, with the old one's tail where it is the longer.
        const std::string written = makeBackups ? newText : newText + std::string(kOldText).substr(newText.size());
        EXPECT_EQ(held, written + kAppended) << what << ": as the other program left it";
      }
      if (makeBackups) {
        EXPECT_EQ(ReadFile(backup), kOldText) << what;
      }
      EXPECT_FALSE(Exists(dir.Path("TEMP0001.NEWBAK"))) << what;
      EndRun();
      EXPECT_TRUE(RecoverInterruptedCommits().Empty()) << what << ": its record closed";
    }
  }
}

// Where what the file held cannot be kept, nothing goes over it, and no
// later run puts anything over it either.
TEST_F(ChangedMeanwhile, WhatCannotBeKeptIsNotWrittenOver) {
  for (const bool makeBackups : {true, false}) {
    StartAgain(makeBackups);
    WriteFile(changedCopy, "kept from an earlier commit\r\n");
    Meddler meddler(letter, [&] { WriteFile(letter, kSave); }, nullptr);
    sys::Watch(&meddler);
    const FileOutcome outcome = Process();
    sys::Watch(nullptr);

    const char* what = makeBackups ? "with backups" : "without";
    EXPECT_EQ(outcome, (makeBackups ? FileOutcome{Outcome::kOldTextInBackup}
                                    : FileOutcome{.what = Outcome::kNewTextKeptIn, .kept = "TEMP0001.NEWBAK"}))
        << what;
    EXPECT_EQ(ReadFile(letter), kSave) << what;
    EXPECT_EQ(ReadFile(changedCopy), "kept from an earlier commit\r\n") << what;
    EXPECT_EQ(ReadFile(makeBackups ? backup : dir.Path("TEMP0001.NEWBAK")),
              makeBackups ? kOldText : testing::KeptCopyOf(kOldText, kNewText))
        << what;
    EndRun();
    EXPECT_TRUE(RecoverInterruptedCommits().Empty()) << what;
    EXPECT_EQ(ReadFile(letter), kSave) << what;
    unlink(dir.Path("TEMP0001.NEWBAK").c_str());
  }
}

}  // namespace
}  // namespace engine
