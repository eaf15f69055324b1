#include "engine/files/folder.h"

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

}  // namespace engine
