#include "engine/run_undo.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/commit/undo_commit.h"
#include "engine/files/directory_search.h"
#include "engine/files/name_match.h"
#include "engine/files/run_time_error.h"
#include "engine/internal/preview_file.h"
#include "engine/internal/process_file.h"
#include "engine/internal/run_end.h"
#include "engine/journal/run_manifest.h"
#include "engine/recovery/file_recovery.h"
#include "engine/scan/checksum.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

// The undo's folder and the pattern that picks its files.
struct UndoPlace {
  Folder folder;
  std::string pattern;
};

UndoPlace PlaceOf(const std::string& mask) {
  if (!mask.empty()) {
    Folder whole = OpenFolder(mask + "/");
    if (whole.fd.Valid()) return {std::move(whole), "*.*"};
  }
  const MaskParts parts = SplitMask(mask);
  return {OpenFolder(parts.directory), parts.pattern};
}

// A manifest's name of a file split at its last separator: the path of its
// folder below the mask's ("" or "LETTERS/2024/") and its name there.
struct EntryPlace {
  std::string below;
  std::string name;
};

EntryPlace PlaceOfEntry(const std::string& path) {
  const std::size_t cut = path.rfind('/') + 1;  // 0 for a name in the mask's folder
  return {path.substr(0, cut), path.substr(cut)};
}

// A file of the manifest, open and locked, and its backup open, once both
// are proven to hold what the run left in them.
struct Proven {
  InputFile input;
  std::optional<BlockReader> reader;  // of the file
  UniqueFd backup;
};

// A step that failed for want of descriptors says so.
Outcome Failing(Outcome step) { return errno == EMFILE || errno == ENFILE ? Outcome::kTooManyFiles : step; }

// Whether the open file holds `size` bytes that sum to `sum`, the spinner
// turning as it is read.
bool Holds(const OpenedFile& file, std::uint64_t size, std::uint64_t sum, BlockReader& reader,
           FileProgress& progress) {
  if (static_cast<std::uint64_t>(file.info.st_size) != size) return false;
  Checksum read;
  if (!reader.Read(file.fd.Get(), [&](const char* data, std::size_t length) {
        progress.Turn();
        read.Add(data, length);
        return true;
      })) {
    RaiseErrno(errno);
  }
  return read.Value() == sum;
}

std::optional<Outcome> BackupProblem(const Folder& folder, const ManifestEntry& e, const OpenedFile& file,
                                     Proven& proven) {
  proven.backup = UniqueFd(sys::OpenAt(folder.fd.Get(), e.backup, O_RDONLY | O_NONBLOCK));
  if (!proven.backup.Valid()) {
    if (errno == ENOENT || errno == ENOTDIR) return Outcome::kBackupGone;
    return errno == ELOOP ? Outcome::kBackupChanged : Failing(Outcome::kBackupFailed);
  }
  struct stat info {};
  if (sys::Fstat(proven.backup.Get(), info) != 0) return Failing(Outcome::kBackupFailed);
  if (!S_ISREG(info.st_mode) || SameFile(info, file.info) || !FileHolds(proven.backup.Get(), e.backupSize, e.backupSum)) {
    return Outcome::kBackupChanged;
  }
  // The backup takes the file's text: as in any run, not where it may not.
  return IsReadOnly(info) ? std::optional(Outcome::kBackupFailed) : std::nullopt;
}

// Why the undo leaves the file alone, or nothing. Under a run (`run` set)
// the file is locked and its records are resolved first, as a run does;
// a preview only looks.
std::optional<Outcome> Problem(const Folder& folder, const std::string& name, const ManifestEntry& e, RunContext* run,
                               Proven& proven, FileProgress& progress) {
  InputFile& input = proven.input;
  input = OpenInputFile(folder, name);
  if (input.state == InputFile::State::kFailed && (input.error == ENOENT || input.error == ENOTDIR)) {
    return Outcome::kFileGone;
  }
  if (input.state == InputFile::State::kBecameLink || input.state == InputFile::State::kNotRegular) {
    return Outcome::kChangedSinceRun;
  }
  if (const auto problem = InputProblem(input)) return problem;
  OpenedFile& file = input.file;
  const int locked = run ? sys::LockExclusive(file.fd.Get()) : sys::LockShared(file.fd.Get());
  if (locked != 0) return errno == EWOULDBLOCK ? Outcome::kInUse : Outcome::kWriteFailed;
  if (!run && RecordWaitsFor(folder, name, file.fd.Get())) return Outcome::kNeedsRecovery;
  if (run) {
    const RecordCheck check = ResolveRecordsOf(folder, name, file, run->journal);
    if (check == RecordCheck::kUnresolved) return Outcome::kNeedsRecovery;
    if (check == RecordCheck::kHealed && sys::Fstat(file.fd.Get(), file.info) != 0) RaiseErrno(errno);
  }
  BlockReader& reader = proven.reader.emplace(file.info.st_size);
  if (!Holds(file, e.textSize, e.textSum, reader, progress)) return Outcome::kChangedSinceRun;
  if (const auto problem = BackupProblem(folder, e, file, proven)) return problem;
  if (!run) return WriteRefused(folder, name, file.info);
  return std::nullopt;
}

// The file `name` of the open folder, as the manifest's entry `e` knows it.
FileOutcome UndoFile(const Folder& folder, const std::string& name, const ManifestEntry& e, RunContext* run,
                     std::int32_t& putBack, FileProgress& progress) {
  Proven proven;
  if (const auto problem = Problem(folder, name, e, run, proven, progress)) return {*problem};
  if (!run) {
    ++putBack;
    return {Outcome::kWouldPutBack};
  }
  const BackupText text{proven.backup.Get(), e.backupSize, e.backupSum, e.textSum};
  FileOutcome outcome = CommitBackupText(*run, name, proven.input.file, *proven.reader, progress, text);
  if (outcome.what == Outcome::kCommitted) AddHits(putBack, 1);
  return outcome;
}

}  // namespace

RunEnd RunUndo(const std::string& mask, RunMode mode, RunObserver& observer) {
  UndoPlace place = PlaceOf(mask);
  if (!place.folder.fd.Valid()) return RunEnd::kNothingToUndo;
  const FolderIdentity maskFolder = ManifestFolder(place.folder);
  const std::optional<RunManifest> manifest = ManifestOf(maskFolder);
  std::vector<ManifestEntry> files;
  for (const ManifestEntry& e : manifest ? manifest->files : std::vector<ManifestEntry>{}) {
    if (WildcardMatches(place.pattern, PlaceOfEntry(e.name).name)) files.push_back(e);
  }
  if (files.empty()) return RunEnd::kNothingToUndo;

  std::unique_ptr<RunContext> run;
  if (mode == RunMode::kCommit) {
    run.reset(new RunContext{"", "", true, {}, {}, {}, {}, {}, {}});
    if (!run->work.Take()) return RunEnd::kFolderBusy;
  }
  // The folder at hand, the run's where the undo commits; the manifest
  // names a folder's files one after the other, as the run walked them.
  Folder looked;
  Folder& at = run ? run->folder : looked;
  std::optional<std::string> atBelow;
  observer.Begin();
  std::int32_t putBack = 0;
  for (const ManifestEntry& e : files) {
    const EntryPlace entry = PlaceOfEntry(e.name);
    if (entry.below != atBelow) {
      at = OpenBelow(place.folder, entry.below);
      atBelow = entry.below;
      if (run) run->below = entry.below;
      if (!at.fd.Valid()) {
        observer.ListUnopened(entry.below, TroubleOf(at.error));
        observer.Pause(kPauseAfterName);
      }
    }
    if (!at.fd.Valid()) continue;
    observer.List(e.name);
    observer.Pause(kPauseBeforeProcessing);
    observer.Show(UndoFile(at, entry.name, e, run.get(), putBack, observer));
    observer.Pause(kPauseAfterName);
  }
  if (run) EndRun(std::move(run), maskFolder);
  observer.Report(putBack);
  return RunEnd::kReported;
}

}  // namespace engine
