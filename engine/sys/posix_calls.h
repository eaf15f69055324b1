// The system calls behind the seam (system_calls.h), as the seam's plain
// implementation makes them and as a test's controlled one does after its
// checks. Only the seam's implementations include this.
#pragma once

#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <dirent.h>
#include <linux/types.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <climits>
#include <memory>

#include "engine/sys/system_calls.h"
#include "engine/sys/volume_name.h"

// The file system's own UUID, asked of the kernel (Linux 6.8 and later).
#ifndef FS_IOC_GETFSUUID
struct fsuuid2 {
  __u8 len;
  __u8 uuid[16];
};
#define FS_IOC_GETFSUUID _IOR(0x15, 0, struct fsuuid2)
#endif

namespace engine::sys::posix {

// Whether reads leave the access times as they are (KeepAccessTimes).
inline bool accessTimesKept = false;

// With O_NOATIME where the access times are kept and the file is opened
// for reading only; a file that is not the user's refuses it and is
// opened without.
inline int OpenKeepingTimes(int at, const char* name, int flags, mode_t mode) {
  if (accessTimesKept && (flags & O_ACCMODE) == O_RDONLY) {
    const int fd = ::openat(at, name, flags | O_NOATIME, mode);
    if (fd >= 0 || errno != EPERM) return fd;
  }
  return ::openat(at, name, flags, mode);
}

inline int OpenAt(int at, const std::string& name, int flags, mode_t mode) {
  return OpenKeepingTimes(at, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
}

inline int OpenFollowing(const std::string& path, int flags) {
  return OpenKeepingTimes(AT_FDCWD, path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0);
}

inline int MayWriteAt(int at, const std::string& name) {
  return ::faccessat(at, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW);
}

// The kernel advances the by-value copies of the offsets, so neither descriptor's own position
// moves. The result can be less than size, and the caller continues from there.
inline ssize_t CopyRange(int from, off_t fromOffset, int to, off_t toOffset, size_t size) {
  return ::copy_file_range(from, &fromOffset, to, &toOffset, size, 0);
}

inline int Clone(int to, int from) { return ::ioctl(to, FICLONE, from); }

inline void StartWriteback(int fd, off_t offset, off_t length) {
  ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

// Compares the file system's type with a list of those that may renumber; a type not listed
// answers true.
inline bool InodesLast(int fd) {
  constexpr long kFat = 0x4D44, kExfat = 0x2011BAB0, kFuse = 0x65735546, kNfs = 0x6969, kSmb = 0x517B,
                 kCifs = 0xFF534D42, kSmb2 = 0xFE534D42, kNineP = 0x01021997;
  struct statfs system {};
  if (::fstatfs(fd, &system) != 0) return true;  // nothing known: the numbers are held to
  const long type = static_cast<long>(system.f_type);
  return type != kFat && type != kExfat && type != kFuse && type != kNfs && type != kSmb && type != kCifs &&
         type != kSmb2 && type != kNineP;
}

// The whole of a small file of the system's, such as /proc's; "" when it
// cannot be read.
inline std::string SmallFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return "";
  char text[4096];
  const ssize_t got = ::read(fd, text, sizeof text);
  ::close(fd);
  return got > 0 ? std::string(text, static_cast<size_t>(got)) : "";
}

inline std::string BootId() {
  static const std::string id = [] {
    std::string text = SmallFile("/proc/sys/kernel/random/boot_id");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }();
  return id;
}

// The block device `device`, open for reading, as /sys names its node.
inline int OpenBlockDevice(dev_t device) {
  const std::string uevent = SmallFile("/sys/dev/block/" + std::to_string(major(device)) + ":" +
                                       std::to_string(minor(device)) + "/uevent");
  const std::size_t line = uevent.find("DEVNAME=");
  if (line == std::string::npos) return -1;
  const std::size_t start = line + 8, end = uevent.find('\n', start);
  const std::string name = uevent.substr(start, end == std::string::npos ? end : end - start);
  if (name.empty() || name.find("..") != std::string::npos) return -1;
  const int fd = ::open(("/dev/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat info {};
  if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISBLK(info.st_mode) || info.st_rdev != device)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline std::string VolumeName(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return "";
  fsuuid2 given{};
  if (::ioctl(fd, FS_IOC_GETFSUUID, &given) == 0 && given.len > 0 && given.len <= sizeof given.uuid) {
    return HexOf({reinterpret_cast<const char*>(given.uuid), given.len}, 0, given.len);
  }
  // As udev lists the volumes, for everyone to read.
  if (DIR* listed = ::opendir("/dev/disk/by-uuid")) {
    const std::unique_ptr<DIR, int (*)(DIR*)> closing(listed, ::closedir);
    while (const dirent* entry = ::readdir(listed)) {
      struct stat node {};
      const std::string name = entry->d_name;
      if (::fstatat(::dirfd(listed), name.c_str(), &node, 0) == 0 && S_ISBLK(node.st_mode) &&
          node.st_rdev == info.st_dev) {
        return VolumeNameListed(name);
      }
    }
  }
  // From the device's own first block, where the user may read it.
  const int device = OpenBlockDevice(info.st_dev);
  if (device < 0) return "";
  std::string start(kVolumeStart, '\0');
  const ssize_t got = ::pread(device, start.data(), start.size(), 0);
  ::close(device);
  return got > 0 ? VolumeNameIn(std::string_view(start).substr(0, static_cast<size_t>(got))) : "";
}

// This moves the descriptor's own position, which calls with an explicit offset, such as pread, do
// not depend on.
inline off_t FirstHole(int fd) { return ::lseek(fd, 0, SEEK_HOLE); }

inline int SetAttribute(int fd, const std::string& name, const std::string& value) {
  return ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0);
}

// An attribute of 150 bytes with most at 100 gives ERANGE and an empty value, since value is
// cleared before anything can fail.
inline int GetAttribute(int fd, const std::string& name, std::string& value, size_t most) {
  value.clear();
  // Its length first: most files have none, and a long one is not read.
  const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
  if (size < 0) return -1;
  if (static_cast<size_t>(size) > most) {
    errno = ERANGE;
    return -1;
  }
  value.resize(static_cast<size_t>(size));
  // The attribute can change between the two calls: a shorter one is cut to the bytes got, and a
  // failure leaves value empty.
  const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
  value.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return got < 0 ? -1 : 0;
}

inline int FstatAt(int at, const std::string& name, struct stat& info) {
  return ::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW);
}

inline int Reserve(int fd, off_t offset, off_t length) { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length); }

inline int RenameAt(int fromAt, const std::string& from, int toAt, const std::string& to) {
  return ::renameat(fromAt, from.c_str(), toAt, to.c_str());
}

inline int RenameNoReplaceAt(int fromAt, const std::string& from, int toAt, const std::string& to) {
  if (::renameat2(fromAt, from.c_str(), toAt, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only EINVAL leads to the fallback; EEXIST and other errors go back to the caller with errno
  // untouched.
  if (errno != EINVAL) return -1;
  // File systems without the flag: a hard link never replaces either.
  if (::linkat(fromAt, from.c_str(), toAt, to.c_str(), 0) != 0) return -1;
  // Until this succeeds the file has both names, and a failure here returns -1 with both in place.
  return ::unlinkat(fromAt, from.c_str(), 0);
}

inline int UnlinkAt(int at, const std::string& name) { return ::unlinkat(at, name.c_str(), 0); }

inline int LinkAt(int fd, int at, const std::string& name) {
  // Without the privilege AT_EMPTY_PATH needs, through the descriptor's entry.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // AT_SYMLINK_FOLLOW makes linkat name the open file itself and not the symbolic link that stands
  // for it in /proc.
  return ::linkat(AT_FDCWD, self.c_str(), at, name.c_str(), AT_SYMLINK_FOLLOW);
}

inline int OpenUnnamedAt(int at, mode_t mode) {
  // O_TMPFILE takes a directory, hence the dot. Adding O_EXCL would forbid LinkAt to name the file
  // later.
  return ::openat(at, ".", O_RDWR | O_TMPFILE | O_NONBLOCK | O_CLOEXEC, mode);
}

inline int LockExclusive(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }
inline int LockShared(int fd) { return ::flock(fd, LOCK_SH | LOCK_NB); }

inline const char* Map(int fd, size_t size) {
  void* address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  // mmap reports failure as MAP_FAILED, which is not null, so it is translated here. A size of 0
  // fails too.
  if (address == MAP_FAILED) return nullptr;
  ::madvise(address, size, MADV_SEQUENTIAL);
  return static_cast<const char*>(address);
}

inline void Unmap(const char* address, size_t size) { ::munmap(const_cast<char*>(address), size); }

inline dirent* ReadDirectory(DIR* dir) {
  // readdir returns null both at the end and on failure and leaves errno alone at the end, so it
  // must be 0 beforehand.
  errno = 0;
  return ::readdir(dir);
}

inline std::string PathOfDirectory(int fd) {
  char link[PATH_MAX];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(proc.c_str(), link, sizeof link);
  // readlink cuts a long path silently and adds no terminator, so a result that fills the buffer
  // counts as cut. A pipe or socket has a target without a leading slash.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof link || link[0] != '/') return "";
  return std::string(link, static_cast<size_t>(length));
}

}  // namespace engine::sys::posix
