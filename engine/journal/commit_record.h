// The intent record of one commit: what a later run needs to put the file
// right when the commit was interrupted, and to tell a torn file from one
// changed since. Records are kept as text, each after a mark that says
// whether it is still open, and each ends with a checksum of its own, so
// that one cut short by a crash is never taken for whole.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/own_files.h"

namespace engine {

inline constexpr int kRecordVersion = 3;

struct CommitRecord {
  enum class Phase {
    kPrepare,    // copies are being made; the file is untouched
    kOverwrite,  // the file may be torn; a whole copy of one text exists
  };
  Phase phase = Phase::kPrepare;
  std::string folder;  // the file's directory, absolute, as it was opened
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
  // The file system's lasting identity (FileSystemIdentity); 0 for none.
  // The device number changes when a disk is mounted elsewhere. A record
  // of the second version holds f_fsid as it was, its device number where
  // the file system has no other.
  std::uint64_t fileSystem = 0;
  // Whether its inode numbers outlast a mount; FAT and the like number
  // their files anew at each.
  bool inodesLast = true;
  // The boot the commit ran in; "" where it is not known. Until the next
  // boot what the file reads may be the page cache's, not the disk's.
  std::string boot;
  std::string backup;  // in `folder`; "" without backups
  std::string hidden;  // the backup's hidden copy in `folder` while it is made
  FileKey hiddenCopy;  // which file that is: only it is ever removed by its name
  std::uint64_t oldSize = 0, oldSum = 0;
  std::string keptFolder;  // the kept copy of the new text, if any
  std::string kept;
  FileKey keptCopy;
  std::uint64_t newSize = 0, newSum = 0;
  // The sum of the old text's block sums (BlockSums), which the kept copy
  // holds after the new text: the old text itself is kept nowhere.
  std::uint64_t oldBlocks = 0;
  // The run's texts, from which the new text follows from the old one.
  std::string search, replace;
  // A record of the first version names the file system by its device
  // alone and holds no texts; one of the second holds no boot and, without
  // a backup, nothing to know the old text's blocks by.
  int version = kRecordVersion;
  bool operator==(const CommitRecord&) const = default;
};

inline constexpr std::string_view kOpenMark = "open\n";
inline constexpr std::string_view kDoneMark = "done\n";
// Still open, and already named once to the user as one that no run can
// resolve.
inline constexpr std::string_view kSeenMark = "seen\n";

// The open file's file system by what survives a new device and a new
// mount path: its f_fsid where that is no device number (ext4, Btrfs),
// else its volume's own name (XFS, FAT, exFAT) folded to 64 bits; 0 where
// it has neither (FUSE, or a device the user may not read).
std::uint64_t FileSystemIdentity(int fd);
// Whether a record's file-system field names the file system for good.
bool NamesFileSystem(const CommitRecord& record);

// The file system of the open file, and the boot, as a record names them.
void NoteFileSystem(int fd, CommitRecord& record);

// The record after its mark, in the format of its version.
std::string EncodeRecord(const CommitRecord& record, bool open = true);

struct StoredRecord {
  CommitRecord record;
  std::size_t offset;  // of its mark
  bool open;
  bool seen = false;  // open, and named once already
};

// Every whole record of a journal's bytes, in order; reading stops at the
// first one that is cut short or damaged, and `readTo` says where.
std::vector<StoredRecord> DecodeRecords(std::string_view journal, std::size_t* readTo = nullptr);

}  // namespace engine
