// A backup is made as a copy without a name where the file system can,
// and otherwise under a hidden name beside its own (HiddenNameOf); it
// takes the backup's name only once it is complete and flushed, so that
// whatever happens on the way the backup name holds the earlier backup or
// the complete new one. A copy that is given up goes.
#pragma once

#include <sys/stat.h>

#include <string>

#include "engine/files/own_files.h"
#include "engine/sys/unique_fd.h"

namespace engine {

class PendingBackup {
 public:
  PendingBackup(int folderFd, std::string name);
  ~PendingBackup();
  PendingBackup(const PendingBackup&) = delete;
  PendingBackup& operator=(const PendingBackup&) = delete;

  const std::string& HiddenName() const { return hidden_; }
  // An existing backup name that is no plain file one may write, or that
  // is the file itself, is refused.
  bool Acceptable(const struct stat& source) const;
  // Copies the open file, exactly as long as `source` says; a hidden copy
  // that a killed run left is replaced. False, errno set, on failure
  // (ENODATA: the file is shorter now).
  bool Write(int sourceFd, const struct stat& source);
  // Which file the copy is: a record names it by this before it has a name.
  FileKey Key() const { return key_; }
  // Whether the copy shares the file's blocks (a file system that makes
  // copies by reference), so that overwriting the file in place would copy
  // each block anyway.
  bool Shared() const { return shared_; }
  // Flushes the copy; then Place gives it the backup's name, once its
  // record is durable, and flushes the copy again and the folder.
  bool Flush();
  bool Place();

  int Fd() const { return fd_.Get(); }

 private:
  // Frees the hidden name of a copy that a killed run left there.
  bool ClearHiddenName() const;

  int folder_;
  std::string name_;
  std::string hidden_;
  UniqueFd fd_;
  bool named_ = false;   // under the hidden name
  bool placed_ = false;  // under the backup's name
  bool shared_ = false;
  FileKey key_;
};

}  // namespace engine
