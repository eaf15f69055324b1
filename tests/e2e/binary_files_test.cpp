// Files that are not text though their names pass the name filter: a
// document that is a zip, an image, and formats without a signature that
// their control bytes give away. Their content marks them, and a run
// leaves them as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/campaign_support.h"
#include "tests/support/binary_samples.h"
#include "tests/support/dos_texts.h"

namespace {

using namespace std::literals;
using namespace e2e;
using namespace e2e::campaign;
using samples::Put;

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// A zip of stored entries, laid out as a word processor writes a .docx:
// the local entries, then the central directory and its end record.
std::string Docx(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string zip, directory;
  constexpr std::uint32_t kDosTime = 0x6000, kDosDate = 0x5A21;  // 12:00, 1 January 2025
  for (const auto& entry : entries) {
    // Named, not bound: a lambda may take a reference to a name.
    const std::string& name = entry.first;
    const std::string& data = entry.second;
    const auto common = [&](std::string& out) {
      Put(out, 20, 2);  // version needed
      Put(out, 0, 2);   // flags
      Put(out, 0, 2);   // stored
      Put(out, kDosTime, 2);
      Put(out, kDosDate, 2);
      Put(out, Crc32(data), 4);
      Put(out, static_cast<std::uint32_t>(data.size()), 4);
      Put(out, static_cast<std::uint32_t>(data.size()), 4);
      Put(out, static_cast<std::uint32_t>(name.size()), 2);
      Put(out, 0, 2);  // extra field
    };
    directory += "PK\x01\x02"s;
    Put(directory, 20, 2);  // made by
    common(directory);
    Put(directory, 0, 2);  // comment
    Put(directory, 0, 2);  // disk
    Put(directory, 0, 2);  // internal attributes
    Put(directory, 0, 4);  // external attributes
    Put(directory, static_cast<std::uint32_t>(zip.size()), 4);
    directory += name;
    zip += "PK\x03\x04"s;
    common(zip);
    zip += name + data;
  }
  const auto directoryAt = static_cast<std::uint32_t>(zip.size());
  zip += directory + "PK\x05\x06"s;
  Put(zip, 0, 4);  // this disk, the directory's disk
  Put(zip, static_cast<std::uint32_t>(entries.size()), 2);
  Put(zip, static_cast<std::uint32_t>(entries.size()), 2);
  Put(zip, static_cast<std::uint32_t>(directory.size()), 4);
  Put(zip, directoryAt, 4);
  Put(zip, 0, 2);  // comment
  return zip;
}

std::string PngChunk(std::string_view type, std::string_view data) {
  std::string chunk;
  Put(chunk, static_cast<std::uint32_t>(data.size()), 4, true);
  const std::string body = std::string(type) + std::string(data);
  chunk += body;
  Put(chunk, Crc32(body), 4, true);
  return chunk;
}

// One grey pixel, with a comment that holds the search text.
std::string Png() {
  const std::string header = "\0\0\0\x01\0\0\0\x01\x08\0\0\0\0"s;  // 1 x 1, 8 bits of grey
  // A zlib stream of one stored block: filter byte 0, the pixel 80h.
  const std::string pixels = "\x78\x01\x01\x02\0\xFD\xFF\0\x80\0\x82\0\x81"s;
  return "\x89PNG\r\n\x1A\n"s + PngChunk("IHDR", header) + PngChunk("tEXt", "Comment\0abc in a photo"sv) +
         PngChunk("IDAT", pixels) + PngChunk("IEND", "");
}

timespec ModifiedAt(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mtim;
}

// The attribute of the status beside a listed name, or -1.
int StatusAttr(const TerminalHarness& h, const std::string& name) {
  for (int row = 5; row <= 18; ++row) {
    if (h.Text(row, 17, static_cast<int>(name.size())) == name) return h.Attr(row, 21 + static_cast<int>(name.size()));
  }
  return -1;
}

struct Text {
  std::string bytes;
  std::string rewritten;
};

// A run of "abc" over `*.*` without backups: each binary shows "Not ASCII,
// skipped..." and keeps its bytes and time, each text gets its new bytes.
void ExpectBinariesKeptAndTextsChanged(const std::map<std::string, std::string>& binaries,
                                       const std::map<std::string, Text>& texts, int hits) {
  TempDir dir;
  const timespec past[2] = {{1'000'000'000, 123'456'789}, {1'000'000'000, 123'456'789}};
  for (const auto& [name, bytes] : binaries) {
    WriteFile(dir.path() + "/" + name, bytes);
    ASSERT_EQ(utimensat(AT_FDCWD, (dir.path() + "/" + name).c_str(), past, 0), 0);
  }
  for (const auto& [name, text] : texts) WriteFile(dir.path() + "/" + name, text.bytes);

  HarnessOptions options;
  options.cwd = dir.path();
  TerminalHarness h({WISSELMAX_BIN, "/n"}, options);
  ASSERT_TRUE(StartRun(h, Road{"abc", "WXYZ", "*.*"}));
  ASSERT_EQ(WaitRunEnd(h, 30000), RunEnd::kReport) << h.Screen();
  for (const auto& [name, bytes] : binaries) {
    EXPECT_EQ(StatusOf(h, name), "Not ASCII, skipped...") << name;
    EXPECT_EQ(StatusAttr(h, name), 0x7C) << name;
    EXPECT_EQ(ReadFile(dir.path() + "/" + name), bytes) << name;
    const timespec modified = ModifiedAt(dir.path() + "/" + name);
    EXPECT_EQ(modified.tv_sec, past[1].tv_sec) << name;
    EXPECT_EQ(modified.tv_nsec, past[1].tv_nsec) << name;
  }
  for (const auto& [name, text] : texts) {
    EXPECT_EQ(StatusOf(h, name), kCheckMark) << name;
    EXPECT_EQ(ReadFile(dir.path() + "/" + name), text.rewritten) << name;
  }
  EXPECT_EQ(ReportedHits(h), hits);
  EXPECT_EQ(Snapshot(dir.path()).size(), binaries.size() + texts.size()) << "no backup, no work file";
  EXPECT_EQ(CloseAndQuit(h), 0);
}

TEST(BinaryFiles, KeepTheirBytesAndTimesWhileTheTextsAreChanged) {
  const std::map<std::string, std::string> binaries = {
      {"REPORT.DOCX",
       Docx({{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>\r\n"},
             {"word/document.xml", "<w:document><w:t>abc, and abc again</w:t></w:document>\r\n"}})},
      {"PHOTO.PNG", Png()}};
  ExpectBinariesKeptAndTextsChanged(binaries,
                                    {{"A.TXT", {"abc one\r\n", "WXYZ one\r\n"}},
                                     {"NOTES.TXT", {"two ABC\r\nthree\r\n", "two WXYZ\r\nthree\r\n"}}},
                                    2);
}

// Beside texts that hold what the text model drops or passes through: a
// NUL inside a word, code page 437 letters, a tab and a form feed, colours,
// a NUL before the closing 1Ah and NULs padding the sector.
TEST(BinaryFiles, WithoutASignatureAreKnownByTheirControlBytes) {
  std::map<std::string, std::string> binaries;
  for (samples::Binary& b : samples::Binaries()) binaries.emplace(b.name, std::move(b.bytes));
  std::string padded = "\x1B[1;31mabc\x1B[0m\r\n\0\x1A"s;
  padded.resize(512, '\0');
  ExpectBinariesKeptAndTextsChanged(
      binaries,
      {{"LETTER.TXT", {"Gr\x81\xE1" "e, a\0bc\r\n\tTab\fPage\r\n"s, "Gr\x81\xE1" "e, WXYZ\r\n\tTab\fPage\r\n"}},
       {"PADDED.DOC", {padded, "\x1B[1;31mWXYZ\x1B[0m\r\n\r\n"}}},
      2);
}

// DOS texts whose code page 437 glyphs are control bytes: each kind once,
// each with another of the endings.
TEST(BinaryFiles, DosTextsWithTheirGlyphsAreChanged) {
  const std::vector<samples::DosText> all = samples::DosTexts("WXYZ");
  const auto endings = static_cast<std::size_t>(
      std::count_if(all.begin(), all.end(), [&](const samples::DosText& t) { return t.kind == all[0].kind; }));
  std::map<std::string, Text> texts;
  int hits = 0;
  for (std::size_t kind = 0; kind * endings < all.size(); ++kind) {
    const samples::DosText& t = all[kind * endings + kind % endings];
    texts.emplace(t.name, Text{t.bytes, t.rewritten});
    hits += t.hits;
  }
  ExpectBinariesKeptAndTextsChanged({}, texts, hits);
}

}  // namespace
