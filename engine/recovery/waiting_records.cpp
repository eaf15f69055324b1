#include "engine/recovery/waiting_records.h"

#include <dirent.h>

#include <memory>

#include "engine/files/own_files.h"
#include "engine/journal/commit_journal.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { sys::CloseDirectory(dir); }
};

}  // namespace

std::vector<std::string> WaitingRecords() {
  std::vector<std::string> paths;
  const UniqueFd state = OpenStateDirectory(false);
  const std::unique_ptr<DIR, DirCloser> dir(state.Valid() ? sys::OpenDirectory(state.Get(), ".") : nullptr);
  while (dir) {
    const dirent* entry = sys::ReadDirectory(dir.get());
    if (!entry) break;
    if (!IsJournalName(entry->d_name)) continue;
    const UniqueFd journal = OpenOwnRecordsToRead(state.Get(), entry->d_name);
    std::string bytes;
    // A run that still lives holds its journal locked.
    if (!journal.Valid() || sys::LockShared(journal.Get()) != 0 || !ReadJournal(journal.Get(), bytes)) continue;
    for (const StoredRecord& stored : DecodeRecords(bytes)) {
      const CommitRecord& r = stored.record;
      if (stored.open) paths.push_back(r.folder == "/" ? "/" + r.name : r.folder + "/" + r.name);
    }
  }
  return paths;
}

}  // namespace engine
