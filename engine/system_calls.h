// The engine's system calls, all through this one seam, so that a test can
// make the Nth call of a kind fail with a chosen errno, or make a write
// store fewer bytes than asked. Results and errno are those of POSIX.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <string>

namespace engine::sys {

enum class Call { Open, Read, Write, Sync, Truncate, Stat, Chmod, SetTimes, Reserve, Rename, Unlink, ReadDirectory };

int Open(const std::string& path, int flags, mode_t mode = 0);
int Close(int fd);
ssize_t Pread(int fd, void* buffer, size_t size, off_t offset);
ssize_t Write(int fd, const void* buffer, size_t size);
ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset);
// Kernel-side copy; counts as a write to `to`.
ssize_t CopyRange(int from, off_t fromOffset, int to, off_t toOffset, size_t size);
int Fsync(int fd);
// Starts writing [offset, offset + length) of the file out without waiting
// (length 0: to its end), so that the disk works while the program goes
// on and a later flush has little left to do. A hint: it cannot fail in a
// way that matters.
void StartWriteback(int fd, off_t offset = 0, off_t length = 0);
int Ftruncate(int fd, off_t size);
int Fstat(int fd, struct stat& info);
int Lstat(const std::string& path, struct stat& info);
int Fstatvfs(int fd, struct statvfs& info);
int Statvfs(const std::string& path, struct statvfs& info);
int Fchmod(int fd, mode_t mode);
int Futimens(int fd, const timespec times[2]);
// Allocates room for [offset, offset + length) without changing the size.
int Reserve(int fd, off_t offset, off_t length);
// Fails with EEXIST instead of replacing an existing `to`.
int RenameNoReplace(const std::string& from, const std::string& to);
// Replaces an existing `to` in one step.
int Rename(const std::string& from, const std::string& to);
int Unlink(const std::string& path);
// Listing a directory: opening it and reading each entry are ReadDirectory
// calls. The next entry, or null with errno 0 at the end and set on a failure.
DIR* OpenDirectory(const std::string& path);
dirent* ReadDirectory(DIR* dir);
int CloseDirectory(DIR* dir);

// A failure a test arms: the nth matching call from now fails with `error`,
// or, for a write with shortWrite set, stores half of what it was given.
// An empty path matches every file; otherwise the call's file (the path it
// names, or the one its descriptor was opened with) must be that path or
// end in "/" + path.
struct Failure {
  Call call = Call::Open;
  int nth = 1;
  int error = 0;
  std::string path;
  bool shortWrite = false;
};

void Arm(const Failure& failure);
void Disarm();

}  // namespace engine::sys
