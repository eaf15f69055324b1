// What a file held when another program changed it during its commit,
// kept beside it before the commit puts anything back into it.
#pragma once

#include <string>

#include "engine/files/own_files.h"

namespace engine {

// Copies what the open file holds now, up to its length at this call,
// under the first free ChangedCopyName(name, n) in the open folder `at`,
// with the file's permission bits and modification time, and flushes it
// and its name; the name is given only to a whole copy where the file
// system can. A file of such a name is never replaced. False, errno set,
// when the copy cannot be made (EEXIST: every name is taken).
bool KeepChangedCopy(int at, const std::string& name, int fileFd);

}  // namespace engine
