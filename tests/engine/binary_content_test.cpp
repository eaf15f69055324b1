#include "engine/scan/binary_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "engine/files/folder.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/process_fixture.h"
#include "tests/support/binary_samples.h"
#include "tests/support/dos_texts.h"
#include "tests/support/machine_files.h"

namespace engine {
namespace {

using namespace std::literals;
using samples::Hex;
using samples::dos::Repeated;
using testing::FailureScope;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Gives the byte-order mark and then two bytes for each character, the added one being NUL. This
// works for ASCII only, where the high byte is zero. "abc\r\n" becomes 2 + 5 * 2 = 12 bytes.
std::string Utf16(std::string_view ascii, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return bytes;
}

std::string Utf32(std::string_view ascii, bool bigEndian) {
  // The s suffix keeps the NULs: as a plain literal the big-endian mark would end at its first
  // byte and give an empty string.
  std::string bytes = bigEndian ? "\0\0\xFE\xFF"s : "\xFF\xFE\0\0"s;
  for (char c : ascii) bytes += bigEndian ? "\0\0\0"s + c : c + "\0\0\0"s;
  return bytes;
}

// 29 bytes: the 8-byte signature, the length 0Dh and name of the IHDR chunk, and its 13 bytes of
// data for an image of 1 x 1. The chunk's checksum is left out, so this is the start of a PNG and
// not a whole one.
const std::string kPngHeader = "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0"s;

// The local header of a stored "abc" (its CRC-32 is 352441C2h).
std::string ZipEntry(std::string_view name) {
  // These 26 bytes end with the two sizes, both 3 for "abc", and the numbers are little-endian, so
  // the CRC stands as C2 41 24 35.
  std::string bytes = "PK\x03\x04\x0A\0\0\0\0\0\0\0\0\0\xC2\x41\x24\x35\x03\0\0\0\x03\0\0\0"s;
  // Low byte of the name's length; its high byte and the empty extra field's length are the three
  // NULs that follow, which completes the 30-byte header. Names must therefore stay under 256
  // characters. "[Content_Types].xml" gives 13h, for 19.
  bytes += static_cast<char>(name.size());
  bytes += "\0\0\0"s;
  return bytes + std::string(name) + "abc";
}

// A tar block for a 5-byte file, with its checksum.
std::string TarBlock(std::string_view magicAndVersion) {
  std::string block(512, '\0');
  // Copies a field without its terminator, which the block's zero bytes supply. Nothing checks
  // that the field fits, so offset and length must stay within the 512 bytes.
  const auto put = [&](std::size_t at, std::string_view field) { std::copy(field.begin(), field.end(), block.begin() + at); };
  put(0, "a.txt");
  put(100, "0000644");
  put(108, "0000000");
  put(116, "0000000");
  put(124, "00000000005");
  put(136, "00000000000");
  // The checksum is defined over a header whose own checksum field holds eight spaces, so they
  // must be in place before the bytes are summed.
  put(148, "        ");
  put(156, "0");
  put(257, magicAndVersion);
  unsigned sum = 0;
  // Summed as unsigned, because a signed char would subtract for bytes from 80h up.
  for (char c : block) sum += static_cast<unsigned char>(c);
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  // Six octal digits and their NUL go over the first seven spaces; the eighth stays a space, as
  // tar lays it down. Six digits suffice, since 512 * 255 is 377000 in octal.
  put(148, {checksum, 7});
  // Tar stores contents in whole blocks of 512 bytes: 5 of text and 507 of padding, which makes
  // 1024 with the header.
  return block + "abc\r\n" + std::string(507, '\0');
}

// Reads the first 64 bytes of the running test through Linux's /proc/self/exe. If it can't be
// opened, the expectation fails and 64 NULs come back, so the test that uses them goes on and
// fails too.
std::string OwnElfHeader() {
  std::string header(64, '\0');
  std::FILE* self = std::fopen("/proc/self/exe", "rb");
  EXPECT_NE(self, nullptr);
  if (self) {
    // Shortened to what was read, so that a short read isn't padded with NULs.
    header.resize(std::fread(header.data(), 1, header.size(), self));
    std::fclose(self);
  }
  return header;
}

// A file's beginning and the exact name BinaryFormatOf must give for it. The name is a view of a
// string literal, so it stays valid however the samples are copied.
struct Sample {
  const char* what;
  std::string bytes;
  std::string_view format;
};

// Bytes that must have no format at all, hence no field for one.
struct Text {
  const char* what;
  std::string bytes;
};

// The first bytes of real files of each format, made by their tools or
// written as their formats lay them down.
std::vector<Sample> BinarySamples() {
  // Literals with a NUL inside need the s suffix, or they would end there. Some are split because
  // a hex escape takes every hex digit after it: in "\x18" "ftyp" the f would otherwise join the
  // 18.
  return {
      {"docx", ZipEntry("[Content_Types].xml"), "ZIP"},
      {"empty zip", "PK\x05\x06"s + std::string(18, '\0'), "ZIP (empty)"},
      {"spanned zip", "PK\x07\x08" + ZipEntry("a.txt"), "ZIP (spanned)"},
      {"gzip -n of abc", Hex("1f8b08000000000000034b4c4ae6e502004274b5ec05000000"), "gzip"},
      {"bzip2 of abc", Hex("425a68393141592653590e05ee3a00000141000012380020002183419a08"), "bzip2"},
      {"bzip2 -1 of abc", Hex("425a68313141592653590e05ee3a0000014100001238002000"), "bzip2"},
      {"bzip2 of nothing", Hex("425a683917724538509000000000"), "bzip2 (empty)"},
      {"xz of abc", Hex("fd377a585a000004e6d6b4460200210116000000742fe5a3010004616263"), "xz"},
      {"zstd of abc", Hex("28b52ffd24052900006162630d0ad5bf4289"), "zstd"},
      {"7z", Hex("377abcaf271c0004") + std::string(24, '\0'), "7z"},
      {"RAR 4", "Rar!\x1A\x07\0\xCF\x90\x73\0\0\x0D\0"s, "RAR"},
      {"RAR 5", "Rar!\x1A\x07\x01\0\x33\x92\xB5\xE5"s, "RAR"},
      {"PNG", kPngHeader, "PNG"},
      {"JPEG (JFIF)", "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01"s, "JPEG"},
      {"JPEG (Exif)", "\xFF\xD8\xFF\xE1\x2A\x3E" "Exif\0\0"s, "JPEG"},
      {"GIF89a 1 x 1", "GIF89a\x01\0\x01\0\x80\0\0"s, "GIF"},
      {"GIF87a 640 x 480", "GIF87a\x80\x02\xE0\x01\xF7\0\0"s, "GIF"},
      {"TIFF, Intel order", "II*\0\x08\0\0\0"s, "TIFF (little-endian)"},
      {"TIFF, Motorola order", "MM\0*\0\0\0\x08"s, "TIFF (big-endian)"},
      {"BigTIFF", "II+\0\x08\0\0\0"s, "TIFF (little-endian)"},
      {"WebP", "RIFF\x24\x01\0\0WEBPVP8 "s, "WebP"},
      {"WAV", "RIFF\x24\0\0\0WAVEfmt "s, "WAV"},
      {"AVI", "RIFF\x10\x2F\x0B\0" "AVI LIST"s, "AVI"},
      {"Ogg", "OggS\0\x02\0\0\0\0\0\0\0\0"s, "Ogg"},
      {"FLAC, one block", "fLaC\x80\0\0\x22\x10\0\x10\0"s, "FLAC"},
      {"FLAC, more blocks", "fLaC\0\0\0\x22\x10\0\x10\0"s, "FLAC"},
      {"MP4", "\0\0\0\x18" "ftypmp42\0\0\0\0"s, "MP4, QuickTime"},
      {"QuickTime", "\0\0\0\x14" "ftypqt  \x20\x05\x03\0"s, "MP4, QuickTime"},
      {"PDF", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"s, "PDF"},
      {"this test program", OwnElfHeader(), "ELF"},
      {"Mach-O, 64-bit", "\xCF\xFA\xED\xFE\x07\0\0\x01"s, "Mach-O (little-endian)"},
      {"Mach-O, PowerPC", "\xFE\xED\xFA\xCE\0\0\0\x12"s, "Mach-O (big-endian)"},
      {"Java class", "\xCA\xFE\xBA\xBE\0\0\0\x34"s, "Java class, Mach-O universal"},
      {"WebAssembly", "\0asm\x01\0\0\0"s, "WebAssembly"},
      {"SQLite", "SQLite format 3\0\x10\0\x01\x01\0\x40\x20\x20"s, "SQLite"},
      {"tar --format=ustar", TarBlock("ustar\0" "00"sv), "tar (POSIX)"},
      {"tar --format=gnu", TarBlock("ustar  \0"sv), "tar (GNU)"},
      {"doc", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s + std::string(16, '\0'), "Microsoft compound file (doc, xls, msi)"},
      {"BMP", "BM\x3A\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s, "BMP"},
      {"UTF-16 LE", Utf16("abc\r\n", false), "UTF-16 or UTF-32 (little-endian)"},
      {"UTF-16 BE", Utf16("abc\r\n", true), "UTF-16 (big-endian)"},
      {"UTF-32 LE", Utf32("abc\r\n", false), "UTF-16 or UTF-32 (little-endian)"},
      {"UTF-32 BE", Utf32("abc\r\n", true), "UTF-32 (big-endian)"},
  };
}

// Texts of the text model that begin like a format, or hold bytes that
// the model itself deals with.
std::vector<Text> TextSamples() {
  // 257 bytes, so that the "ustar" appended below starts at offset 257, where TarBlock puts its
  // magic. Putting "Notes" over five dots keeps that length.
  std::string ustarInText(257, '.');
  ustarInText.replace(0, 5, "Notes");
  return {
      {"empty", ""},
      {"a word after PK", "PK is a name\r\n"},
      {"a word after GIF", "GIF of a cat\r\n"},
      {"GIF's header in a sentence", "GIF89a is a format\r\n"},
      {"GIF's header as a line", "GIF89a\r\n\r\nabc\r\n"},
      {"PDF without its dash", "%PDF is a format\r\n"},
      {"MZ", "MZ\r\n"},
      {"MZ and more", "MZ abc\r\n"},
      {"BM", "BM\r\n"},
      {"BM and more", "BMW abc\r\n"},
      {"BZh without its block", "BZh9 starts bzip2\r\n"},
      {"RIFF as a word", "RIFF raff\r\n"},
      {"OggS as a word", "OggS abc\r\n"},
      {"fLaC as a word", "fLaC abc\r\n"},
      {"SQLite's words", "SQLite format 3 is its file format\r\n"},
      {"ustar at tar's place", ustarInText + "ustar  abc\r\n"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" "abc\r\n"},
      {"NULs after the last line", "abc\r\n\0\0"s},
      {"a 1Ah in the text", "abc\r\n\x1A" "PK\x03\x04"},
      {"a control byte first", "\x0C" "abc\r\n"},
      {"code page 437 letters", "\x82t\x82 abc\r\n"},
      {"one byte of a BOM", "\xFF"},
  };
}

TEST(BinaryContent, EachFormatIsKnownByItsFirstBytes) {
  for (const Sample& s : BinarySamples()) EXPECT_EQ(BinaryFormatOf(s.bytes), s.format) << s.what;
}

// Both answers are needed: no signature may match, and the control bytes in these texts may not
// tip them over either.
TEST(BinaryContent, TextsThatBeginLikeAFormatAreText) {
  for (const Text& t : TextSamples()) {
    EXPECT_EQ(BinaryFormatOf(t.bytes), "") << t.what;
    EXPECT_FALSE(IsBinaryContent(t.bytes)) << t.what;
  }
}

// What the text model would find in the file: the text up to its first
// 1Ah, with the letters in upper case.
std::string TextAsSearched(std::string_view bytes) {
  // Without a 1Ah find returns npos, and substr then takes the whole text.
  std::string text(bytes.substr(0, bytes.find('\x1A')));
  // toupper is undefined for negative values, which letters above 7Fh would be where char is
  // signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Three things must hold together for each sample: no signature names it, it contains a match that
// a run would replace, and it is judged binary all the same. Without the second, the sample would
// not show that the judgement protects the file.
TEST(BinaryContent, FormatsWithoutASignatureAreKnownByTheirControlBytes) {
  for (const samples::Binary& b : samples::Binaries()) {
    const std::string_view block = std::string_view(b.bytes).substr(0, kBinaryProbeSize);
    EXPECT_EQ(BinaryFormatOf(block), "") << b.what;
    EXPECT_NE(TextAsSearched(b.bytes).find("ABC"), std::string::npos) << b.what << " would not be rewritten";
    EXPECT_TRUE(IsBinaryContent(block)) << b.what;
  }
}

// Up to 50 binaries of each kind this machine holds where such files lie.
TEST(BinaryContent, TheBinariesOfThisMachineAreKnown) {
  std::map<std::string_view, int> found;
  for (const char* folder : samples::kBinaryFolders) {
    samples::ForEachFileUnder(folder, [&](const std::filesystem::path& path, const std::string& block) {
      const std::string_view kind = samples::BinaryKindOf(path, block);
      // The empty kind is ruled out first, since found[kind] adds an entry for whatever it is
      // asked about, and an entry for no kind would keep the test from being skipped below.
      if (!kind.empty() && found[kind] < 50) {
        ++found[kind];
        EXPECT_TRUE(IsBinaryContent(block)) << kind << ": " << path << ", scored "
                                            << ScoreControlBytes(block).Highest();
      }
      return true;
    });
  }
  // A machine without such files reports a skip, not a pass that checked nothing.
  if (found.empty()) GTEST_SKIP() << "no binaries found";
}

// Where the NULs and the stray control bytes tip a file over, and how NULs
// and the end of the block count.
TEST(BinaryContent, AFewNulsOrAFewKindsOfGlyphLeaveATextAText) {
  const std::string line = "The quick brown fox jumps over the lazy dog abc\r\n";  // 49 bytes
  std::string page;
  while (page.size() + line.size() <= 4096) page += line;
  page.resize(4096, '.');
  const auto strewn = [&](std::size_t count, char byte, std::size_t size = 4096) {
    std::string text = (page + page).substr(0, size);
    for (std::size_t i = 0; i < count; ++i) text[10 + i * 100] = byte;
    return text;
  };
  // Glyphs of `values` kinds on every `every`th byte, and `high` bytes of
  // box drawing.
  const auto glyphs = [&](int values, std::size_t every, std::size_t high) {
    constexpr std::string_view kGlyphs = "\x01\x02\x03\x04\x05\x06\x07\x0B\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x7F";
    std::string text = page;
    for (std::size_t i = 0; i < text.size(); i += every) text[i] = kGlyphs[(i / every) % values];
    for (std::size_t i = 0; i < high; ++i) text[1 + 4 * i] = '\xCD';
    return text;
  };
  // And colours or printer commands here and there.
  const auto withEscapes = [](std::string text) {
    for (std::size_t i = 16; i < text.size(); i += 320) text[i] = '\x1B';
    return text;
  };
  const struct {
    const char* what;
    std::string bytes;
    bool binary;
  } cases[] = {
      {"two NULs in a short text", "abc\0d\0e\r\n"s, false},
      {"three NULs in a short text", "abc\0d\0e\0f\r\n"s, true},
      {"three NULs in 6144 bytes", strewn(3, '\0', 6144), true},
      {"three NULs in 6145 bytes", strewn(3, '\0', 6145), false},
      {"four NULs in the whole block", strewn(4, '\0', kBinaryProbeSize), true},
      {"a run of 1000 NULs, once", page.substr(0, 500) + std::string(1000, '\0') + page.substr(500), false},
      {"NULs padding the text past the block", page.substr(0, 100) + std::string(3 * kBinaryProbeSize, '\0'), false},
      {"a few NULs and nothing else", "\0\0\0\0\0"s, false},
      {"a whole block of NULs", std::string(kBinaryProbeSize, '\0'), true},
      {"a whole block of NULs before a text", std::string(kBinaryProbeSize, '\0') + "abc\r\n", true},
      {"a glyph on every byte but one, of one kind", std::string(100, '\x15') + "abc\r\n", false},
      {"16 kinds of glyph on every 32nd byte, no box drawing", glyphs(16, 32, 0), false},
      {"16 kinds on every 32nd byte, a quarter box drawing", glyphs(16, 32, 1024), true},
      {"15 kinds on every 32nd byte, a quarter box drawing", glyphs(15, 32, 1024), false},
      {"15 kinds and ESC, a quarter box drawing", withEscapes(glyphs(15, 32, 1024)), false},
      {"16 kinds on every 33rd byte, a quarter box drawing", glyphs(16, 33, 1024), false},
      {"16 kinds on every 32nd byte, a byte short of a quarter", glyphs(16, 32, 1023), false},
      {"a SAUCE record after the text's 1Ah", "abc\r\n\x1A" + samples::dos::Sauce(5, 1), false},
      {"a SAUCE record without a 1Ah before it", "abc\r\n" + samples::dos::Sauce(5, 1), true},
      {"a SAUCE record that does not end the block", "abc\r\n\x1A" + samples::dos::Sauce(5, 1) + "x", true},
      {"the text's own control bytes on every other byte", Repeated("\b\t\f\x1B\xCD\xB0", 600) + "abc\r\n", false},
  };
  for (const auto& c : cases) {
    const std::string_view block = std::string_view(c.bytes).substr(0, kBinaryProbeSize);
    EXPECT_EQ(IsBinaryContent(block), c.binary) << c.what << ", scored " << ScoreControlBytes(block).Highest();
  }
}

// Every shortened sample in a buffer of exactly its size, so that a
// signature that looks past the bytes it was given shows under ASan.
TEST(BinaryContent, ASampleCutShortIsNeverReadPastItsEnd) {
  for (const Sample& s : BinarySamples()) {
    for (std::size_t size = 0; size < s.bytes.size(); ++size) {
      // One byte is allocated even for size 0, while the view handed over below stays empty.
      const auto copy = std::make_unique<char[]>(std::max<std::size_t>(size, 1));
      s.bytes.copy(copy.get(), size);
      const std::string_view format = BinaryFormatOf({copy.get(), size});
      // A cut sample may lose its format but must not turn into another one.
      EXPECT_TRUE(format.empty() || format == s.format) << s.what << " cut to " << size << ": " << format;
      if (size < 2) {
        EXPECT_EQ(format, "") << s.what;
      }
    }
  }
}

// Puts one binary and one text in a temporary directory, both under .TXT names, so that only their
// bytes can tell them apart.
class BinaryFile : public ::testing::Test {
 protected:
  // Stays ahead of the other members: they are initialised in the order of declaration, and the
  // paths and the folder need the directory to exist.
  TempDir dir;
  const std::string png = dir.Path("PHOTO.TXT");
  const std::string text = dir.Path("NOTES.TXT");
  const Folder folder = OpenFolder("");  // the directory is the current one
  void SetUp() override {
    WriteFile(png, kPngHeader + "abc");
    WriteFile(text, "PK is a name\r\n");
  }
  // The file opened as the run opens it, then judged.
  bool Judged(const std::string& name) const {
    const InputFile input = OpenInputFile(folder, name);
    EXPECT_EQ(input.state, InputFile::State::kOpen) << name;
    return IsBinaryFile(input.file.fd.Get());
  }
};

// The tar file is here because its signature starts at offset 257, so a judgement from the first
// few bytes would miss it.
TEST_F(BinaryFile, AnOpenFileIsJudgedByItsOwnBytes) {
  EXPECT_TRUE(Judged("PHOTO.TXT"));
  EXPECT_FALSE(Judged("NOTES.TXT"));
  WriteFile(dir.Path("FILES.TXT"), TarBlock("ustar\0" "00"sv));
  EXPECT_TRUE(Judged("FILES.TXT"));
}

TEST_F(BinaryFile, AFileThatCannotBeReadIsHandedOn) {
  FailureScope failures;
  // The same file is judged binary when it can be read, so the false below comes from the failed
  // read alone. A false answer leaves the file to the steps that follow.
  failures.Fail(sys::Call::Read, "PHOTO.TXT", EIO);
  EXPECT_FALSE(Judged("PHOTO.TXT"));
}

// The first half of the block is nothing but the letter a, so a read that stops early would see
// plain text.
TEST_F(BinaryFile, ReadsAsFarAsTheWholeFirstBlock) {
  // The file's end shows only after the block: its first bytes are text.
  std::string late = std::string(kBinaryProbeSize / 2, 'a') + samples::RandomBytes();
  WriteFile(dir.Path("LATE.TXT"), late);
  EXPECT_TRUE(Judged("LATE.TXT"));
  for (const samples::Binary& b : samples::Binaries()) {
    WriteFile(dir.Path(b.name), b.bytes);
    EXPECT_TRUE(Judged(b.name)) << b.what;
  }
}

// Judging must not disturb whoever reads the descriptor next. The offset is set to 5, so that a
// rewind to the start would show as well as a move forward.
TEST_F(BinaryFile, AnOpenFileKeepsItsOffset) {
  const int fd = open(png.c_str(), O_RDONLY);
  // These two stop the test at once, as the checks below mean nothing without an open file at a
  // known offset.
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, 5, SEEK_SET), 5);
  EXPECT_TRUE(IsBinaryFile(fd));
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 5);
  close(fd);
}

// The texts the text model reads as it wants them, NULs, 1Ah bytes and
// control bytes included, are not taken as binary: a run changes them.
class TextWithControlBytes : public testing::ProcessFixture {};

TEST_F(TextWithControlBytes, IsChangedAsTheTextModelReadsIt) {
  const std::string lines = "one abc\r\ntwo\r\n";
  // A NUL inside a line vanishes, so "a\0bc" matches as "abc" and becomes "xyz". NULs after the
  // last CRLF count as one more, empty line, which adds a "\r\n" to the result; a 1Ah directly
  // after that CRLF ends the text and adds none.
  const struct {
    const char* what;
    std::string bytes;
    std::string rewritten;
  } cases[] = {
      {"a stray NUL inside a line", "one a\0bc\r\ntwo\r\n"s, "one xyz\r\ntwo\r\n"},
      {"NUL padding to the sector", lines + std::string(512 - lines.size(), '\0'), "one xyz\r\ntwo\r\n\r\n"},
      {"a first block mostly NULs", lines + std::string(kBinaryProbeSize, '\0'), "one xyz\r\ntwo\r\n\r\n"},
      {"a NUL just before 1Ah", lines + "\0\x1A"s, "one xyz\r\ntwo\r\n\r\n"},
      {"1Ah bytes and NULs closing the text", lines + "\x1A\0\0\x1A" + std::string(400, '\x1A'),
       "one xyz\r\ntwo\r\n"},
      {"code page 437 letters", "Gr\x81\xE1" "e abc\r\n\xC9\xCD\xBB\r\n", "Gr\x81\xE1" "e xyz\r\n\xC9\xCD\xBB\r\n"},
      {"UTF-8 letters", "Gr\xC3\xBC\xC3\x9F" "e abc\r\n", "Gr\xC3\xBC\xC3\x9F" "e xyz\r\n"},
      {"tabs and form feeds", "\tabc\tdef\r\n\fpage two\r\n", "\txyz\tdef\r\n\fpage two\r\n"},
      {"coloured text", "\x1B[1;31mabc\x1B[0m ok\r\n", "\x1B[1;31mxyz\x1B[0m ok\r\n"},
      {"an overstruck manual", "N\bNA\bAM\bME\bE\r\n     abc\r\n", "N\bNA\bAM\bME\bE\r\n     xyz\r\n"},
      {"a bell and a lone LF", "abc\a\ndef\r\n", "xyz\a\ndef\r\n"},
  };
  for (const auto& c : cases) {
    NewRun(false);
    WriteFile(letter, c.bytes);
    // Judged before Process, which rewrites the file. The temporary InputFile lives to the end of
    // this expression, so it is still there during the call.
    EXPECT_FALSE(IsBinaryFile(OpenInputFile(run->folder, "LETTER.TXT").file.fd.Get())) << c.what;
    Process();
    EXPECT_EQ(ReadFile(letter), c.rewritten) << c.what;
  }
}

// Whatever glyphs a DOS text holds, and however it ends, a run changes it
// as the text model reads it and keeps its old bytes in the backup.
TEST_F(TextWithControlBytes, EveryKindOfDosTextIsRewrittenWithItsBackup) {
  for (const samples::DosText& t : samples::DosTexts()) {
    // Removes the previous text's backup, so that the last check can only be met by one this run
    // made. On the first pass there may be none, and the result is ignored.
    unlink(backup.c_str());
    NewRun(true);
    WriteFile(letter, t.bytes);
    EXPECT_FALSE(IsBinaryFile(OpenInputFile(run->folder, "LETTER.TXT").file.fd.Get())) << t.what;
    Process();
    EXPECT_EQ(hits, t.hits) << t.what;
    EXPECT_EQ(ReadFile(letter), t.rewritten) << t.what;
    // The backup must match byte for byte, including anything the rewritten text no longer holds.
    EXPECT_EQ(ReadFile(backup), t.bytes) << t.what;
  }
}

}  // namespace
}  // namespace engine
