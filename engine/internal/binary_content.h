// Whether a file is binary by its first bytes: they begin like an archive,
// an image, a sound or video, a PDF, a program, a database, or a text with
// the byte-order mark of UTF-16 or UTF-32 (its NUL bytes would be lost).
// Only signatures that no DOS text plausibly begins with count; any other
// file is text here, also one that merely begins like a format ("MZ",
// "BM", "PK is a name") and one with a UTF-8 byte-order mark.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// The most first bytes a signature looks at.
inline constexpr std::size_t kBinaryProbeSize = 512;

// The name of the binary format the bytes begin with, or empty when they
// may be text.
std::string_view BinaryFormatOf(std::string_view firstBytes);

// One read of the first bytes of an open file, at offset 0 (its offset is
// left alone). A file that cannot be read is not binary here: it is handed
// on, so that its error shows where reading it for the run fails.
bool IsBinaryFile(int fd);
// The same for a file by name in the open directory `at`, opened for
// reading only if it is a regular file and never through a symbolic link;
// a file that cannot be opened is not binary.
bool IsBinaryFile(int at, const std::string& name);

}  // namespace engine
