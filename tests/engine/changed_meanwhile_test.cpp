// Another program changes a file while its new text goes in: nothing that
// program wrote is lost, whatever the commit does next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/commit/changed_copy.h"
#include "engine/recovery/recovery.h"
#include "process_fixture.h"
#include "tests/support/xfs_image.h"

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

// `text` with every "abc" replaced, as the runs here replace it: the
// search ignores case.
std::string NewTextOf(const std::string& text, const std::string& replacement = "xyz") {
  std::string made;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (at + 3 <= text.size() && (text[at] | 0x20) == 'a' && (text[at + 1] | 0x20) == 'b' &&
        (text[at + 2] | 0x20) == 'c') {
      made += replacement;
      at += 2;
    } else {
      made += text[at];
    }
  }
  return made;
}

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

// A longer text over a file of a few MB: another program appends a line
// right after the commit's first write into it, while the file is still
// at its old length. No later block goes over the line: the file gets its
// whole text back followed by the line, and the backup is the old text.
TEST_F(ChangedMeanwhile, ALineAppendedWhileTheTextGrowsStays) {
  const std::string longer = "a much longer replacement";
  // Longer than the commit's first write of new text.
  std::string old;
  while (old.size() < (std::size_t{3} << 19)) old += kOldText;
  for (const bool makeBackups : {true, false}) {
    const char* what = makeBackups ? "with backups" : "without";
    StartAgain(makeBackups, longer);
    WriteFile(letter, old, 0640);
    unlink(changedCopy.c_str());
    Meddler meddler(letter, [&] { Append(letter, kAppended); }, nullptr);
    sys::Watch(&meddler);
    EXPECT_EQ(Process(), Outcome::kChangedMeanwhile) << what;
    sys::Watch(nullptr);
    EXPECT_TRUE(ReadFile(letter) == (makeBackups ? old : NewTextOf(old, longer)) + kAppended)
        << what << ": " << ReadFile(letter).size() << " bytes";
    if (makeBackups) {
      EXPECT_TRUE(ReadFile(backup) == old) << what;
    }
    EXPECT_TRUE(ReadFile(changedCopy).ends_with(kAppended)) << what;
    EndRun();
    EXPECT_TRUE(RecoverInterruptedCommits().Empty()) << what;
  }
}

// Meddles with LETTER.TXT just before the first byte goes into its backup.
class BeforeTheBackup final : public sys::CallWatcher {
 public:
  explicit BeforeTheBackup(std::function<void()> meddle) : meddle_(std::move(meddle)) {}
  sys::Verdict Before(const sys::ChangeCall& call) override {
    const bool intoBackup = (call.change == sys::Change::kWrite || call.change == sys::Change::kClone) &&
                            sys::detail::PathOf(call.fd).ends_with(".LETTER.BAK.new");
    if (intoBackup && meddle_) std::exchange(meddle_, nullptr)();
    return sys::Verdict::kRun;
  }
  void After(const sys::ChangeCall&, long) override {}

 private:
  std::function<void()> meddle_;
};

// The backup is the text that was read, however long the file is when it
// is copied, also where the copy shares the file's blocks (XFS): what was
// appended stays in the file, and a file cut meanwhile is left alone.
TEST_F(ChangedMeanwhile, TheBackupIsTheTextThatWasRead) {
  for (const bool sharedBlocks : {false, true}) {
    std::unique_ptr<test_support::XfsImage> image;
    std::string folder;
    if (sharedBlocks) {
      image = std::make_unique<test_support::XfsImage>(dir.Path("xfs.img"), dir.Path("docs"));
      if (!image->Mounted()) {
        std::printf("the copy by reference is not tried: %s\n", test_support::XfsImage::kWhyNot);
        continue;
      }
      folder = "docs/";
      letter = dir.Path("docs/LETTER.TXT");
      backup = dir.Path("docs/LETTER.BAK");
      WriteFile(letter, kOldText, 0640);
    }
    NewRun(true, "xyz", folder);
    BeforeTheBackup appender([&] { Append(letter, kAppended); });
    sys::Watch(&appender);
    EXPECT_EQ(Process(), Outcome::kChangedMeanwhile) << sharedBlocks;
    sys::Watch(nullptr);
    EXPECT_EQ(ReadFile(backup), kOldText) << sharedBlocks;
    EXPECT_EQ(ReadFile(letter), std::string(kOldText) + kAppended) << sharedBlocks;

    WriteFile(letter, kOldText, 0640);
    unlink(backup.c_str());
    NewRun(true, "xyz", folder);
    BeforeTheBackup cutter([&] { EXPECT_EQ(truncate(letter.c_str(), 5), 0); });
    sys::Watch(&cutter);
    EXPECT_EQ(Process(), Outcome::kFileChanged) << sharedBlocks;
    sys::Watch(nullptr);
    EXPECT_EQ(ReadFile(letter), std::string(kOldText).substr(0, 5)) << sharedBlocks;
    EXPECT_FALSE(Exists(backup)) << sharedBlocks;
    EndRun();
  }
}

// NAME.CHGBAK there from an earlier change: the copy takes the next free
// name, and no run ever commits the mix a change leaves, nor makes it a
// backup. The appended lines hold the search text, so that each run has
// hits to commit.
TEST_F(ChangedMeanwhile, ACopyThatFindsItsNameTakenTakesAFreeOne) {
  const std::string firstLine = "abc appended by another program\r\n";
  const std::string secondLine = "and abc appended in the next run\r\n";
  for (const bool makeBackups : {true, false}) {
    const char* what = makeBackups ? "with backups" : "without";
    StartAgain(makeBackups);
    unlink(changedCopy.c_str());
    const std::string secondCopy = dir.Path(ChangedCopyName("LETTER.TXT", 2));
    unlink(secondCopy.c_str());
    std::string before = kOldText;
    for (const std::string& line : {firstLine, secondLine}) {
      NewRun(makeBackups);
      Meddler meddler(letter, [&] { Append(letter, line); }, nullptr);
      sys::Watch(&meddler);
      EXPECT_EQ(Process(), Outcome::kChangedMeanwhile) << what;
      sys::Watch(nullptr);
      before = (makeBackups ? before : NewTextOf(before)) + line;
      EXPECT_EQ(ReadFile(letter), before) << what << ": its whole text, then what was appended";
      if (makeBackups) {
        EXPECT_EQ(ReadFile(backup), before.substr(0, before.size() - line.size())) << what;
      }
    }
    EXPECT_TRUE(ReadFile(changedCopy).ends_with(firstLine)) << what << ": the first change's copy stays";
    EXPECT_TRUE(ReadFile(secondCopy).ends_with(secondLine)) << what;
    // The third run commits the file's own text.
    NewRun(makeBackups);
    EXPECT_EQ(Process(), Outcome::kCommitted) << what;
    EXPECT_EQ(ReadFile(letter), NewTextOf(before)) << what;
    if (makeBackups) {
      EXPECT_EQ(ReadFile(backup), before) << what;
    }
    EndRun();
    EXPECT_TRUE(RecoverInterruptedCommits().Empty()) << what;
    EXPECT_FALSE(Exists(dir.Path("TEMP0001.NEWBAK"))) << what;
  }
}

// Where what the file held cannot be kept at all, nothing goes over it, and
// its record stays open: no later run commits what the file holds, part the
// commit's text and part the other program's, until the user clears it.
TEST_F(ChangedMeanwhile, WhatCannotBeKeptIsNotWrittenOver) {
  for (const bool makeBackups : {true, false}) {
    const char* what = makeBackups ? "with backups" : "without";
    StartAgain(makeBackups);
    unlink(changedCopy.c_str());
    std::string left;
    {
      testing::FailureScope failures;
      failures.Fail(sys::Call::Open, ChangedCopyName("LETTER.TXT"), ENOSPC);
      Meddler meddler(letter, [&] { Append(letter, kAppended); }, nullptr);
      sys::Watch(&meddler);
      const FileOutcome outcome = Process();
      sys::Watch(nullptr);
      EXPECT_EQ(outcome, (makeBackups ? FileOutcome{Outcome::kOldTextInBackup}
                                      : FileOutcome{.what = Outcome::kNewTextKeptIn, .kept = "TEMP0001.NEWBAK"}))
          << what;
      left = ReadFile(letter);
      EXPECT_TRUE(left.ends_with(kAppended)) << what << ": as the other program left it";
    }
    EXPECT_FALSE(Exists(changedCopy)) << what;
    EXPECT_EQ(ReadFile(makeBackups ? backup : dir.Path("TEMP0001.NEWBAK")),
              makeBackups ? kOldText : testing::KeptCopyOf(kOldText, kNewText))
        << what;
    for (int later = 2; later <= 3; ++later) {
      NewRun(makeBackups);
      EXPECT_EQ(Process(), Outcome::kNeedsRecovery) << what << ", run " << later;
      EXPECT_EQ(ReadFile(letter), left) << what << ", run " << later;
      if (makeBackups) {
        EXPECT_EQ(ReadFile(backup), kOldText) << what << ", run " << later;
      }
    }
    // The user clears the record, as the README says, before the next case.
    EndRun();
    unlink(dir.Path("TEMP0001.NEWBAK").c_str());
    removexattr(letter.c_str(), kMarkAttribute);
    for (const std::string& journal : Journals()) unlink((state.Journals() + "/" + journal).c_str());
  }
}

}  // namespace
}  // namespace engine
