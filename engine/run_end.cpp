#include "engine/internal/run_end.h"

#include <utility>

#include "engine/journal/run_manifest.h"

namespace engine {

void EndRun(std::unique_ptr<RunContext> run) {
  // While the work file still stands: the manifest's flushes then carry no
  // part of its removal to the disk (where inodes share blocks, without a
  // journal, a flush of one can leave the work file's name on a freed one).
  if (!run->committed.empty() && !run->folder.absolute.empty()) {
    KeepManifest({IdentityOf(run->folder.fd.Get(), run->folder.absolute), std::move(run->committed)});
  }
  run->work.Remove();
  run.reset();
}

}  // namespace engine
