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

inline constexpr int kRecordVersion = 2;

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
  // The file system's own lasting identity where it has one (statvfs
  // f_fsid): the device number changes when a disk is mounted elsewhere.
  std::uint64_t fileSystem = 0;
  // Whether its inode numbers outlast a mount; FAT and the like number
  // their files anew at each.
  bool inodesLast = true;
  std::string backup;  // in `folder`; "" without backups
  std::string hidden;  // the backup's hidden copy in `folder` while it is made
  FileKey hiddenCopy;  // which file that is: only it is ever removed by its name
  std::uint64_t oldSize = 0, oldSum = 0;
  std::string keptFolder;  // the kept copy of the new text, if any
  std::string kept;
  FileKey keptCopy;
  std::uint64_t newSize = 0, newSum = 0;
  // The run's texts, from which the new text follows from the old one.
  std::string search, replace;
  // A record of the first version names the file system by its device
  // alone and holds no texts.
  int version = kRecordVersion;
  bool operator==(const CommitRecord&) const = default;
};

inline constexpr std::string_view kOpenMark = "open\n";
inline constexpr std::string_view kDoneMark = "done\n";
// Still open, and already named once to the user as one that no run can
// resolve.
inline constexpr std::string_view kSeenMark = "seen\n";

// The file system of the open file, as a record names it.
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
