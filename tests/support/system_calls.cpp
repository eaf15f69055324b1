// The controlled seam: each call is checked against the armed failures,
// recorded and shown to the watcher before it goes to the system.
#include "engine/sys/system_calls.h"

#include <algorithm>

#include "engine/sys/posix_calls.h"
#include "tests/support/system_call_control.h"

namespace engine::sys {
namespace {

using detail::Fails;
using detail::Lacks;
using detail::PathAt;
using detail::PathOf;

// Asks the system directly, so this look at the size is neither counted nor recorded as a Stat
// call. An offset past the end gives 0: at 120 in a file of 100 bytes the difference is -20, which
// would become a huge number if cast unclamped.
size_t BytesLeft(int fd, off_t offset) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? static_cast<size_t>(std::max<off_t>(info.st_size - offset, 0)) : 0;
}

// Runs a call that can change what a disk holds past the watcher: one it
// stops fails with EIO, one it pretends succeeds without running.
template <typename Run>
auto Watched(const ChangeCall& call, Run run) -> decltype(run()) {
  // With no watcher the call goes straight through. Otherwise Before decides first, and After is
  // told only of a run that succeeded, so whatever a watcher notes in Before must not count as
  // done until After comes.
  CallWatcher* watcher = detail::Watcher();
  if (!watcher) return run();
  switch (watcher->Before(call)) {
    case Verdict::kFail:
      errno = EIO;
      return -1;
    case Verdict::kPretend:
      // Suits calls whose success is 0, such as the flushes; an open pretended this way would be
      // taken for descriptor 0.
      return 0;
    case Verdict::kRun:
      break;
  }
  const auto result = run();
  if (result < 0) return result;
  ChangeCall done = call;
  // Before saw the length asked for, After must see what was stored: if 100 bytes were allowed and
  // the system wrote 60, the watcher gets 60.
  if (call.change == Change::kWrite) done.length = static_cast<off_t>(result);
  watcher->After(done, static_cast<long>(result));
  return result;
}

}  // namespace

int OpenAt(int at, const std::string& name, int flags, mode_t mode) {
  const std::string path = PathAt(at, name);
  if (Fails(Call::Open, path)) return -1;
  const auto open = [&] { return posix::OpenAt(at, name, flags, mode); };
  // Only an open with O_CREAT is shown to the watcher; its descriptor is -1 in the call, since
  // there is none yet, and reaches After as the result. The name is passed as a view of the
  // caller's string, so a watcher that keeps it must copy it.
  const int fd = (flags & O_CREAT) ? Watched({Change::kOpen, -1, at, name, AT_FDCWD, {}, flags}, open) : open();
  if (fd >= 0) detail::Remember(fd, path);
  return fd;
}

void KeepAccessTimes(bool keep) { posix::accessTimesKept = keep; }

int OpenFollowing(const std::string& path, int flags) {
  if (Fails(Call::Open, path)) return -1;
  const int fd = posix::OpenFollowing(path, flags);
  if (fd >= 0) detail::Remember(fd, path);
  return fd;
}

int Close(int fd) {
  Fails(Call::Close, PathOf(fd));  // recorded only: a close that fails still frees the descriptor
  // Forgotten before the close, because the number may be handed to a new open as soon as it is
  // free, and that file's path must not be erased.
  detail::Forget(fd);
  return ::close(fd);
}

ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) {
  if (Fails(Call::Read, PathOf(fd))) return -1;
  return ::pread(fd, buffer, size, offset);
}

ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  // The whole buffer is there to write, so size is passed twice. With a short write armed, 10
  // bytes become 5, and the caller gets 5 back as from a real partial write.
  const ssize_t allowed = detail::WriteVerdict(fd, size, size);
  if (allowed < 0) return -1;
  return Watched({Change::kWrite, fd, AT_FDCWD, {}, AT_FDCWD, {}, 0, offset, allowed},
                 [&] { return ::pwrite(fd, buffer, static_cast<size_t>(allowed), offset); });
}

ssize_t CopyRange(int from, off_t fromOffset, int to, off_t toOffset, size_t size) {
  const ssize_t allowed = detail::WriteVerdict(to, size, std::min(size, BytesLeft(from, fromOffset)));
  if (allowed < 0) return -1;
  return Watched({Change::kWrite, to, AT_FDCWD, {}, AT_FDCWD, {}, 0, toOffset, allowed},
                 [&] { return posix::CopyRange(from, fromOffset, to, toOffset, static_cast<size_t>(allowed)); });
}

int Clone(int to, int from) {
  if (Fails(Call::Clone, PathOf(to))) return -1;
  return Watched({Change::kClone, to}, [&] { return posix::Clone(to, from); });
}

int Fsync(int fd) {
  if (Fails(Call::Sync, PathOf(fd))) return -1;
  return Watched({Change::kSync, fd}, [&] { return ::fsync(fd); });
}

int Fdatasync(int fd) {
  // Shares Call::Sync with Fsync, so one armed count runs over both: after one Fsync, nth 2 fires
  // here. The watcher still tells them apart by the kind of change.
  if (Fails(Call::Sync, PathOf(fd))) return -1;
  return Watched({Change::kSyncData, fd}, [&] { return ::fdatasync(fd); });
}

void StartWriteback(int fd, off_t offset, off_t length) {
  // No failure can be armed for this and it is not recorded. Watched needs a result, hence the 0,
  // and its verdict is dropped: a caller never learns that the watcher stopped the call.
  Watched({Change::kStartWriteback, fd, AT_FDCWD, {}, AT_FDCWD, {}, 0, offset, length}, [&] {
    posix::StartWriteback(fd, offset, length);
    return 0;
  });
}

bool InodesLast(int fd) { return posix::InodesLast(fd); }
std::string VolumeName(int fd) { return posix::VolumeName(fd); }
std::string BootId() { return detail::PretendedBoot().value_or(posix::BootId()); }
off_t FirstHole(int fd) { return Fails(Call::Stat, PathOf(fd)) ? -1 : posix::FirstHole(fd); }

int Ftruncate(int fd, off_t size) {
  if (Fails(Call::Truncate, PathOf(fd))) return -1;
  return Watched({Change::kTruncate, fd, AT_FDCWD, {}, AT_FDCWD, {}, 0, 0, size}, [&] { return ::ftruncate(fd, size); });
}

int Fstat(int fd, struct stat& info) { return Fails(Call::Stat, PathOf(fd)) ? -1 : ::fstat(fd, &info); }

int FstatAt(int at, const std::string& name, struct stat& info) {
  return Fails(Call::Stat, PathAt(at, name)) ? -1 : posix::FstatAt(at, name, info);
}

int MayWriteAt(int at, const std::string& name) {
  return Fails(Call::Stat, PathAt(at, name)) ? -1 : posix::MayWriteAt(at, name);
}

int Fstatvfs(int fd, struct statvfs& info) { return Fails(Call::Stat, PathOf(fd)) ? -1 : ::fstatvfs(fd, &info); }

int Statvfs(const std::string& path, struct statvfs& info) {
  return Fails(Call::Stat, path) ? -1 : ::statvfs(path.c_str(), &info);
}

// Not shown to the watcher, as there is no kind of Change for modes; the same goes for Futimens
// and Reserve below.
int Fchmod(int fd, mode_t mode) { return Fails(Call::Chmod, PathOf(fd)) ? -1 : ::fchmod(fd, mode); }

int SetAttribute(int fd, const std::string& name, const std::string& value) {
  // Fails is asked first, so that the call is counted and recorded even where attributes are
  // lacking; an armed failure's errno then wins over ENOTSUP.
  if (Fails(Call::Attribute, PathOf(fd)) || Lacks(Feature::kAttributes, PathOf(fd))) return -1;
  return Watched({Change::kSetAttribute, fd, AT_FDCWD, name}, [&] { return posix::SetAttribute(fd, name, value); });
}

int RemoveAttribute(int fd, const std::string& name) {
  if (Fails(Call::Attribute, PathOf(fd)) || Lacks(Feature::kAttributes, PathOf(fd))) return -1;
  return Watched({Change::kRemoveAttribute, fd, AT_FDCWD, name}, [&] { return ::fremovexattr(fd, name.c_str()); });
}

int GetAttribute(int fd, const std::string& name, std::string& value, size_t most) {
  // Cleared before any check, so a failed call leaves an empty value and not the one from an
  // earlier read.
  value.clear();
  if (Fails(Call::Attribute, PathOf(fd)) || Lacks(Feature::kAttributes, PathOf(fd))) return -1;
  return posix::GetAttribute(fd, name, value, most);
}

int Futimens(int fd, const timespec times[2]) { return Fails(Call::SetTimes, PathOf(fd)) ? -1 : ::futimens(fd, times); }

int Reserve(int fd, off_t offset, off_t length) {
  return Fails(Call::Reserve, PathOf(fd)) ? -1 : posix::Reserve(fd, offset, length);
}

int RenameAt(int fromAt, const std::string& from, int toAt, const std::string& to) {
  // Matched by the old name only: for a rename of "A" to "B", a failure armed for "B" does not see
  // it. Descriptors already open keep the path they were remembered with.
  if (Fails(Call::Rename, PathAt(fromAt, from))) return -1;
  return Watched({Change::kRename, -1, fromAt, from, toAt, to}, [&] { return posix::RenameAt(fromAt, from, toAt, to); });
}

int RenameNoReplaceAt(int fromAt, const std::string& from, int toAt, const std::string& to) {
  if (Fails(Call::Rename, PathAt(fromAt, from))) return -1;
  return Watched({Change::kRenameNoReplace, -1, fromAt, from, toAt, to},
                 [&] { return posix::RenameNoReplaceAt(fromAt, from, toAt, to); });
}

int UnlinkAt(int at, const std::string& name) {
  if (Fails(Call::Unlink, PathAt(at, name))) return -1;
  return Watched({Change::kUnlink, -1, at, name}, [&] { return posix::UnlinkAt(at, name); });
}

int LinkAt(int fd, int at, const std::string& name) {
  // A link counts as a Rename, matched by the name it is about to make.
  if (Fails(Call::Rename, PathAt(at, name))) return -1;
  if (Watched({Change::kLink, fd, at, name}, [&] { return posix::LinkAt(fd, at, name); }) != 0) return -1;
  // From here on, calls on the descriptor match the name just given, whatever it was remembered as
  // before.
  detail::Remember(fd, PathAt(at, name));
  return 0;
}

int OpenUnnamedAt(int at, const std::string& futureName, mode_t mode) {
  // The future name serves only to match failures and lacks and to be remembered; neither the
  // system nor the watcher is given it, as the file has no name yet.
  const std::string path = PathAt(at, futureName);
  if (Fails(Call::Open, path) || Lacks(Feature::kUnnamedFiles, path)) return -1;
  const int fd = Watched({Change::kOpenUnnamed, -1, at}, [&] { return posix::OpenUnnamedAt(at, mode); });
  if (fd >= 0) detail::Remember(fd, path);
  return fd;
}

int MakeDirectoryAt(int at, const std::string& name, mode_t mode) {
  if (Fails(Call::MakeDirectory, PathAt(at, name))) return -1;
  return Watched({Change::kMakeDirectory, -1, at, name}, [&] { return ::mkdirat(at, name.c_str(), mode); });
}

int LockExclusive(int fd) { return Fails(Call::Lock, PathOf(fd)) ? -1 : posix::LockExclusive(fd); }
int LockShared(int fd) { return Fails(Call::Lock, PathOf(fd)) ? -1 : posix::LockShared(fd); }

const char* Map(int fd, size_t size) { return Fails(Call::Map, PathOf(fd)) ? nullptr : posix::Map(fd, size); }

void Unmap(const char* address, size_t size) { posix::Unmap(address, size); }

DIR* OpenDirectory(int at, const std::string& name) {
  // Goes through OpenAt, so opening a directory counts as an Open and then as a ReadDirectory. A
  // ReadDirectory failure with nth 1 therefore fails here, and one with nth 2 fails the first
  // read.
  const int fd = OpenAt(at, name, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return nullptr;
  const std::string path = PathOf(fd);
  if (Fails(Call::ReadDirectory, path)) {
    // Close can set errno itself, so the armed error is saved and put back for the caller.
    const int error = errno;
    Close(fd);
    errno = error;
    return nullptr;
  }
  DIR* dir = ::fdopendir(fd);
  // When fdopendir fails, the descriptor is still ours to close; once it succeeds, the descriptor
  // belongs to the stream and goes with CloseDirectory.
  if (!dir) Close(fd);
  return dir;
}

dirent* ReadDirectory(DIR* dir) {
  if (Fails(Call::ReadDirectory, PathOf(::dirfd(dir)))) return nullptr;
  return posix::ReadDirectory(dir);
}

void RewindDirectory(DIR* dir) { ::rewinddir(dir); }

int CloseDirectory(DIR* dir) {
  // The descriptor has to be read from the stream before closedir frees it. Closing this way does
  // not count as a Close.
  detail::Forget(::dirfd(dir));
  return ::closedir(dir);
}

std::string PathOfDirectory(int fd) { return posix::PathOfDirectory(fd); }

}  // namespace engine::sys
