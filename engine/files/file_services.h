// File services beneath the engine. None of them raises a
// run-time error: failures come back as results.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <string>

namespace engine {

// Copies the source's bytes, permission bits and modification time to the
// destination: kFalse when the copy succeeded, kTrue on any failure. A
// read-only source gives a read-only copy; a read-only or non-regular
// destination fails and stays unchanged; the destination is never written
// through a symbolic link. A failed copy can leave a partial destination.
int CopyFile(const std::string& source, const std::string& destination);

// The sum of the sizes of the regular, non-hidden files that match the name
// or pattern, wrapping at 32 bits; 0 for an empty name, one longer than 64
// characters, or no match. Given an open directory `at`, the name or
// pattern is looked up in it and a directory part is not.
std::uint32_t TotalFileSize(const std::string& name, int at = AT_FDCWD);

// From now on the program's reads leave every access time as it was,
// where the file is the user's own: a preview changes no time.
void LeaveAccessTimes();

// Bytes available to the user on the file system of the current directory.
std::uint64_t DiskFreeBytes();

// kTrue when the path names (or its pattern matches) a directory. There are
// no drives: a drive root such as "Q:\" is kFalse; "\" alone is the root.
int PathExists(const std::string& path);

}  // namespace engine
