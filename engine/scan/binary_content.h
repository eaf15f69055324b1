// Whether a file is binary by its first block. It is when its first bytes
// begin like an archive, an image, a sound or video, a PDF, a program, a
// database, or a text with the byte-order mark of UTF-16 or UTF-32 (its
// NUL bytes would be lost); only signatures that no DOS text plausibly
// begins with count, so a text that merely begins like a format ("MZ",
// "BM", "PK is a name") or with a UTF-8 byte-order mark is text. And it is
// when the block holds the control bytes of a binary, not those of a DOS
// text, whose glyphs in code page 437 are control bytes too: the formats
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

// How far the control bytes of a first block go towards a binary's, by
// two measures; either at 1 or more is binary. Each is the smallest of its
// parts over their thresholds, over the block without the SAUCE record
// that may end a text after its 1Ah. `nuls`: the NULs inside the text
// (NULs and 1Ah bytes that end the block do not count, a run counts once),
// by their count and their share. `strays`: the stray control bytes (those
// below 20h or 7Fh but TAB, LF, FF, CR, BS, ESC, 1Ah and NUL), by their
// share and the number of their values, with the share of bytes from 80h
// up. A block of NULs alone is binary if it fills the whole block.
struct ControlByteScores {
  double nuls = 0;
  double strays = 0;
  double Highest() const { return nuls > strays ? nuls : strays; }
};
ControlByteScores ScoreControlBytes(std::string_view firstBlock);

// Whether a file whose first block (the whole file when it is shorter) is
// this is binary: by a signature or by its control bytes.
bool IsBinaryContent(std::string_view firstBlock);

// One read of the first block of an open file, at offset 0 (its offset is
// left alone). A file that cannot be read is not binary here: it is handed
// on, so that its error shows where reading it for the run fails.
bool IsBinaryFile(int fd);

}  // namespace engine
