// Copying between open files, beneath CopyFile and the commit.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include <string>

#include "engine/sys/unique_fd.h"

namespace engine {

// A file that no one may write: the read-only attribute of the platform.
inline bool IsReadOnly(const struct stat& info) { return (info.st_mode & 0222) == 0; }

// Gives the open file the permission bits `mode`. A file system that
// keeps no modes (FAT, exFAT, NTFS through ntfs-3g) refuses with ENOSYS,
// EOPNOTSUPP or, for a file of the user's own, EPERM: the file then keeps
// the mode its mount gives every file, as cp leaves it, and this counts as
// done. False, with errno set, on any other failure.
bool SetModeWherePossible(int fd, mode_t mode);

// Writes all `size` bytes at `offset`. False, with errno set (ENOSPC where
// the disk takes no more), when it cannot.
bool WriteAt(int fd, const char* data, std::size_t size, off_t offset);

// Copies the bytes of `from`, from its start to its end or its first
// `most` bytes, over `to` from its start; `to` keeps any bytes past the
// copied length. False, with errno set, when a call fails or the disk
// takes no more.
bool CopyContents(int from, int to, std::uint64_t most = UINT64_MAX);

// Cuts the open file to `size` when it is longer; a file of that length
// already is left alone, which spares the wait a cut makes for its writes.
bool CutTo(int fd, off_t size);

// Whether a write of this many bytes is worth sending on to the disk at
// once, while the program goes on: a small one is flushed straight after.
inline bool WorthStartingWriteback(off_t length) { return length >= (off_t{1} << 20); }

// Gives the open, empty `out` the open source's bytes, permission bits
// (where its file system keeps them), access and modification times.
// False, with errno set, on any failure.
bool CopyInto(int sourceFd, const struct stat& source, int outFd);
// The same, sharing the source's blocks where the file system can (a
// reflink); `shared` says whether it did.
bool CloneInto(int sourceFd, const struct stat& source, int outFd, bool& shared);

// Makes `destination` in the open directory `at` a copy of the open
// source: its bytes, permission bits (where kept) and times. An existing
// destination is replaced only if it is a regular file that may be written
// and is not the source itself; a symbolic link is never followed. Gives
// the destination open for reading and writing, or an invalid descriptor
// with errno set on any failure (which can leave a partial destination).
UniqueFd CopyOpenFile(int sourceFd, const struct stat& source, int at, const std::string& destination);

}  // namespace engine
