// The program's own files: every name it gives a file or recognises as
// one of its own, their modes, and the checks that a file or folder found
// under such a name is the user's own, which alone lets a run write,
// reuse or remove it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "engine/sys/unique_fd.h"

namespace engine {

// The work file, the copies and the records hold the user's text or
// facts about it: only their owner may read them.
inline constexpr mode_t kOwnerOnly = 0600;
// The state directory: no one else may look into it or write there.
inline constexpr mode_t kOwnerOnlyFolder = 0700;

// Which file it is, whatever its name.
struct FileKey {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileKey&) const = default;
};

inline FileKey KeyOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

inline bool SameFile(const struct stat& a, const struct stat& b) { return KeyOf(a) == KeyOf(b); }

// The run's work file in the current directory.
inline constexpr std::string_view kWorkFileName = "TEMP.$$$";

// The backup beside the file: the extension of the file's own name (after
// its last dot) becomes "BAK"; a name without one gets ".BAK" added.
std::string MakeBackupName(const std::string& fullName);
bool IsBackupNameOf(const std::string& backup, const std::string& name);

// The backup's hidden copy while it is made, ".NAME.BAK.new" for the
// backup NAME.BAK: the name cut where it would pass the longest name a
// directory entry may have.
std::string HiddenNameOf(const std::string& backup);
bool IsHiddenNameOf(const std::string& hidden, const std::string& backup);

// A kept copy of a file's new text beside the work file, TEMPnnnn.NEWBAK
// for n from 1 to kMostKeptCopies: its "BAK" ending keeps it out of every
// run, and without a dot before it it is no file's backup name.
inline constexpr int kMostKeptCopies = 9999;
std::string KeptCopyName(int number);
bool IsKeptCopyName(const std::string& name);

// What a file held when another program changed it during its commit:
// the file's whole name followed by ".CHGBAK", or for the nth such copy
// (n from 2 to kMostChangedCopies) by "." n ".CHGBAK", out of every run
// and no file's backup name for the same reasons.
inline constexpr int kMostChangedCopies = 99;
std::string ChangedCopyName(const std::string& name, int number = 1);

// The state directory's path ($XDG_STATE_HOME/wisselmax, else
// ~/.local/state/wisselmax); "" when no home is known.
std::string StateDirectoryPath();
// A run's journal there, "run-*.journal", under a name of its own.
std::string FreshJournalName();
bool IsJournalName(std::string_view name);
// The manifest of the last run with backups in a folder, which an undo
// takes back: "undo-*.manifest" in the state directory, one a folder,
// under a name its path gives. The next one for that folder is written
// first under ManifestDraftName and then given the manifest's name.
std::string ManifestNameOf(std::string_view folderPath);
std::string ManifestDraftName(const std::string& manifestName);
// The most a manifest holds, a line a changed file; one longer is not one
// of the program's own.
inline constexpr std::size_t kMostManifest = std::size_t{32} << 20;
// A record kept beside its file, ".NAME.journal": hidden, so no run
// processes it, and never taken for a journal of the state directory.
std::string BesideJournalName(const std::string& fileName);

// The extended attribute that holds a file's record while it may be torn.
inline constexpr const char* kMarkAttribute = "user.wisselmax.commit";

// The effective user's.
bool OwnedByUser(const struct stat& info);
// The effective user's, and no group or other may write it.
bool OnlyUserMayWrite(const struct stat& info);
// A plain file of the effective user's that nothing else links to: one the
// program may take for its own copy and replace or remove.
bool IsSoleOwnFile(const struct stat& info);
// A sole own file that only this user can have written.
bool IsOwnPrivateFile(const struct stat& info);
// A directory that only this user can have written into.
bool IsOwnPrivateFolder(const struct stat& info);
// A sole own file that may be written: a work file an earlier run left.
bool IsReusableOwnFile(const struct stat& info);
// The very file `key` names, under no other name.
bool IsSoleNameOf(const struct stat& info, const FileKey& key);

// Whether an open file, as its fstat shows it, may be acted on.
using OpenFileCheck = std::function<bool(int fd, const struct stat& info)>;

// The open file, kept only if it passes `check`; otherwise closed, errno
// EACCES. An invalid descriptor is given back as it is, errno untouched.
UniqueFd KeepOpenIf(UniqueFd fd, const OpenFileCheck& check);
// `name` in the open directory `at`, opened without following a link and
// kept only if it passes `check`.
UniqueFd OpenIf(int at, const std::string& name, int flags, const OpenFileCheck& check);
// A journal or a record beside a file, open for reading and writing, only
// if IsOwnPrivateFile.
UniqueFd OpenOwnJournal(int at, const std::string& name);
// The same for one that is only read, by a preview or an undo: a manifest,
// or a journal looked at without a run to heal it.
UniqueFd OpenOwnRecordsToRead(int at, const std::string& name);

// Removes `name` from the open directory `at` only if the file under it,
// looked at by its name, passes `check`. True when the name is gone:
// removed, or not there at all (ENOENT).
bool RemoveNameIf(int at, const std::string& name, const std::function<bool(const struct stat&)>& check);

}  // namespace engine
