// A directory opened once: every later open, stat, create, rename and
// delete of a file in it is done relative to the open directory, so that
// replacing the folder meanwhile (by a link to another, say) cannot
// redirect a write. Links on the way to it count only at that opening.
#pragma once

#include <string>

#include "engine/sys/unique_fd.h"

namespace engine {

struct Folder {
  UniqueFd fd;
  std::string path;  // as the mask gives it: "" for the current directory, "docs/"
  // The folder as opened, free of links, for a record that a run elsewhere
  // can follow; "" if unknown.
  std::string absolute;
  int error = 0;  // the errno of a failed open
};

// Opens a mask's directory part ("" is the current directory) as the shell
// resolves it, links followed, the last one too. An invalid descriptor, and
// the errno in `error`, when it is no directory or cannot be opened.
Folder OpenFolder(const std::string& directoryPart);

// The folder's path before a found name: "docs/A.TXT".
inline std::string FullName(const Folder& folder, const std::string& name) { return folder.path + name; }

}  // namespace engine
