#include "engine/system_calls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "engine/engine_state.h"

namespace engine::sys {
namespace {

using detail::S;

bool PathMatches(const std::string& actual, const std::string& wanted) {
  if (wanted.empty() || actual == wanted) return true;
  return actual.size() > wanted.size() && actual.ends_with(wanted) && actual[actual.size() - wanted.size() - 1] == '/';
}

const std::string& PathOf(int fd) {
  static const std::string unknown;
  const auto found = S().openPaths.find(fd);
  return found == S().openPaths.end() ? unknown : found->second;
}

const Failure* Triggered(Call call, const std::string& path) {
  const Failure* fired = nullptr;
  for (detail::ArmedFailure& armed : S().failures) {
    if (armed.failure.call != call || !PathMatches(path, armed.failure.path)) continue;
    if (++armed.seen == armed.failure.nth && !fired) fired = &armed.failure;
  }
  return fired;
}

// True, with errno set, when an armed failure fires for this call.
bool Fails(Call call, const std::string& path) {
  if (S().failures.empty()) return false;
  const Failure* failure = Triggered(call, path);
  if (!failure || failure->shortWrite) return false;
  errno = failure->error;
  return true;
}

// For a write of up to `size` bytes, of which `available` are there to
// write: -1 with errno set, or the number of bytes to store.
ssize_t WriteVerdict(int fd, size_t size, size_t available) {
  if (S().failures.empty()) return static_cast<ssize_t>(size);
  const Failure* failure = Triggered(Call::Write, PathOf(fd));
  if (!failure) return static_cast<ssize_t>(size);
  if (failure->shortWrite) return static_cast<ssize_t>(std::min(size, available > 1 ? available / 2 : available));
  errno = failure->error;
  return -1;
}

size_t BytesLeft(int fd, off_t offset) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? static_cast<size_t>(std::max<off_t>(info.st_size - offset, 0)) : 0;
}

}  // namespace

int Open(const std::string& path, int flags, mode_t mode) {
  if (Fails(Call::Open, path)) return -1;
  const int fd = ::open(path.c_str(), flags, mode);
  if (fd >= 0) S().openPaths[fd] = path;
  return fd;
}

int Close(int fd) {
  S().openPaths.erase(fd);
  return ::close(fd);
}

ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) {
  if (Fails(Call::Read, PathOf(fd))) return -1;
  return ::pread(fd, buffer, size, offset);
}

ssize_t Write(int fd, const void* buffer, size_t size) {
  const ssize_t allowed = WriteVerdict(fd, size, size);
  return allowed < 0 ? -1 : ::write(fd, buffer, static_cast<size_t>(allowed));
}

ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  const ssize_t allowed = WriteVerdict(fd, size, size);
  return allowed < 0 ? -1 : ::pwrite(fd, buffer, static_cast<size_t>(allowed), offset);
}

ssize_t CopyRange(int from, off_t fromOffset, int to, off_t toOffset, size_t size) {
  const ssize_t allowed = WriteVerdict(to, size, S().failures.empty() ? size : BytesLeft(from, fromOffset));
  if (allowed < 0) return -1;
  return ::copy_file_range(from, &fromOffset, to, &toOffset, static_cast<size_t>(allowed), 0);
}

int Fsync(int fd) { return Fails(Call::Sync, PathOf(fd)) ? -1 : ::fsync(fd); }

void StartWriteback(int fd, off_t offset, off_t length) {
  ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

int Ftruncate(int fd, off_t size) { return Fails(Call::Truncate, PathOf(fd)) ? -1 : ::ftruncate(fd, size); }

int Fstat(int fd, struct stat& info) { return Fails(Call::Stat, PathOf(fd)) ? -1 : ::fstat(fd, &info); }

int Lstat(const std::string& path, struct stat& info) {
  return Fails(Call::Stat, path) ? -1 : ::lstat(path.c_str(), &info);
}

int Fstatvfs(int fd, struct statvfs& info) { return Fails(Call::Stat, PathOf(fd)) ? -1 : ::fstatvfs(fd, &info); }

int Statvfs(const std::string& path, struct statvfs& info) {
  return Fails(Call::Stat, path) ? -1 : ::statvfs(path.c_str(), &info);
}

int Fchmod(int fd, mode_t mode) { return Fails(Call::Chmod, PathOf(fd)) ? -1 : ::fchmod(fd, mode); }

int Futimens(int fd, const timespec times[2]) { return Fails(Call::SetTimes, PathOf(fd)) ? -1 : ::futimens(fd, times); }

int Reserve(int fd, off_t offset, off_t length) {
  return Fails(Call::Reserve, PathOf(fd)) ? -1 : ::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length);
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (Fails(Call::Rename, from)) return -1;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return -1;
  // File systems without the flag: a hard link never replaces either.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  return ::unlink(from.c_str());
}

int Rename(const std::string& from, const std::string& to) {
  return Fails(Call::Rename, from) ? -1 : ::rename(from.c_str(), to.c_str());
}

int Unlink(const std::string& path) { return Fails(Call::Unlink, path) ? -1 : ::unlink(path.c_str()); }

DIR* OpenDirectory(const std::string& path) {
  if (Fails(Call::ReadDirectory, path)) return nullptr;
  DIR* dir = ::opendir(path.c_str());
  if (dir) S().openPaths[::dirfd(dir)] = path;
  return dir;
}

dirent* ReadDirectory(DIR* dir) {
  if (Fails(Call::ReadDirectory, PathOf(::dirfd(dir)))) return nullptr;
  errno = 0;
  return ::readdir(dir);
}

int CloseDirectory(DIR* dir) {
  S().openPaths.erase(::dirfd(dir));
  return ::closedir(dir);
}

void Arm(const Failure& failure) { S().failures.push_back({failure, 0}); }

void Disarm() { S().failures.clear(); }

}  // namespace engine::sys
