// The run's work file "TEMP.$$$" in the current directory, and the kept
// copies of new texts beside it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "engine/files/folder.h"
#include "engine/files/own_files.h"
#include "engine/sys/unique_fd.h"

namespace engine {

// Held with an exclusive lock for the whole run, so that a second run in
// the same directory refuses instead of sharing it, and removed at the
// run's end, also when a signal ends it (WorkFileRemoveOnSignal).
class WorkFile {
 public:
  WorkFile() = default;
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  // Makes the work file, or reuses one that an interrupted run left: a
  // regular file with one link, owned by the user, that may be written.
  // Anything else under the name raises RunTimeError (access denied), as
  // do failures to make it. False when another run holds it.
  bool Take();

  // At the run's end: a work file that cannot be deleted raises
  // RunTimeError. One the run gives up is deleted when it goes.
  void Remove();
  // Empties it, so that what a file's new text took goes back at once.
  void Empty() const;

  int Fd() const { return fd_.Get(); }
  const Folder& Directory() const { return directory_; }
  const struct stat& Info() const { return info_; }

 private:
  Folder directory_;
  UniqueFd fd_;
  struct stat info_ {};
};

// Removes the live work file, if there is one: the step the program's
// handler of the signals that end it runs. Async-signal-safe.
void WorkFileRemoveOnSignal();

// A copy of a file's new text beside the work file, under a name that no
// later file or run writes (KeptCopyName). It is made without a name where
// the file system can, and named only once it is whole and a durable
// record names it. Removed when it goes out of scope, unless kept.
class KeptCopy {
 public:
  explicit KeptCopy(const WorkFile& work) : work_(work) {}
  ~KeptCopy();
  KeptCopy(const KeptCopy&) = delete;
  KeptCopy& operator=(const KeptCopy&) = delete;

  // Makes the copy without a name, for the owner alone, meant for a name
  // that is free now. False, errno set, when it cannot:
  // sys::WithoutUnnamedFiles(errno) where the file system has no such files.
  bool Create();
  // Makes the copy under its name at once, for a file system without
  // unnamed files; EEXIST when that name was taken meanwhile.
  bool CreateNamed();
  FileKey Key() const { return key_; }
  bool Named() const { return named_; }
  // Another name that is free now, for one taken meanwhile; "" when all are.
  std::string ChooseName();
  // Gives the unnamed copy the name it is meant for; EEXIST when that was
  // taken meanwhile.
  bool TakeName();
  // Its data flushed; then its name, and its link again where it was
  // linked after that flush.
  bool Flush();
  bool FlushName();
  // From now on it may hold the only whole new text: it stays.
  void Keep() { kept_ = true; }
  // The file holds its new text after all: the copy goes now, and its
  // folder is flushed, so that no record is closed while its copy's name
  // may outlast it. False, errno set, when its removal may not be durable:
  // the copy is then left whole, for its record to name.
  bool Drop();

  int Fd() const { return fd_.Get(); }
  const std::string& Name() const { return name_; }

 private:
  // The copy just opened is known by its file.
  bool Made();
  bool FlushFolder() const;

  const WorkFile& work_;
  std::string name_;
  UniqueFd fd_;
  FileKey key_;
  bool named_ = false;
  bool linked_ = false;  // named by TakeName
  bool kept_ = false;
};

}  // namespace engine
