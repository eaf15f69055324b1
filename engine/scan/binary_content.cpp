#include "engine/scan/binary_content.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <limits>

#include "engine/sys/system_calls.h"

namespace engine {
namespace {

using namespace std::literals;

// Bytes at `offset`, each between its byte in `low` and in `high` (the
// same as `low` when `high` is empty): a range stands for a version digit,
// a size or a count.
struct Signature {
  std::string_view format;
  std::size_t offset;
  std::string_view low;
  std::string_view high = {};
};

// None is a plausible start of a DOS text: each holds a NUL, a control
// byte or a byte from 80h up, but for bzip2's and PDF's, which no text
// but theirs begins with.
constexpr std::array kSignatures = {
    Signature{"ZIP", 0, "PK\x03\x04"sv},
    Signature{"ZIP (empty)", 0, "PK\x05\x06"sv},
    Signature{"ZIP (spanned)", 0, "PK\x07\x08"sv},
    Signature{"gzip", 0, "\x1F\x8B\x08"sv},
    Signature{"bzip2", 0, "BZh11AY&SY"sv, "BZh91AY&SY"sv},
    Signature{"bzip2 (empty)", 0, "BZh1\x17\x72\x45\x38\x50\x90"sv, "BZh9\x17\x72\x45\x38\x50\x90"sv},
    Signature{"xz", 0, "\xFD" "7zXZ\0"sv},
    Signature{"zstd", 0, "\x28\xB5\x2F\xFD"sv},
    Signature{"7z", 0, "7z\xBC\xAF\x27\x1C"sv},
    Signature{"RAR", 0, "Rar!\x1A\x07"sv},
    Signature{"PNG", 0, "\x89PNG\r\n\x1A\n"sv},
    Signature{"JPEG", 0, "\xFF\xD8\xFF"sv},
    // The header, then a width and a height under 2048 (little-endian).
    Signature{"GIF", 0, "GIF87a\0\0\0\0"sv, "GIF89a\xFF\x07\xFF\x07"sv},
    Signature{"TIFF (little-endian)", 0, "II*\0"sv, "II+\0"sv},
    Signature{"TIFF (big-endian)", 0, "MM\0*"sv, "MM\0+"sv},
    Signature{"WebP", 0, "RIFF\0\0\0\0WEBP"sv, "RIFF\xFF\xFF\xFF\xFFWEBP"sv},
    Signature{"WAV", 0, "RIFF\0\0\0\0WAVE"sv, "RIFF\xFF\xFF\xFF\xFFWAVE"sv},
    Signature{"AVI", 0, "RIFF\0\0\0\0AVI "sv, "RIFF\xFF\xFF\xFF\xFF" "AVI "sv},
    Signature{"Ogg", 0, "OggS\0"sv},
    // Its first block, the stream information, is 34 bytes long.
    Signature{"FLAC", 0, "fLaC\0\0\0\x22"sv, "fLaC\x80\0\0\x22"sv},
    // The size of the first box, then its type.
    Signature{"MP4, QuickTime", 0, "\0\0\0\0" "ftyp"sv, "\0\0\xFF\xFF" "ftyp"sv},
    Signature{"PDF", 0, "%PDF-"sv},
    Signature{"ELF", 0, "\x7F" "ELF\x01"sv, "\x7F" "ELF\x02"sv},
    Signature{"Mach-O (big-endian)", 0, "\xFE\xED\xFA\xCE"sv, "\xFE\xED\xFA\xCF"sv},
    Signature{"Mach-O (little-endian)", 0, "\xCE\xFA\xED\xFE"sv, "\xCF\xFA\xED\xFE"sv},
    Signature{"Java class, Mach-O universal", 0, "\xCA\xFE\xBA\xBE"sv},
    Signature{"WebAssembly", 0, "\0asm"sv},
    Signature{"SQLite", 0, "SQLite format 3\0"sv},
    Signature{"tar (POSIX)", 257, "ustar\0" "00"sv},
    Signature{"tar (GNU)", 257, "ustar  \0"sv},
    Signature{"Microsoft compound file (doc, xls, msi)", 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv},
    // "BM", the file size, then four reserved NUL bytes.
    Signature{"BMP", 0, "BM\0\0\0\0\0\0\0\0"sv, "BM\xFF\xFF\xFF\xFF\0\0\0\0"sv},
    Signature{"UTF-32 (big-endian)", 0, "\0\0\xFE\xFF"sv},
    Signature{"UTF-16 or UTF-32 (little-endian)", 0, "\xFF\xFE"sv},
    Signature{"UTF-16 (big-endian)", 0, "\xFE\xFF"sv},
};

constexpr bool WellFormed(const Signature& s) {
  return (s.high.empty() || s.high.size() == s.low.size()) && s.offset + s.low.size() <= kBinaryProbeSize;
}
static_assert(std::all_of(kSignatures.begin(), kSignatures.end(), WellFormed));

bool Matches(const Signature& s, std::string_view bytes) {
  if (bytes.size() < s.offset + s.low.size()) return false;
  const std::string_view high = s.high.empty() ? s.low : s.high;
  for (std::size_t i = 0; i < s.low.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[s.offset + i]);
    if (byte < static_cast<unsigned char>(s.low[i]) || byte > static_cast<unsigned char>(high[i])) return false;
  }
  return true;
}

// The control bytes below 20h and DEL, but for NUL (counted apart), those
// texts are made of (TAB, LF, FF, CR), those of overstruck printer output
// (BS) and of colours and printer commands (ESC), and 1Ah, which ends a
// DOS text. In code page 437 they are glyphs (faces, suits, the bullet,
// pilcrow and section sign, arrows and triangles): a DOS text uses a few
// of them, a binary format all of them.
constexpr bool IsStrayControl(unsigned char byte) {
  switch (byte) {
    case '\b':
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case 0x1A:
    case 0x1B:
      return false;
    default:
      return byte != 0 && (byte < 0x20 || byte == 0x7F);
  }
}

// The thresholds, measured on the first 8 KiB of this machine's texts and
// binaries and of DOS texts of every kind (bench_engine_binary_content
// prints the table). A NUL inside the text is what a text holds by
// mistake, in a place or two, and a binary format everywhere: integers,
// padding and strings hold them, compressed data about one byte in 256.
// Of some 57,000 binaries of a Debian system the fewest were three runs in
// 90 bytes (a terminfo entry) and nine in a whole block (Python bytecode,
// mostly one string); a text may hold two, three in a whole block.
constexpr double kFewestNulRuns = 3;
constexpr double kNulRunShare = 1.0 / 2048;
// Compressed data whose NULs happen to be few has stray control bytes of
// every value, about one byte in eleven, and half its bytes from 80h up:
// of 24,854 compressed files this measure caught 24,745, the NULs 20,175.
// A DOS text has glyphs of a few kinds among plain letters (a game's
// legend may show them all), and where it is mostly box drawing and
// shading it has hardly any.
constexpr double kStrayShare = 1.0 / 32;
constexpr double kFewestStrayValues = 16;
constexpr double kHighShare = 1.0 / 4;

// ANSI art and other DOS texts end in a SAUCE record that describes them:
// after the text's 1Ah, an optional comment block of 64-byte lines, then
// 128 bytes that begin with "SAUCE00" and end the file, with binary fields.
// The text is what comes before it.
std::string_view WithoutSauce(std::string_view block) {
  constexpr std::size_t kRecord = 128, kCommentCount = 104, kCommentLine = 64;
  if (block.size() <= kRecord || !block.substr(block.size() - kRecord).starts_with("SAUCE00")) return block;
  const std::size_t comments = static_cast<unsigned char>(block[block.size() - kRecord + kCommentCount]);
  const std::size_t commentBlock = comments == 0 ? 0 : 5 + comments * kCommentLine;
  if (block.size() <= kRecord + commentBlock) return block;
  const std::size_t end = block.size() - kRecord - commentBlock;
  if (comments > 0 && !block.substr(end).starts_with("COMNT")) return block;
  return block[end - 1] == '\x1A' ? block.substr(0, end - 1) : block;
}

}  // namespace

ControlByteScores ScoreControlBytes(std::string_view firstBlock) {
  const std::string_view text = WithoutSauce(firstBlock);
  // NULs and 1Ah bytes at the end pad a DOS text to its sector or close it.
  const std::size_t last = text.find_last_not_of("\0\x1A"sv);
  // A whole block of them begins a disk image or a sparse file.
  if (last == std::string_view::npos) {
    return {firstBlock.size() == kBinaryProbeSize ? std::numeric_limits<double>::infinity() : 0, 0};
  }
  // A run of NULs counts once: a text can hold a few, in one place.
  std::size_t bytes = 0, nulRuns = 0, stray = 0, high = 0;
  std::bitset<0x80> strayValues;
  for (std::size_t i = 0; i <= last; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == 0) {
      if (i > 0 && text[i - 1] == '\0') continue;
      ++nulRuns;
    } else if (IsStrayControl(byte)) {
      ++stray;
      strayValues.set(byte);
    } else if (byte >= 0x80) {
      ++high;
    }
    ++bytes;
  }
  const auto share = [&](std::size_t count, double threshold) {
    return static_cast<double>(count) / bytes / threshold;
  };
  return {std::min(static_cast<double>(nulRuns) / kFewestNulRuns, share(nulRuns, kNulRunShare)),
          std::min({share(stray, kStrayShare), static_cast<double>(strayValues.count()) / kFewestStrayValues,
                    share(high, kHighShare)})};
}

std::string_view BinaryFormatOf(std::string_view firstBytes) {
  const auto found = std::find_if(kSignatures.begin(), kSignatures.end(),
                                  [&](const Signature& s) { return Matches(s, firstBytes); });
  return found == kSignatures.end() ? std::string_view{} : found->format;
}

bool IsBinaryContent(std::string_view firstBlock) {
  return !BinaryFormatOf(firstBlock).empty() || ScoreControlBytes(firstBlock).Highest() >= 1;
}

bool IsBinaryFile(int fd) {
  std::array<char, kBinaryProbeSize> buffer;
  const ssize_t got = sys::Pread(fd, buffer.data(), buffer.size(), 0);
  return got > 0 && IsBinaryContent({buffer.data(), static_cast<std::size_t>(got)});
}

}  // namespace engine
