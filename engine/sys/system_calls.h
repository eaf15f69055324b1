// The engine's system calls, all through this one seam. The program links
// its plain implementation, straight to the system; tests link one that
// can make the nth call of a kind fail, record the calls in order with the
// file each one touched, and show them to a watcher
// (tests/support/system_call_control.h). Results and errno are those of
// POSIX.
//
// A name is looked up in an open directory `at` (AT_FDCWD: the current
// one), and no call follows a final symbolic link but OpenFollowing.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <string>

namespace engine::sys {

enum class Call {
  Open,
  Read,
  Write,
  Sync,
  Truncate,
  Stat,
  Chmod,
  Attribute,
  SetTimes,
  Reserve,
  Rename,
  Unlink,
  ReadDirectory,
  MakeDirectory,
  Lock,
  Map,
  Clone,
  Close,
};

int OpenAt(int at, const std::string& name, int flags, mode_t mode = 0);
// From now on, when `keep`, every open for reading only asks the file
// system to leave the file's access time as it is (O_NOATIME), which it
// grants for the user's own files and refuses (EPERM) for others', which
// are then opened as ever: reads that must leave every time as they found
// it. A setting of the seam, no call.
void KeepAccessTimes(bool keep);
// Opens `path` with every link in it followed, the last one too, as the
// shell resolves it: for a folder the user names, never for a file that is
// written. Counts as an Open.
int OpenFollowing(const std::string& path, int flags);
int Close(int fd);
ssize_t Pread(int fd, void* buffer, size_t size, off_t offset);
ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset);
// Kernel-side copy; counts as a write to `to`.
ssize_t CopyRange(int from, off_t fromOffset, int to, off_t toOffset, size_t size);
// Makes the empty `to` share all of `from`'s blocks, where the file system
// can (a reflink); EOPNOTSUPP, EXDEV or EINVAL where it cannot.
int Clone(int to, int from);
int Fsync(int fd);
int Fdatasync(int fd);
// Starts writing [offset, offset + length) of the file out without waiting
// (length 0: to its end), so that the disk works while the program goes
// on and a later flush has little left to do. A hint: it cannot fail in a
// way that matters.
void StartWriteback(int fd, off_t offset = 0, off_t length = 0);
// Whether the open file's file system keeps its files' inode numbers from
// one mount to the next: FAT, exFAT, FUSE and network ones may number them
// anew. A question about the file system, answered by the disk itself: it
// counts as no call of the kinds above.
bool InodesLast(int fd);
// The volume's own name for the open file's file system, as blkid gives
// it (sys/volume_name.h): asked of the kernel, read from /dev/disk/by-uuid,
// or from the start of its block device where the user may read that; ""
// when none can be had. Another question answered by the disk itself.
std::string VolumeName(int fd);
// This boot's own id; "" when it cannot be told. Until the next boot a
// file may read what the page cache holds, not what the disk does.
std::string BootId();
int Ftruncate(int fd, off_t size);
// Where the file's first hole begins (its size when it has none); counts as
// a Stat.
off_t FirstHole(int fd);
int Fstat(int fd, struct stat& info);
int FstatAt(int at, const std::string& name, struct stat& info);
// Whether the user may write the file `name` in `at`, as an open for
// writing would find (faccessat with W_OK, by the effective ids): 0, or -1
// with errno (EACCES, EPERM, EROFS) saying why not. Counts as a Stat.
int MayWriteAt(int at, const std::string& name);
int Fstatvfs(int fd, struct statvfs& info);
int Statvfs(const std::string& path, struct statvfs& info);
int Fchmod(int fd, mode_t mode);
// An extended attribute of the open file: setting, removing and reading
// one are Attribute calls. ENOTSUP (EOPNOTSUPP) where the file system
// keeps none; ENODATA when the file has none of that name.
int SetAttribute(int fd, const std::string& name, const std::string& value);
int RemoveAttribute(int fd, const std::string& name);
// At most `most` bytes; ERANGE when it holds more.
int GetAttribute(int fd, const std::string& name, std::string& value, size_t most);
// Whether an attribute call failed because the file system keeps none.
// The same errno says that a file system has no unnamed files
// (WithoutUnnamedFiles): it answers only for the call that just failed.
inline bool WithoutAttributes(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }
int Futimens(int fd, const timespec times[2]);
// Allocates room for [offset, offset + length) without changing the size.
int Reserve(int fd, off_t offset, off_t length);
// Replaces an existing `to` in one step.
int RenameAt(int fromAt, const std::string& from, int toAt, const std::string& to);
// Fails with EEXIST instead of replacing an existing `to`.
int RenameNoReplaceAt(int fromAt, const std::string& from, int toAt, const std::string& to);
int UnlinkAt(int at, const std::string& name);
// Gives the open file, made without a name, the name `name`; counts as a
// Rename. Fails with EEXIST instead of replacing an existing `name`.
int LinkAt(int fd, int at, const std::string& name);
// An open file without a name in the directory `at` (O_TMPFILE), to be
// given `futureName` later and known by it to the seam meanwhile; -1 with
// errno set (EOPNOTSUPP among others where the file system has none).
int OpenUnnamedAt(int at, const std::string& futureName, mode_t mode);
// Whether OpenUnnamedAt failed because the file system has no unnamed files.
inline bool WithoutUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }
int MakeDirectoryAt(int at, const std::string& name, mode_t mode);
// An exclusive lock on the open file, held until it is closed; EWOULDBLOCK
// when another open file holds it.
int LockExclusive(int fd);
// A shared lock on the open file, for one who only reads it: EWOULDBLOCK
// while another holds it exclusively. Counts as a Lock.
int LockShared(int fd);
// The file's first `size` bytes mapped for reading, or null with errno set.
const char* Map(int fd, size_t size);
void Unmap(const char* address, size_t size);
// Listing an open directory: opening the listing and reading each entry are
// ReadDirectory calls. The next entry, or null with errno 0 at the end and
// set on a failure.
DIR* OpenDirectory(int at, const std::string& name);
dirent* ReadDirectory(DIR* dir);
void RewindDirectory(DIR* dir);
int CloseDirectory(DIR* dir);
// The absolute path of an open directory, "" when it cannot be told.
std::string PathOfDirectory(int fd);

}  // namespace engine::sys
