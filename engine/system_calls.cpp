/*
 * Puts a check in front of the engine's POSIX calls: a wrapper hands Fails the kind of call and
 * the file's path, and on true returns -1 or null without asking the system. Calls by name build
 * that path with PathAt, calls by descriptor look it up with PathOf. OpenAt and OpenUnnamedAt
 * therefore pass the path to Remember, LinkAt renews it, and Close and CloseDirectory drop it.
 * Pwrite and CopyRange ask WriteVerdict instead, which can also shorten the write. Hints,
 * unmapping, rewinding and questions about the file system's type skip the check.
 */
#include "engine/internal/system_calls.h"

#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "engine/internal/system_call_control.h"

namespace engine::sys {
namespace {

using detail::Fails;
using detail::PathAt;
using detail::PathOf;

// With a file of 100 bytes, offset 30 gives 70 and offset 120 gives 0; without the clamp, -20
// would turn into a huge size_t. It calls ::fstat directly, so it does not pass through the check
// as a Stat.
size_t BytesLeft(int fd, off_t offset) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? static_cast<size_t>(std::max<off_t>(info.st_size - offset, 0)) : 0;
}

}  // namespace

int OpenAt(int at, const std::string& name, int flags, mode_t mode) {
  const std::string path = PathAt(at, name);
  if (Fails(Call::Open, path)) return -1;
  const int fd = ::openat(at, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
  if (fd >= 0) detail::Remember(fd, path);
  return fd;
}

int Close(int fd) {
  Fails(Call::Close, PathOf(fd));  // recorded only: a close that fails still frees the descriptor
  // Forgotten before the close, because afterwards another thread's open may get the same number
  // and its new entry would be the one dropped.
  detail::Forget(fd);
  return ::close(fd);
}

ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) {
  if (Fails(Call::Read, PathOf(fd))) return -1;
  return ::pread(fd, buffer, size, offset);
}

ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  // The verdict is the number of bytes to pass on, or negative for a failure.
  const ssize_t allowed = detail::WriteVerdict(fd, size, size);
  return allowed < 0 ? -1 : ::pwrite(fd, buffer, static_cast<size_t>(allowed), offset);
}

ssize_t CopyRange(int from, off_t fromOffset, int to, off_t toOffset, size_t size) {
  // A copy cannot move more than the source still holds, so the verdict gets that figure too: 100
  // bytes asked with 70 left passes 100 and 70.
  const ssize_t allowed = detail::WriteVerdict(to, size, BytesLeft(from, fromOffset));
  if (allowed < 0) return -1;
  return ::copy_file_range(from, &fromOffset, to, &toOffset, static_cast<size_t>(allowed), 0);
}

int Clone(int to, int from) { return Fails(Call::Clone, PathOf(to)) ? -1 : ::ioctl(to, FICLONE, from); }

int Fsync(int fd) { return Fails(Call::Sync, PathOf(fd)) ? -1 : ::fsync(fd); }

int Fdatasync(int fd) { return Fails(Call::Sync, PathOf(fd)) ? -1 : ::fdatasync(fd); }

void StartWriteback(int fd, off_t offset, off_t length) {
  ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

// Waits for pages already on their way out, starts the dirty ones and waits for those. It flushes
// neither metadata nor the disk's own cache, so it does not replace Fsync or Fdatasync.
int WaitWritten(int fd, off_t offset, off_t length) {
  if (Fails(Call::Sync, PathOf(fd))) return -1;
  return ::sync_file_range(fd, offset, length,
                           SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

namespace {

constexpr long kExt = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E;

// The type of the one file system both files lie on, or 0.
long SharedFileSystem(int a, int b) {
  // With equal device numbers one fstatfs answers for both files. Different devices or a failed
  // call give 0, which matches none of the constants above, so both callers then answer false.
  struct stat first {}, second {};
  struct statfs system {};
  if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0 || first.st_dev != second.st_dev) return 0;
  return ::fstatfs(a, &system) == 0 ? static_cast<long>(system.f_type) : 0;
}

}  // namespace

bool OnOneLocalDisk(int a, int b) {
  // The file systems whose flush is one of the whole disk: not a network
  // one, whose flush is per file.
  const long type = SharedFileSystem(a, b);
  return type == kExt || type == kXfs || type == kBtrfs;
}

bool OnOneMetadataJournal(int a, int b) {
  // Btrfs logs a flushed file's own changes only.
  const long type = SharedFileSystem(a, b);
  return type == kExt || type == kXfs;
}

int Ftruncate(int fd, off_t size) { return Fails(Call::Truncate, PathOf(fd)) ? -1 : ::ftruncate(fd, size); }

off_t FirstHole(int fd) { return Fails(Call::Stat, PathOf(fd)) ? -1 : ::lseek(fd, 0, SEEK_HOLE); }

int Fstat(int fd, struct stat& info) { return Fails(Call::Stat, PathOf(fd)) ? -1 : ::fstat(fd, &info); }

int FstatAt(int at, const std::string& name, struct stat& info) {
  if (Fails(Call::Stat, PathAt(at, name))) return -1;
  return ::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW);
}

int Fstatvfs(int fd, struct statvfs& info) { return Fails(Call::Stat, PathOf(fd)) ? -1 : ::fstatvfs(fd, &info); }

int Statvfs(const std::string& path, struct statvfs& info) {
  return Fails(Call::Stat, path) ? -1 : ::statvfs(path.c_str(), &info);
}

int Fchmod(int fd, mode_t mode) { return Fails(Call::Chmod, PathOf(fd)) ? -1 : ::fchmod(fd, mode); }

// Setting and removing an attribute are checked as Chmod and reading one as Stat, so a failure
// armed for those kinds can land here too.
int SetAttribute(int fd, const std::string& name, const std::string& value) {
  if (Fails(Call::Chmod, PathOf(fd))) return -1;
  return ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0);
}

int RemoveAttribute(int fd, const std::string& name) {
  return Fails(Call::Chmod, PathOf(fd)) ? -1 : ::fremovexattr(fd, name.c_str());
}

int GetAttribute(int fd, const std::string& name, std::string& value, size_t most) {
  // Cleared before the check, so that a failure of either sort leaves no old value behind.
  value.clear();
  if (Fails(Call::Stat, PathOf(fd))) return -1;
  // Its length first: most files have none, and a long one is not read.
  const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
  if (size < 0) return -1;
  if (static_cast<size_t>(size) > most) {
    errno = ERANGE;
    return -1;
  }
  value.resize(static_cast<size_t>(size));
  const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
  value.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return got < 0 ? -1 : 0;
}

int Futimens(int fd, const timespec times[2]) { return Fails(Call::SetTimes, PathOf(fd)) ? -1 : ::futimens(fd, times); }

int Reserve(int fd, off_t offset, off_t length) {
  return Fails(Call::Reserve, PathOf(fd)) ? -1 : ::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length);
}

int RenameAt(int fromAt, const std::string& from, int toAt, const std::string& to) {
  if (Fails(Call::Rename, PathAt(fromAt, from))) return -1;
  return ::renameat(fromAt, from.c_str(), toAt, to.c_str());
}

int RenameNoReplaceAt(int fromAt, const std::string& from, int toAt, const std::string& to) {
  // One check, under the old name, covers the whole operation; the link and unlink of the fallback
  // are not checked separately.
  if (Fails(Call::Rename, PathAt(fromAt, from))) return -1;
  if (::renameat2(fromAt, from.c_str(), toAt, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return -1;
  // File systems without the flag: a hard link never replaces either.
  if (::linkat(fromAt, from.c_str(), toAt, to.c_str(), 0) != 0) return -1;
  // The new name exists already at this point, so a failure here leaves the file under both names.
  return ::unlinkat(fromAt, from.c_str(), 0);
}

int UnlinkAt(int at, const std::string& name) {
  return Fails(Call::Unlink, PathAt(at, name)) ? -1 : ::unlinkat(at, name.c_str(), 0);
}

int LinkAt(int fd, int at, const std::string& name) {
  // Checked under the new name, unlike the renames above, which are checked under the old one.
  if (Fails(Call::Rename, PathAt(at, name))) return -1;
  // Without the privilege AT_EMPTY_PATH needs, through the descriptor's entry.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), at, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return -1;
  // Later calls on the descriptor are then matched by the name it really got, even if
  // OpenUnnamedAt was told another.
  detail::Remember(fd, PathAt(at, name));
  return 0;
}

int OpenUnnamedAt(int at, const std::string& futureName, mode_t mode) {
  const std::string path = PathAt(at, futureName);
  if (Fails(Call::Open, path)) return -1;
  const int fd = ::openat(at, ".", O_RDWR | O_TMPFILE | O_NONBLOCK | O_CLOEXEC, mode);
  // The file has no name yet, so its descriptor is known by the future one until LinkAt.
  if (fd >= 0) detail::Remember(fd, path);
  return fd;
}

int MakeDirectoryAt(int at, const std::string& name, mode_t mode) {
  return Fails(Call::MakeDirectory, PathAt(at, name)) ? -1 : ::mkdirat(at, name.c_str(), mode);
}

int LockExclusive(int fd) { return Fails(Call::Lock, PathOf(fd)) ? -1 : ::flock(fd, LOCK_EX | LOCK_NB); }

const char* Map(int fd, size_t size) {
  if (Fails(Call::Map, PathOf(fd))) return nullptr;
  void* address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  // The caller tests for null, which MAP_FAILED is not.
  if (address == MAP_FAILED) return nullptr;
  ::madvise(address, size, MADV_SEQUENTIAL);
  return static_cast<const char*>(address);
}

void Unmap(const char* address, size_t size) { ::munmap(const_cast<char*>(address), size); }

DIR* OpenDirectory(int at, const std::string& name) {
  const int fd = OpenAt(at, name, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return nullptr;
  const std::string path = PathOf(fd);
  // A second check after the one for Open inside OpenAt, so opening a listing can fail as either
  // kind.
  if (Fails(Call::ReadDirectory, path)) {
    // Close makes calls that may change errno, and the caller must see the error of the check.
    const int error = errno;
    Close(fd);
    errno = error;
    return nullptr;
  }
  DIR* dir = ::fdopendir(fd);
  // Once fdopendir succeeds, the stream owns the descriptor and CloseDirectory has to end both.
  if (!dir) Close(fd);
  return dir;
}

dirent* ReadDirectory(DIR* dir) {
  // The path is found because OpenAt remembered the descriptor that the stream now holds.
  if (Fails(Call::ReadDirectory, PathOf(::dirfd(dir)))) return nullptr;
  // Null with errno still 0 means the end of the listing; a value left from an earlier call would
  // look like a failure.
  errno = 0;
  return ::readdir(dir);
}

void RewindDirectory(DIR* dir) { ::rewinddir(dir); }

int CloseDirectory(DIR* dir) {
  // The descriptor must be asked for first, since closedir frees the stream along with it.
  detail::Forget(::dirfd(dir));
  return ::closedir(dir);
}

std::string PathOfDirectory(int fd) {
  char link[PATH_MAX];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(proc.c_str(), link, sizeof link);
  // A length equal to the buffer's may be a cut path, so it gives an empty string as a failure
  // does.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof link || link[0] != '/') return "";
  return std::string(link, static_cast<size_t>(length));
}

}  // namespace engine::sys
