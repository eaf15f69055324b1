#include "engine/internal/process_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "common/vocabulary.h"
#include "engine/commit/backup_commit.h"
#include "engine/files/name_match.h"
#include "engine/files/run_time_error.h"
#include "engine/recovery/file_recovery.h"
#include "engine/scan/block_reader.h"
#include "engine/scan/text_replacer.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

// False when the name became a symbolic link since it was listed.
bool OpenInput(const Folder& folder, const std::string& name, OpenedFile& input) {
  const int at = folder.fd.Get();
  struct stat entry {};
  const bool seen = sys::FstatAt(at, name, entry) == 0;
  if (seen && S_ISLNK(entry.st_mode)) return false;
  // A directory, FIFO or device of that name is refused without opening it.
  if (seen && !S_ISREG(entry.st_mode)) throw RunTimeError(common::error::kAccess);
  input.fd = UniqueFd(sys::OpenAt(at, name, O_RDONLY | O_NONBLOCK));
  if (!input.fd.Valid() && errno == ELOOP) return false;
  if (!input.fd.Valid() || sys::Fstat(input.fd.Get(), input.info) != 0) RaiseErrno(errno);
  if (!S_ISREG(input.info.st_mode)) throw RunTimeError(common::error::kAccess);
  return true;
}

void AddHits(std::int32_t& total, std::int64_t hits) {
  total = static_cast<std::int32_t>(std::min<std::int64_t>(total + hits, std::numeric_limits<std::int32_t>::max()));
}

// Whether the file holds the search text anywhere, read to the first hit.
bool ScanFinds(const RunContext& run, const OpenedFile& input, BlockReader& reader, FileProgress& progress) {
  // A search text with a line end in it can only be judged line by line:
  // the commit's own pass tells.
  if (!TextReplacer::Scannable(run.search)) return true;
  TextReplacer scan(run.search, run.replace, nullptr);
  const bool read = reader.Read(input.fd.Get(), [&](const char* data, std::size_t size) {
    if (data[0] != kEndOfText) progress.Turn();
    return scan.Feed(data, size);
  });
  if (!read) RaiseErrno(errno);
  return scan.Hits() > 0;
}

}  // namespace

bool IsWorkFileName(std::string_view foundName) { return EqualsIgnoringCase(foundName, kWorkFileName); }

FileOutcome ProcessFile(RunContext& run, const std::string& foundName, std::int32_t& TotalHits,
                        FileProgress& progress) {
  if (IsWorkFileName(foundName)) return outcome::PassedOver();
  if (WorkSpaceAvailable(run.folder, foundName, run.makeBackups) == common::kFalse) return outcome::NoSpace();

  OpenedFile input;
  if (!OpenInput(run.folder, foundName, input)) return outcome::Skipped(status::kFileChanged);
  // Two runs never handle one file at once: a file that cannot be locked
  // (no lock left, a lock manager out of reach) is not committed unlocked.
  if (sys::LockExclusive(input.fd.Get()) != 0) {
    return outcome::Skipped(errno == EWOULDBLOCK ? status::kInUse : status::kWriteFailed);
  }
  switch (ResolveRecordsOf(run.folder, foundName, input, run.journal)) {
    case RecordCheck::kNone:
      break;
    case RecordCheck::kHealed:
      if (sys::Fstat(input.fd.Get(), input.info) != 0) RaiseErrno(errno);
      break;
    case RecordCheck::kUnresolved:
      return outcome::Skipped(status::kNeedsRecovery);
  }

  BlockReader reader(input.info.st_size);
  if (!ScanFinds(run, input, reader, progress)) return outcome::NoHits();
  const Committed committed = CommitChanges(run, foundName, input, reader, progress);
  if (committed.outcome.kind == FileOutcome::Kind::kCommitted) AddHits(TotalHits, committed.hits);
  return committed.outcome;
}

}  // namespace engine
