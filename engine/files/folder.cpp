#include "engine/files/folder.h"

#include <climits>

namespace engine {

Folder OpenFolder(const std::string& directoryPart) {
  // The seam knows the folder by its name without a trailing "/": "docs".
  std::string path = directoryPart.empty() ? "." : directoryPart;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  Folder folder;
  folder.fd = UniqueFd(sys::OpenFollowing(path, O_RDONLY | O_DIRECTORY));
  folder.path = directoryPart;
  if (!folder.fd.Valid()) {
    folder.error = errno;
    return folder;
  }
  folder.absolute = sys::PathOfDirectory(folder.fd.Get());
  return folder;
}

Folder OpenSubfolder(const Folder& parent, const std::string& name) {
  Folder folder;
  folder.fd = UniqueFd(sys::OpenAt(parent.fd.Get(), name, O_RDONLY | O_DIRECTORY));
  folder.path = parent.path + name + "/";
  if (!folder.fd.Valid()) {
    folder.error = errno;
    return folder;
  }
  if (!parent.absolute.empty()) folder.absolute = (parent.absolute == "/" ? "" : parent.absolute) + "/" + name;
  return folder;
}

Folder OpenBelow(const Folder& top, std::string_view below) {
  Folder folder;
  folder.fd = UniqueFd(sys::OpenAt(top.fd.Get(), ".", O_RDONLY | O_DIRECTORY));
  folder.path = top.path;
  if (!folder.fd.Valid()) {
    folder.error = errno;
    return folder;
  }
  folder.absolute = top.absolute;
  for (std::size_t from = 0; from < below.size() && folder.fd.Valid();) {
    const std::size_t to = below.find('/', from);
    folder = OpenSubfolder(folder, std::string(below.substr(from, to - from)));
    from = to == std::string_view::npos ? below.size() : to + 1;
  }
  return folder;
}

UniqueFd OpenAbsoluteFolder(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return {};
  }
  UniqueFd at;
  for (std::size_t from = 0; from < path.size();) {
    // A part ends at a separator, short enough for one call.
    std::size_t to = path.size();
    if (to - from >= PATH_MAX) {
      to = path.rfind('/', from + PATH_MAX - 1);
      if (to == std::string::npos || to <= from) {
        errno = ENAMETOOLONG;
        return {};
      }
    }
    UniqueFd next(sys::OpenAt(at.Valid() ? at.Get() : AT_FDCWD, path.substr(from, to - from), O_RDONLY | O_DIRECTORY));
    if (!next.Valid()) return {};
    at = std::move(next);
    // The next part is relative to this one: no separator may start it.
    from = path.find_first_not_of('/', to);
    if (from == std::string::npos) break;
  }
  return at;
}

}  // namespace engine
