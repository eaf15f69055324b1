// Whether a file is binary by its first block. It is when its first bytes
// begin like an archive, an image, a sound or video, a PDF, a program, a
// database, or a text with the byte-order mark of UTF-16 or UTF-32 (its
// NUL bytes would be lost); only signatures that no DOS text plausibly
// begins with count, so a text that merely begins like a format ("MZ",
// "BM", "PK is a name") or with a UTF-8 byte-order mark is text. And it is
// when the block holds more control bytes than a text does: the formats
// the signatures do not know (fonts, bytecode, icons, catalogues, object
// files, databases, compressed data).
#pragma once

#include <cstddef>
#include <string_view>

namespace engine {

// The first block, read at once: it holds every signature, and enough of a
// file for its control bytes to tell a format that has none.
inline constexpr std::size_t kBinaryProbeSize = 8192;

// The name of the binary format the bytes begin with, or empty when they
// may be text.
std::string_view BinaryFormatOf(std::string_view firstBytes);

// Whether a file whose first block (the whole file when it is shorter) is
// this is binary: by a signature or by its control bytes.
bool IsBinaryContent(std::string_view firstBlock);

// One read of the first block of an open file, at offset 0 (its offset is
// left alone). A file that cannot be read is not binary here: it is handed
// on, so that its error shows where reading it for the run fails.
bool IsBinaryFile(int fd);

}  // namespace engine
