// The program's seam: each call straight to the system.
#include "engine/sys/system_calls.h"

#include "engine/sys/posix_calls.h"

namespace engine::sys {

int OpenAt(int at, const std::string& name, int flags, mode_t mode) { return posix::OpenAt(at, name, flags, mode); }
void KeepAccessTimes(bool keep) { posix::accessTimesKept = keep; }
int OpenFollowing(const std::string& path, int flags) { return posix::OpenFollowing(path, flags); }
int Close(int fd) { return ::close(fd); }
ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) { return ::pread(fd, buffer, size, offset); }
ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) { return ::pwrite(fd, buffer, size, offset); }
ssize_t CopyRange(int from, off_t fromOffset, int to, off_t toOffset, size_t size) {
  return posix::CopyRange(from, fromOffset, to, toOffset, size);
}
int Clone(int to, int from) { return posix::Clone(to, from); }
int Fsync(int fd) { return ::fsync(fd); }
int Fdatasync(int fd) { return ::fdatasync(fd); }
void StartWriteback(int fd, off_t offset, off_t length) { posix::StartWriteback(fd, offset, length); }
bool InodesLast(int fd) { return posix::InodesLast(fd); }
std::string VolumeName(int fd) { return posix::VolumeName(fd); }
std::string BootId() { return posix::BootId(); }
int Ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }
off_t FirstHole(int fd) { return posix::FirstHole(fd); }
int Fstat(int fd, struct stat& info) { return ::fstat(fd, &info); }
int FstatAt(int at, const std::string& name, struct stat& info) { return posix::FstatAt(at, name, info); }
int MayWriteAt(int at, const std::string& name) { return posix::MayWriteAt(at, name); }
int Fstatvfs(int fd, struct statvfs& info) { return ::fstatvfs(fd, &info); }
int Statvfs(const std::string& path, struct statvfs& info) { return ::statvfs(path.c_str(), &info); }
int Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int SetAttribute(int fd, const std::string& name, const std::string& value) {
  return posix::SetAttribute(fd, name, value);
}
int RemoveAttribute(int fd, const std::string& name) { return ::fremovexattr(fd, name.c_str()); }
int GetAttribute(int fd, const std::string& name, std::string& value, size_t most) {
  return posix::GetAttribute(fd, name, value, most);
}
int Futimens(int fd, const timespec times[2]) { return ::futimens(fd, times); }
int Reserve(int fd, off_t offset, off_t length) { return posix::Reserve(fd, offset, length); }
int RenameAt(int fromAt, const std::string& from, int toAt, const std::string& to) {
  return posix::RenameAt(fromAt, from, toAt, to);
}
int RenameNoReplaceAt(int fromAt, const std::string& from, int toAt, const std::string& to) {
  return posix::RenameNoReplaceAt(fromAt, from, toAt, to);
}
int UnlinkAt(int at, const std::string& name) { return posix::UnlinkAt(at, name); }
int LinkAt(int fd, int at, const std::string& name) { return posix::LinkAt(fd, at, name); }
int OpenUnnamedAt(int at, const std::string&, mode_t mode) { return posix::OpenUnnamedAt(at, mode); }
int MakeDirectoryAt(int at, const std::string& name, mode_t mode) { return ::mkdirat(at, name.c_str(), mode); }
int LockExclusive(int fd) { return posix::LockExclusive(fd); }
int LockShared(int fd) { return posix::LockShared(fd); }
const char* Map(int fd, size_t size) { return posix::Map(fd, size); }
void Unmap(const char* address, size_t size) { posix::Unmap(address, size); }

DIR* OpenDirectory(int at, const std::string& name) {
  // OpenAt adds O_NOFOLLOW, so a symbolic link to a directory is refused just as a plain file is.
  const int fd = OpenAt(at, name, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  // On success the stream owns the descriptor and CloseDirectory closes both; on failure it is
  // still ours to close.
  if (!dir) ::close(fd);
  return dir;
}

dirent* ReadDirectory(DIR* dir) { return posix::ReadDirectory(dir); }
void RewindDirectory(DIR* dir) { ::rewinddir(dir); }
int CloseDirectory(DIR* dir) { return ::closedir(dir); }
std::string PathOfDirectory(int fd) { return posix::PathOfDirectory(fd); }

}  // namespace engine::sys
