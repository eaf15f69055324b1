#include "engine/commit/undo_commit.h"

#include <cerrno>

#include "engine/commit/internal/commit_copy.h"
#include "engine/files/file_copy.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

// The file's text into the backup, as any commit with backups makes it, and
// the backup's text into a kept copy, as a commit without backups keeps
// its new text: the record names both, which tells a later run that the
// file's new text is in the kept copy once the backup took the file's.
class UndoCopy final : public CommitCopy {
 public:
  UndoCopy(const CommitScope& scope, const BackupText& text)
      : CommitCopy(Outcome::kWriteFailed), s_(scope), text_(text), backup_(scope), kept_(scope) {}

  std::optional<Outcome> Make(CommitRecord& record, JournalEntry& entry) override {
    if (const auto problem = backup_.Make(record, entry)) return problem;
    backupName_ = record.backup;
    copyKey_ = record.hiddenCopy;
    if (const auto problem = kept_.Make(record, entry)) return problem;
    if (!CopyContents(text_.fd, kept_.Fd())) {
      return errno == ENOSPC || errno == EDQUOT ? Outcome::kNoSpaceForChanges : Because(Outcome::kWriteFailed);
    }
    // Written meanwhile by another program: the run's backup is no more.
    if (!FileHolds(kept_.Fd(), text_.size, text_.sum)) return Outcome::kBackupChanged;
    Opened(kept_.Fd());
    Holds(text_.size);
    return std::nullopt;
  }
  Measured Measure() override { return {1, text_.fileSum, text_.size, text_.sum}; }
  bool Flush() override { return backup_.Flush() && kept_.Flush(); }
  Naming Name(CommitRecord& record) override { return kept_.Name(record); }
  // The kept copy's name is durable before the backup's text loses its own.
  bool Place() override {
    if (!kept_.Place()) return false;
    if (backup_.Place()) return true;
    if (!BackupTookFileText()) {
      // The backup still holds its text: its kept copy is of no use.
      kept_.Drop();
      return false;
    }
    // Renamed, but not flushed: the file is left as it is, and its record
    // open, for a later run to finish the undo from the kept copy.
    placedUnflushed_ = true;
    return true;
  }
  Overwritten Overwrite(const Measured& m) override {
    if (placedUnflushed_) return {};
    return kept_.Overwrite(m);
  }
  FileOutcome Elsewhere() const override { return kept_.Elsewhere(); }
  bool Drop() override { return kept_.Drop(); }
  void Finish() override { backup_.Finish(); }

 private:
  bool BackupTookFileText() const {
    struct stat now {};
    return sys::FstatAt(s_.run.folder.fd.Get(), backupName_, now) == 0 && KeyOf(now) == copyKey_;
  }

  const CommitScope& s_;
  const BackupText& text_;
  BackupCopy backup_;
  NewTextCopy kept_;
  std::string backupName_;
  FileKey copyKey_;
  bool placedUnflushed_ = false;
};

}  // namespace

FileOutcome CommitBackupText(RunContext& run, const std::string& name, const OpenedFile& input, BlockReader& reader,
                             FileProgress& progress, const BackupText& backup) {
  return CommitThrough(run, name, input, reader, progress,
                       [&backup](const CommitScope& scope) { return std::make_unique<UndoCopy>(scope, backup); });
}

}  // namespace engine
