#include "engine/files/file_copy.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "engine/files/own_files.h"

namespace engine {
namespace {

// Each chunk is sent on to the disk as soon as it is copied.
constexpr std::size_t kKernelChunk = std::size_t{8} << 20;
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// What is left to copy of the first `most` bytes, at most `chunk`.
std::size_t Chunk(std::uint64_t most, off_t offset, std::size_t chunk) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(chunk, most - static_cast<std::uint64_t>(offset)));
}

bool CopyThroughBuffer(int from, int to, off_t offset, std::uint64_t most) {
  const auto buffer = std::make_unique<char[]>(kBufferSize);
  while (static_cast<std::uint64_t>(offset) < most) {
    const ssize_t got = sys::Pread(from, buffer.get(), Chunk(most, offset, kBufferSize), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAt(to, buffer.get(), static_cast<std::size_t>(got), offset)) return false;
    offset += got;
  }
  return true;
}

// The bytes shared with the source when asked and the file system can, or
// copied; the permission bits and the times too.
bool CopyWith(int sourceFd, const struct stat& source, int outFd, bool share, bool& shared) {
  // The access time as well: exfat-fuse keeps no modification time that
  // comes without one.
  const timespec times[2] = {source.st_atim, source.st_mtim};
  shared = share && sys::Clone(outFd, sourceFd) == 0;
  return SetModeWherePossible(outFd, source.st_mode & 0777) && (shared || CopyContents(sourceFd, outFd)) &&
         sys::Futimens(outFd, times) == 0;
}

}  // namespace

bool SetModeWherePossible(int fd, mode_t mode) {
  if (sys::Fchmod(fd, mode) == 0 || errno == ENOSYS || errno == EOPNOTSUPP) return true;
  if (errno != EPERM) return false;
  // EPERM also says "not yours": only for the owner is it the file system's.
  const int refused = errno;
  struct stat info {};
  if (sys::Fstat(fd, info) == 0 && OwnedByUser(info)) return true;
  errno = refused;
  return false;
}

bool WriteAt(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t put = sys::Pwrite(fd, data, size, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
    offset += put;
  }
  return true;
}

bool CopyContents(int from, int to, std::uint64_t most) {
  off_t offset = 0;
  while (static_cast<std::uint64_t>(offset) < most) {
    const ssize_t copied = sys::CopyRange(from, offset, to, offset, Chunk(most, offset, kKernelChunk));
    if (copied > 0) {
      if (WorthStartingWriteback(copied)) sys::StartWriteback(to, offset, copied);
      offset += copied;
      continue;
    }
    if (copied == 0) return true;
    if (errno == EINTR) continue;
    // Kernels and file systems that cannot copy between these files.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) {
      return CopyThroughBuffer(from, to, offset, most);
    }
    return false;
  }
  return true;
}

UniqueFd CopyOpenFile(int sourceFd, const struct stat& source, int at, const std::string& destination) {
  if (destination.empty()) {
    errno = ENOENT;
    return {};
  }
  struct stat existing {};
  if (sys::FstatAt(at, destination, existing) == 0 && (!S_ISREG(existing.st_mode) || IsReadOnly(existing))) {
    errno = S_ISDIR(existing.st_mode) ? EISDIR : EACCES;
    return {};
  }
  const mode_t bits = source.st_mode & 0777;
  UniqueFd out(sys::OpenAt(at, destination, O_RDWR | O_CREAT | O_NONBLOCK, bits));
  struct stat opened {};
  if (!out.Valid() || sys::Fstat(out.Get(), opened) != 0) return {};
  if (!S_ISREG(opened.st_mode) || SameFile(opened, source)) {
    errno = EACCES;
    return {};
  }
  if (sys::Ftruncate(out.Get(), 0) != 0 || !CopyInto(sourceFd, source, out.Get())) return {};
  return out;
}

bool CutTo(int fd, off_t size) {
  struct stat info {};
  if (sys::Fstat(fd, info) != 0) return false;
  return info.st_size <= size || sys::Ftruncate(fd, size) == 0;
}

bool CopyInto(int sourceFd, const struct stat& source, int outFd) {
  bool shared = false;
  return CopyWith(sourceFd, source, outFd, false, shared);
}

bool CloneInto(int sourceFd, const struct stat& source, int outFd, bool& shared) {
  return CopyWith(sourceFd, source, outFd, true, shared);
}

}  // namespace engine
