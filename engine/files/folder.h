// A directory opened once: every later open, stat, create, rename and
// delete of a file in it is done relative to the open directory, so that
// replacing the folder meanwhile (by a link to another, say) cannot
// redirect a write. Links on the way to it count only at that opening.
#pragma once

#include <string>
#include <string_view>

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

// A folder below an open one, by its name there, never through a link: one
// replaced by a link or a file since it was listed fails (ELOOP, ENOTDIR).
// Its paths are the parent's followed by the name, so that it is named
// even where the kernel tells no path that long.
Folder OpenSubfolder(const Folder& parent, const std::string& name);

// A folder below an open one by its path there as a walk gives it ("" for
// the folder itself, "LETTERS/2024/"), each part opened from the one above
// it as OpenSubfolder opens it. `error` tells why not, for the part that
// failed.
Folder OpenBelow(const Folder& top, std::string_view below);

// A folder by the absolute path a record names, however long: a path too
// long for one system call is opened a part at a time, each from the folder
// the part before it opened, and the last name of a part is not followed
// as a link. An invalid descriptor, errno set (ENOENT for ""), when it
// cannot be opened.
UniqueFd OpenAbsoluteFolder(const std::string& path);

// The folder's path before a found name: "docs/A.TXT".
inline std::string FullName(const Folder& folder, const std::string& name) { return folder.path + name; }

}  // namespace engine
