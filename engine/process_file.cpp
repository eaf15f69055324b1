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

void AddHits(std::int32_t& total, std::int64_t hits) {
  total = static_cast<std::int32_t>(std::min<std::int64_t>(total + hits, std::numeric_limits<std::int32_t>::max()));
}

bool IsWorkFileName(std::string_view foundName) { return EqualsIgnoringCase(foundName, kWorkFileName); }

InputFile OpenInputFile(const Folder& folder, const std::string& foundName) {
  InputFile input;
  const int at = folder.fd.Get();
  struct stat entry {};
  const bool seen = sys::FstatAt(at, foundName, entry) == 0;
  if (seen && S_ISLNK(entry.st_mode)) {
    input.state = InputFile::State::kBecameLink;
    return input;
  }
  // A directory, FIFO or device of that name is refused without opening it.
  if (seen && !S_ISREG(entry.st_mode)) {
    input.state = InputFile::State::kNotRegular;
    return input;
  }
  OpenedFile& file = input.file;
  file.fd = UniqueFd(sys::OpenAt(at, foundName, O_RDONLY | O_NONBLOCK));
  if (!file.fd.Valid() || sys::Fstat(file.fd.Get(), file.info) != 0) {
    input.error = errno;
    // O_NOFOLLOW met a link that took the file's place after the look.
    input.state = input.error == ELOOP ? InputFile::State::kBecameLink : InputFile::State::kFailed;
  } else {
    input.state = S_ISREG(file.info.st_mode) ? InputFile::State::kOpen : InputFile::State::kNotRegular;
  }
  return input;
}

std::optional<Outcome> InputProblem(const InputFile& input) {
  switch (input.state) {
    case InputFile::State::kOpen:
      break;
    case InputFile::State::kBecameLink:
      return Outcome::kFileChanged;
    case InputFile::State::kNotRegular:
      throw RunTimeError(common::error::kAccess);
    case InputFile::State::kFailed:
      RaiseErrno(input.error);
  }
  return std::nullopt;
}

FileOutcome ProcessFile(RunContext& run, const std::string& foundName, std::int32_t& TotalHits,
                        FileProgress& progress) {
  // The work file is never opened: it is passed over by its name alone.
  if (IsWorkFileName(foundName)) return {Outcome::kPassedOver};
  InputFile input = OpenInputFile(run.folder, foundName);
  return ProcessFile(run, foundName, input, TotalHits, progress);
}

FileOutcome ProcessFile(RunContext& run, const std::string& foundName, InputFile& opened, std::int32_t& TotalHits,
                        FileProgress& progress) {
  if (WorkSpaceAvailable(run.folder, foundName, run.makeBackups) == common::kFalse) {
    return {Outcome::kNoSpaceForWorkFile};
  }
  if (const auto problem = InputProblem(opened)) return {*problem};
  OpenedFile& input = opened.file;
  // Two runs never handle one file at once: a file that cannot be locked
  // (no lock left, a lock manager out of reach) is not committed unlocked.
  if (sys::LockExclusive(input.fd.Get()) != 0) {
    return {errno == EWOULDBLOCK ? Outcome::kInUse : Outcome::kWriteFailed};
  }
  switch (ResolveRecordsOf(run.folder, foundName, input, run.journal)) {
    case RecordCheck::kNone:
      break;
    case RecordCheck::kHealed:
      if (sys::Fstat(input.fd.Get(), input.info) != 0) RaiseErrno(errno);
      break;
    case RecordCheck::kUnresolved:
      return {Outcome::kNeedsRecovery};
  }

  BlockReader reader(input.info.st_size);
  if (!ScanFinds(run, input, reader, progress)) return {Outcome::kNoHits};
  FileOutcome committed = CommitChanges(run, foundName, input, reader, progress);
  if (committed.what == Outcome::kCommitted || committed.what == Outcome::kNewTextInFile) {
    AddHits(TotalHits, committed.hits);
  }
  return committed;
}

}  // namespace engine
