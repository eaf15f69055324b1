#include "engine/commit/undo_commit.h"

#include <cerrno>
#include <optional>
#include <string>

#include "engine/commit/internal/commit_copy.h"
#include "engine/files/file_copy.h"
#include "engine/files/run_time_error.h"
#include "engine/scan/block_sums.h"
#include "engine/scan/checksum.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

// The file's text into the backup, as any commit with backups makes it, and
// the backup's text into a kept copy, as a commit without backups keeps
// its new text, followed as there by the sums of its old text's blocks
// (the file's): the record names both copies, which tells a later run
// that the file's new text is in the kept copy once the backup took the
// file's.
class UndoCopy final : public CommitCopy {
 public:
  UndoCopy(const CommitScope& scope, const BackupText& text)
      : CommitCopy(Outcome::kWriteFailed), s_(scope), text_(text), backup_(scope), kept_(scope) {}

  std::optional<Outcome> Make(CommitRecord& record, JournalEntry& entry) override {
    if (const auto problem = backup_.Make(record, entry)) return problem;
    backupName_ = record.backup;
    copyKey_ = record.hiddenCopy;
    if (const auto problem = kept_.Make(record, entry)) return problem;
    if (!CopyContents(text_.fd, kept_.Fd())) return WriteFailed();
    // Written meanwhile by another program: the run's backup is no more.
    if (!FileHolds(kept_.Fd(), text_.size, text_.sum)) return Outcome::kBackupChanged;
    if (const auto problem = KeepOldBlocks()) return problem;
    Opened(kept_.Fd());
    Holds(text_.size);
    return std::nullopt;
  }
  Measured Measure() override {
    return {.hits = 1, .oldSum = text_.fileSum, .newSize = text_.size, .newSum = text_.sum, .oldBlocks = oldBlocks_};
  }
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
  // The kept copy's text alone, not the sums that follow it.
  Overwritten Overwrite(const Measured&) override {
    if (placedUnflushed_) return {};
    return CopyOver(Fd(), s_.target.fd.Get(), static_cast<std::uint64_t>(s_.target.info.st_size), TextSize());
  }
  FileOutcome Elsewhere() const override { return kept_.Elsewhere(); }
  bool Drop() override { return kept_.Drop(); }
  void Finish() override { backup_.Finish(); }

 private:
  static Outcome WriteFailed() {
    return errno == ENOSPC || errno == EDQUOT ? Outcome::kNoSpaceForChanges : Because(Outcome::kWriteFailed);
  }

  // After the backup's text in the kept copy, the sums of the file's
  // blocks, read again: the file must still hold the text the run wrote.
  std::optional<Outcome> KeepOldBlocks() {
    const int fileFd = s_.input.fd.Get();
    BlockSums sums;
    Checksum old;
    if (!s_.reader.Reread(fileFd, [&](const char* data, std::size_t size) {
          sums.Add(data, size);
          old.Add(data, size);
          s_.progress.Tick();
          return true;
        })) {
      RaiseErrno(errno);
    }
    if (old.Value() != text_.fileSum) return Outcome::kFileChanged;
    const std::optional<std::string> table = sums.Table(fileFd, text_.size);
    if (!table) RaiseErrno(errno);
    if (!WriteAt(kept_.Fd(), table->data(), table->size(), static_cast<off_t>(text_.size))) return WriteFailed();
    oldBlocks_ = Checksum::Of(*table);
    return std::nullopt;
  }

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
  std::uint64_t oldBlocks_ = 0;
  bool placedUnflushed_ = false;
};

}  // namespace

FileOutcome CommitBackupText(RunContext& run, const std::string& name, const OpenedFile& input, BlockReader& reader,
                             FileProgress& progress, const BackupText& backup) {
  return CommitThrough(run, name, input, reader, progress,
                       [&backup](const CommitScope& scope) { return std::make_unique<UndoCopy>(scope, backup); });
}

}  // namespace engine
