// A run as RunSearchReplace makes one, for ProcessFile and the commit: in a
// temporary directory that is the current one, its journals kept in the
// directory's ".state", with LETTER.TXT in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/commit/file_outcome.h"
#include "engine/commit/file_progress.h"
#include "engine/commit/run_context.h"
#include "engine/internal/process_file.h"
#include "engine/journal/commit_journal.h"
#include "engine/journal/commit_record.h"
#include "engine/scan/block_sums.h"
#include "engine/scan/checksum.h"
#include "engine_test_support.h"
#include "tests/support/test_screen.h"

namespace engine {

// Outcomes compare and print by what happened and the copy they name; the
// hits are checked in the run's total.
inline bool operator==(const FileOutcome& a, const FileOutcome& b) { return a.what == b.what && a.kept == b.kept; }
inline bool operator==(const FileOutcome& a, Outcome what) { return a == FileOutcome{what}; }
inline void PrintTo(Outcome what, std::ostream* os) { *os << "outcome " << static_cast<int>(what); }
inline void PrintTo(const FileOutcome& o, std::ostream* os) {
  PrintTo(o.what, os);
  if (!o.kept.empty()) *os << " \"" << o.kept << "\"";
}

namespace testing {

inline std::uint64_t SumOf(std::string_view bytes) { return Checksum::Of(bytes); }

// What a kept copy of `fresh` holds without backups: the new text, then
// the sums of the old text's blocks.
inline std::string KeptCopyOf(const std::string& old, const std::string& fresh) {
  const support::TempDir scratch("wm-kept");
  const std::string path = scratch.Path("OLD");
  WriteFile(path, old);
  const int fd = open(path.c_str(), O_RDONLY);
  BlockSums sums;
  sums.Add(old.data(), old.size());
  const std::optional<std::string> table = sums.Table(fd, fresh.size());
  close(fd);
  return fresh + table.value_or("");
}

// What the handling of a file told the run window; `onWriting` runs as the
// commit begins, `onTick` as each pass goes through a block.
class ProgressLog final : public FileProgress {
 public:
  void Turn() override { ++turns; }
  void Writing() override {
    ++writings;
    if (onWriting) onWriting();
  }
  void Tick() override {
    ++ticks;
    if (onTick) onTick();
  }

  int turns = 0;
  int writings = 0;
  int ticks = 0;
  std::function<void()> onWriting;
  std::function<void()> onTick;  // after each block a pass reads
};

class ProcessFixture : public ::testing::Test {
 protected:
  static constexpr const char* kOldText = "Dear abc,\r\nabc and ABC\r\n";
  static constexpr const char* kNewText = "Dear xyz,\r\nxyz and xyz\r\n";
  // LETTER.TXT as an overwrite broken off halfway leaves it.
  static std::string TornText() { return std::string(kNewText).substr(0, 12) + std::string(kOldText).substr(12); }
  // Its new text with "x" for "abc", shorter, as a kept copy gives it back;
  // and what an overwrite from the kept copy leaves before its cut: the
  // new text, then the rest of the old one.
  static constexpr const char* kShortText = "Dear x,\r\nx and x\r\n";
  static std::string TornShortText() {
    return kShortText + std::string(kOldText).substr(std::string_view(kShortText).size());
  }

  void SetUp() override { StartAgain(); }

  // A new run over the old LETTER.TXT, with no backup of it yet.
  void StartAgain(bool makeBackups = true, const std::string& replacement = "xyz") {
    EndRun();
    WriteFile(letter, kOldText, 0640);
    AgeFile(letter);
    unlink(backup.c_str());
    NewRun(makeBackups, replacement);
  }

  // A run of "abc" over the mask's folder ("" the current one, or such as
  // "docs/") that has taken its work file.
  void NewRun(bool makeBackups = true, const std::string& replacement = "xyz", const std::string& folder = "") {
    EndRun();
    run.reset(new RunContext{"abc", replacement, makeBackups, OpenFolder(folder), {}, {}, {}, {}, {}});
    ASSERT_TRUE(run->work.Take());
    hits = 0;
    progress = ProgressLog{};
  }

  // The run's end: its work file goes, and its journal unless a record in it
  // stays open.
  void EndRun() { run.reset(); }

  FileOutcome Process(const std::string& name = "LETTER.TXT") { return ProcessFile(*run, name, hits, progress); }

  // The names of the journals in the state directory.
  std::vector<std::string> Journals() const {
    std::vector<std::string> names;
    std::error_code none;
    for (const auto& entry : std::filesystem::directory_iterator(state.Journals(), none)) {
      if (IsJournalName(entry.path().filename().string())) names.push_back(entry.path().filename().string());
    }
    return names;
  }
  std::vector<StoredRecord> RecordsIn(const std::string& journal) const {
    return DecodeRecords(ReadFile(state.Journals() + "/" + journal));
  }

  // What a record of a commit of `path` by these runs says of the file's
  // file system and of the run's texts.
  void NoteCommitOf(const std::string& path, CommitRecord& r, const std::string& replacement = "xyz") const {
    const int fd = open(path.c_str(), O_RDONLY);
    NoteFileSystem(fd, r);
    close(fd);
    r.search = "abc";
    r.replace = replacement;
  }

  screen::TestScreen ts;  // its clock makes the pauses cost nothing
  TempDir dir;
  const std::string folder = std::filesystem::canonical(dir.Path("")).string();  // as a record names it
  StateHome state{dir.Path(".state")};
  std::string letter = dir.Path("LETTER.TXT");
  std::string backup = dir.Path("LETTER.BAK");
  std::unique_ptr<RunContext> run;
  std::int32_t hits = 0;
  ProgressLog progress;
};

}  // namespace testing
}  // namespace engine
