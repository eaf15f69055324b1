#include "engine/internal/folder.h"

namespace engine {

Folder OpenFolder(const std::string& directoryPart) {
  // A trailing "/" would make the last component be followed if it is a link.
  std::string path = directoryPart.empty() ? "." : directoryPart;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  Folder folder;
  folder.fd = UniqueFd(sys::OpenAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY));
  folder.path = directoryPart;
  if (!folder.fd.Valid()) {
    folder.error = errno;
    return folder;
  }
  folder.absolute = sys::PathOfDirectory(folder.fd.Get());
  return folder;
}

}  // namespace engine
