#include "engine/internal/run_end.h"

#include <cerrno>
#include <utility>

#include "engine/files/run_time_error.h"

namespace engine {

FolderTrouble TroubleOf(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return FolderTrouble::kNoAccess;
    case EMFILE:
    case ENFILE:
      return FolderTrouble::kTooManyFiles;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return FolderTrouble::kChanged;
    default:
      return FolderTrouble::kUnreadable;
  }
}

FolderIdentity ManifestFolder(const Folder& maskFolder) {
  // A folder that is not there, or whose path is not known, keeps none.
  if (!maskFolder.fd.Valid() || maskFolder.absolute.empty()) return {};
  return IdentityOf(maskFolder.fd.Get(), maskFolder.absolute);
}

void EndRun(std::unique_ptr<RunContext> run, const FolderIdentity& maskFolder) {
  // While the work file still stands: the manifest's flushes then carry no
  // part of its removal to the disk (where inodes share blocks, without a
  // journal, a flush of one can leave the work file's name on a freed one).
  if (!run->committed.empty() && !maskFolder.path.empty()) KeepManifest({maskFolder, std::move(run->committed)});
  run->work.Remove();
  if (!run->journal.End()) RaiseErrno(errno);
  run.reset();
}

}  // namespace engine
