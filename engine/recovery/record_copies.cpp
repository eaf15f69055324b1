#include "engine/recovery/record_copies.h"

#include <cerrno>

#include "engine/files/folder.h"
#include "engine/files/own_files.h"
#include "engine/scan/block_reader.h"
#include "engine/scan/checksum.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

bool Absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// One name in its folder, not a path.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// How long the kept copy of a record is: the new text, then, from the
// third version on, the sums of the old text's blocks.
std::uint64_t KeptCopySize(const CommitRecord& r) {
  return r.newSize + (r.version >= 3 ? BlockSumsSize(r.oldSize) : 0);
}

// Whether the open copy holds the whole text the record names for it.
bool HoldsItsText(const CommitRecord& r, bool kept, int fd) {
  if (!kept) return FileHolds(fd, r.oldSize, r.oldSum);
  struct stat info {};
  if (sys::Fstat(fd, info) != 0 || static_cast<std::uint64_t>(info.st_size) != KeptCopySize(r) ||
      !StartHolds(fd, r.newSize, r.newSum)) {
    return false;
  }
  if (r.version < 3) return true;
  std::string table(BlockSumsSize(r.oldSize), '\0');
  return sys::Pread(fd, table.data(), table.size(), static_cast<off_t>(r.newSize)) ==
             static_cast<ssize_t>(table.size()) &&
         Checksum::Of(table) == r.oldBlocks;
}

// One of the record's copies: its name, which file it is, whether it is
// the kept copy (else the backup, or its hidden copy) and whether the
// record says it holds its whole text by now.
struct Copy {
  const std::string& name;
  const FileKey& key;
  bool kept;
  bool whole;
};

// A copy that the commit made itself: the user's own plain file with no
// other name, and the very file the record names; where the disk may have
// numbered it anew, its place and its whole text tell it instead.
bool IsRecordsCopy(const CommitRecord& r, const Copy& copy, const RecordedNumbers& numbers, int fd,
                   const struct stat& info) {
  if (!IsSoleOwnFile(info)) return false;
  if (numbers.Names(copy.key, info)) return true;
  return copy.whole && numbers.MayBeRenumbered(copy.key) && HoldsItsText(r, copy.kept, fd);
}

// The copy, open, only if it is proven the record's and holds its text.
UniqueFd OpenOwnCopy(int at, const CommitRecord& r, const Copy& copy, const RecordedNumbers& numbers) {
  if (at < 0) return {};
  return OpenIf(at, copy.name, O_RDONLY | O_NONBLOCK, [&](int fd, const struct stat& info) {
    return IsRecordsCopy(r, copy, numbers, fd, info) && HoldsItsText(r, copy.kept, fd);
  });
}

// A later run may have made another copy under the same name: only one the
// record proves its own goes, durably, before the record is closed: a
// copy that outlived its record would be named by none. Besides the copy
// its numbers or its whole text prove, that is one its run can have left
// at any length, under the record's name: the user's own, with no other
// name, that no one else may write, no longer than its text (`most`; 0
// where that length is not known).
void RemoveCopy(int at, const CommitRecord& r, const Copy& copy, const RecordedNumbers& numbers,
                std::uint64_t most) {
  if (copy.name.empty() || at < 0) return;
  const UniqueFd fd = OpenIf(at, copy.name, O_RDONLY | O_NONBLOCK, [&](int opened, const struct stat& info) {
    return IsRecordsCopy(r, copy, numbers, opened, info) ||
           (most > 0 && IsOwnPrivateFile(info) && static_cast<std::uint64_t>(info.st_size) <= most);
  });
  if (fd.Valid() && sys::UnlinkAt(at, copy.name) == 0) sys::Fsync(at);
}

}  // namespace

bool IsUndo(const CommitRecord& r) {
  return !r.backup.empty() && !r.kept.empty() && r.search.empty() && r.replace.empty();
}

bool NamesOwnCopies(const CommitRecord& r) {
  if (!Absolute(r.folder) || !PlainName(r.name)) return false;
  if (!r.backup.empty() && ((!r.kept.empty() && !IsUndo(r)) || !IsBackupNameOf(r.backup, r.name))) return false;
  if (!r.hidden.empty() && (r.backup.empty() || !IsHiddenNameOf(r.hidden, r.backup))) return false;
  if (r.kept.empty() != r.keptFolder.empty()) return false;
  return r.kept.empty() || (Absolute(r.keptFolder) && IsKeptCopyName(r.kept));
}

UniqueFd OpenKeptFolder(const CommitRecord& r, int folderFd) {
  if (r.keptFolder == r.folder && folderFd >= 0) return UniqueFd(sys::OpenAt(folderFd, ".", O_RDONLY | O_DIRECTORY));
  return OpenAbsoluteFolder(r.keptFolder);
}

UniqueFd OpenBackup(int folderFd, const CommitRecord& r, const RecordedNumbers& numbers) {
  return OpenOwnCopy(folderFd, r, {r.backup, r.hiddenCopy, false, true}, numbers);
}

UniqueFd OpenKeptCopy(int keptFolderFd, const CommitRecord& r, const RecordedNumbers& numbers) {
  return OpenOwnCopy(keptFolderFd, r, {r.kept, r.keptCopy, true, true}, numbers);
}

std::optional<BlockSumTable> OldBlocksIn(int keptFd, const CommitRecord& r) {
  std::string table(BlockSumsSize(r.oldSize), '\0');
  if (sys::Pread(keptFd, table.data(), table.size(), static_cast<off_t>(r.newSize)) !=
      static_cast<ssize_t>(table.size())) {
    return std::nullopt;
  }
  return BlockSumTable(std::move(table), r.oldSize);
}

void RemoveLeftovers(const CommitRecord& r, int folderFd, const RecordedNumbers& numbers, Author author) {
  RemoveCopy(folderFd, r, {r.hidden, r.hiddenCopy, false, false}, numbers, r.oldSize);
  if (author != Author::kOwnRun) return;
  const UniqueFd keptFolder = OpenKeptFolder(r, folderFd);
  // While the record prepares, the new text's length is not known: its
  // numbers alone tell the kept copy.
  const bool whole = r.phase == CommitRecord::Phase::kOverwrite;
  RemoveCopy(keptFolder.Get(), r, {r.kept, r.keptCopy, true, whole}, numbers, whole ? KeptCopySize(r) : 0);
}

void KeepTextAlone(const CommitRecord& r) {
  if (r.kept.empty() || r.version < 3 || r.phase != CommitRecord::Phase::kOverwrite) return;
  const UniqueFd keptFolder = OpenKeptFolder(r, -1);
  if (!keptFolder.Valid()) return;
  const RecordedNumbers numbers(r, keptFolder.Get());
  const UniqueFd kept = OpenKeptCopy(keptFolder.Get(), r, numbers);
  if (kept.Valid()) {
    const UniqueFd writable(sys::OpenAt(keptFolder.Get(), r.kept, O_WRONLY | O_NONBLOCK));
    struct stat info {}, opened {};
    if (writable.Valid() && sys::Fstat(writable.Get(), info) == 0 && sys::Fstat(kept.Get(), opened) == 0 &&
        SameFile(info, opened) && sys::Ftruncate(writable.Get(), static_cast<off_t>(r.newSize)) == 0) {
      sys::Fsync(writable.Get());
    }
  }
}

}  // namespace engine
