// A backup is written under a hidden name beside its own (".NAME.BAK.new")
// and takes its name only once it is complete and flushed, so that
// whatever happens on the way the backup name holds the earlier backup or
// the complete new one. A hidden copy that is given up is removed.
#pragma once

#include <sys/stat.h>

#include <string>

#include "engine/internal/run_context.h"
#include "engine/internal/unique_fd.h"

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
  // Copies the open file under the hidden name; a hidden copy that a killed
  // run left is replaced. False, errno set, on failure.
  bool Write(int sourceFd, const struct stat& source);
  // Flushes the copy, gives it the backup's name and flushes the folder.
  bool Place();

  int Fd() const { return fd_.Get(); }
  FileKey Key() const { return key_; }

 private:
  int folder_;
  std::string name_;
  std::string hidden_;
  UniqueFd fd_;
  bool placed_ = false;
  FileKey key_;
};

}  // namespace engine
