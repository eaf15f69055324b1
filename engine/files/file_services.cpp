#include "engine/files/file_services.h"

#include <sys/stat.h>

#include "common/vocabulary.h"
#include "engine/files/directory_search.h"
#include "engine/files/file_copy.h"
#include "engine/files/folder.h"
#include "engine/files/run_time_error.h"
#include "engine/sys/system_calls.h"

namespace engine {

int CopyFile(const std::string& source, const std::string& destination) {
  struct stat info {};
  // A FIFO or device as the source is refused before it is opened.
  if (source.empty() || sys::FstatAt(AT_FDCWD, source, info) != 0 || !S_ISREG(info.st_mode)) return common::kTrue;
  const UniqueFd in(sys::OpenAt(AT_FDCWD, source, O_RDONLY | O_NONBLOCK));
  // This second look is at the descriptor, so the mode and times handed on belong to the file
  // really opened, even if the name changed hands since the first look.
  if (!in.Valid() || sys::Fstat(in.Get(), info) != 0 || !S_ISREG(info.st_mode)) return common::kTrue;
  return CopyOpenFile(in.Get(), info, AT_FDCWD, destination).Valid() ? common::kFalse : common::kTrue;
}

std::uint32_t TotalFileSize(const std::string& name, int at) {
  constexpr std::size_t kLongestName = 64;
  if (name.empty() || name.size() > kLongestName) return 0;
  // A plain name picks out one file: look it up instead of listing its
  // directory (which would make a run over a large directory quadratic).
  const MaskParts parts = SplitMask(name);
  struct stat info {};
  if (parts.pattern.find_first_of("*?") == std::string::npos && parts.pattern.front() != '.' &&
      sys::FstatAt(at, parts.directory + parts.pattern, info) == 0 && S_ISREG(info.st_mode)) {
    return static_cast<std::uint32_t>(info.st_size);
  }
  std::uint32_t sum = 0;
  try {
    const auto found = at == AT_FDCWD ? FindRegularFiles(name, true) : ListRegularFiles(at, parts.pattern, true);
    // Sizes and sum wrap alike: two files of 3 GiB give 2147483648.
    for (const FoundFile& file : found) sum += static_cast<std::uint32_t>(file.size);
  } catch (const RunTimeError&) {
    return 0;  // an unusable name
  }
  return sum;
}

void LeaveAccessTimes() { sys::KeepAccessTimes(true); }

std::uint64_t DiskFreeBytes() {
  struct statvfs info {};
  if (sys::Statvfs(".", info) != 0) return 0;
  // Widened before multiplying, so the product is formed in 64 bits; f_bavail counts blocks of
  // f_frsize bytes.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

int PathExists(const std::string& path) {
  bool exists = false;
  if (path == "\\" || path == "/") {
    exists = true;
  } else if (path.size() == 3 && path[1] == ':') {
    // Tested before the trailing-slash case, which would otherwise try to open "Q:\" as a folder.
    exists = false;
  } else if (!path.empty() && (path.back() == '\\' || path.back() == '/')) {
    exists = OpenFolder(SplitMask(path).directory).fd.Valid();
  } else if (!path.empty()) {
    exists = AnyDirectoryMatches(path);
  }
  return exists ? common::kTrue : common::kFalse;
}

}  // namespace engine
