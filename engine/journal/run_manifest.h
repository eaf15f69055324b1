// The manifest of a run with backups: what it committed in the mask's
// folder, and in every folder below it that a run over the tree reached,
// so that an undo can take it back. One a folder, in the state directory
// beside the journals (ManifestNameOf the folder's path); the next run
// that commits a file there with backups replaces it. It is written
// durably and for the owner alone, as a journal is, and read only under a
// journal's trust rules: a plain file of the user's own with one name,
// that no one else may write, in a state directory no one else may write
// into. It names each file with the size and sum of the text the run
// wrote into it and of the text its backup kept, so that an undo acts on
// nothing that changed since, whoever wrote the manifest.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A folder as a manifest knows it: by its path, and by its numbers on its
// file system (as a commit's record names a file).
struct FolderIdentity {
  std::string path;  // absolute, free of links
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t fileSystem = 0;  // statvfs f_fsid
  bool inodesLast = true;
  bool operator==(const FolderIdentity&) const = default;
};

// The open folder's identity; `absolute` is its path as it was opened.
FolderIdentity IdentityOf(int folderFd, const std::string& absolute);

// Whether a manifest's folder is this one: the same path, and the same
// directory there, also when its disk came back on another device (by the
// file system's own identity) or numbers its files anew at each mount.
bool SameFolder(const FolderIdentity& kept, const FolderIdentity& now);

struct ManifestEntry {
  // Its path below the manifest's folder, as the run's walk came to it:
  // "A.TXT", or "LETTERS/2024/JAN.TXT" in a folder below.
  std::string name;
  std::uint64_t textSize = 0, textSum = 0;  // the text the run wrote into the file
  std::string backup;                       // its name, beside the file
  std::uint64_t backupSize = 0, backupSum = 0;  // the text the run kept there
  bool operator==(const ManifestEntry&) const = default;
};

struct RunManifest {
  FolderIdentity folder;
  std::vector<ManifestEntry> files;
  bool operator==(const RunManifest&) const = default;
};

// The manifest as text; a sum of the whole ends it, so that one cut short
// is never taken for whole.
std::string EncodeManifest(const RunManifest& manifest);
// Nothing for text this program did not write: another version, a cut or
// damaged one, a file named by a path with a part that is no plain name
// ("", ".", ".."), a backup under another name than the file's own.
std::optional<RunManifest> DecodeManifest(std::string_view text);

// Replaces the folder's manifest by this one: written under its draft
// name, flushed, given the manifest's name, and that made durable by a
// flush of the state directory. Where it cannot be written, the folder's
// earlier manifest goes, so that no earlier run passes for the last one.
// False when it could not be kept.
bool KeepManifest(const RunManifest& manifest);

// The manifest of this very folder, if the user's own runs wrote one.
std::optional<RunManifest> ManifestOf(const FolderIdentity& folder);

}  // namespace engine
