// The whole copy of one text that a commit makes before it overwrites the
// file: the old text in the backup, or the new text in a kept copy. The
// commit walks the same durable steps with either; what differs is the
// copy's, and so is what a failed overwrite leaves behind.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/commit/commit_passes.h"
#include "engine/commit/file_outcome.h"
#include "engine/commit/file_progress.h"
#include "engine/commit/pending_backup.h"
#include "engine/commit/run_context.h"
#include "engine/commit/work_file.h"
#include "engine/journal/commit_journal.h"
#include "engine/scan/block_reader.h"
#include "engine/sys/unique_fd.h"

namespace engine {

// The file to overwrite, open, as it was when it was read.
struct Target {
  UniqueFd fd;
  struct stat info {};
};

// One file's commit: what its passes over the text read and write.
struct CommitScope {
  RunContext& run;
  const std::string& name;
  const OpenedFile& input;
  const Target& target;
  BlockReader& reader;
  FileProgress& progress;
};

// The outcome of a step that failed: a run out of descriptors says so.
Outcome Because(Outcome step);
// Room on the open file's file system for `need` more bytes.
bool RoomFor(int fd, std::uint64_t need);

// What giving a copy its name came to.
enum class Naming {
  kNamed,
  kTaken,  // by another file meanwhile: the record now names a free name
  kFailed,
};

class CommitCopy {
 public:
  // `failed`: the outcome when the copy cannot be flushed or named.
  explicit CommitCopy(Outcome failed) : failed_(failed) {}
  virtual ~CommitCopy() = default;
  CommitCopy(const CommitCopy&) = delete;
  CommitCopy& operator=(const CommitCopy&) = delete;

  // Makes the copy, noting the record that names it as it goes; the
  // outcome that skips the file when it cannot.
  virtual std::optional<Outcome> Make(CommitRecord& record, JournalEntry& entry) = 0;
  // The new text measured; a kept copy takes it in as it goes.
  virtual Measured Measure() = 0;
  virtual bool Flush() = 0;
  // A copy without a name takes the name its record says, once that
  // record is durable.
  virtual Naming Name(CommitRecord&) { return Naming::kNamed; }
  // Its name in place and flushed with its folder: from now on it stays.
  virtual bool Place() = 0;
  // Rewrites the file with its new text, not yet cut or flushed.
  virtual Overwritten Overwrite(const Measured& m) = 0;
  // A file the overwrite failed on gets its old text back, where it can.
  virtual bool PutBack() { return false; }
  // Where the whole text is when the file may be damaged.
  virtual FileOutcome Elsewhere() const = 0;
  // The file holds a whole text again: a copy that is of no more use goes.
  // False, errno set, when its removal may not be durable.
  virtual bool Drop() { return true; }
  // The commit is over, however it ended; its record is still held.
  virtual void Finish() {}

  // Open once it is made.
  int Fd() const;
  // How long the text it holds is, once it holds the whole of it.
  std::uint64_t TextSize() const;
  Outcome Failed() const { return failed_; }

 protected:
  // The steps that make Fd() and TextSize() valid, each once, in order.
  void Opened(int fd);
  void Holds(std::uint64_t textSize);

 private:
  enum class Step { kNone, kOpen, kWhole };
  Step step_ = Step::kNone;
  int fd_ = -1;
  std::uint64_t textSize_ = 0;
  Outcome failed_;
};

// Opens the file to overwrite, only if it is still the one that was read,
// and walks the durable steps of every commit with the copy that
// `copyFor` makes for it: CommitChanges with the run's own copies, an
// undo with one whose new text is the backup's.
using CopyFor = std::function<std::unique_ptr<CommitCopy>(const CommitScope&)>;
FileOutcome CommitThrough(RunContext& run, const std::string& name, const OpenedFile& input, BlockReader& reader,
                          FileProgress& progress, const CopyFor& copyFor);

// The old text into the backup, flushed, and named once its record is
// durable; the file is then rewritten in place from it.
class BackupCopy final : public CommitCopy {
 public:
  explicit BackupCopy(const CommitScope& scope);
  std::optional<Outcome> Make(CommitRecord& record, JournalEntry& entry) override;
  Measured Measure() override;
  bool Flush() override { return backup_.Flush(); }
  bool Place() override;
  Overwritten Overwrite(const Measured& m) override;
  bool PutBack() override;
  FileOutcome Elsewhere() const override;
  void Finish() override;

 private:
  const CommitScope& s_;
  std::string name_;
  PendingBackup backup_;
  bool viaWorkFile_ = false;
};

// The new text into a kept copy beside the work file, flushed, and named
// once its record is durable; the file is then overwritten from it.
class NewTextCopy final : public CommitCopy {
 public:
  explicit NewTextCopy(const CommitScope& scope);
  std::optional<Outcome> Make(CommitRecord& record, JournalEntry& entry) override;
  Measured Measure() override;
  bool Flush() override { return kept_.Flush(); }
  Naming Name(CommitRecord& record) override;
  bool Place() override;
  Overwritten Overwrite(const Measured& m) override;
  FileOutcome Elsewhere() const override;
  bool Drop() override { return kept_.Drop(); }

 private:
  void NameIn(CommitRecord& record) const;

  const CommitScope& s_;
  KeptCopy kept_;
};

}  // namespace engine
