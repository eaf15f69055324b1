#include "engine/journal/commit_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/scan/checksum.h"
#include "engine_test_support.h"

namespace engine {
namespace {

using namespace std::literals;

// Names a file system allows and a line-based record must survive.
std::vector<CommitRecord> HostileRecords() {
  const std::string names[] = {
      "LETTER.TXT",
      "two\nlines",
      "a\r\nend 0123456789abcdef\nopen\n",
      "100%",
      "%41%2",
      "%",
      "\x01\x1F\x7F\x80\xFF tail"s,
      "wisselmax commit 1\nphase prepare",
      std::string(4000, 'n'),
      "with  spaces ",
      "",
  };
  std::vector<CommitRecord> records;
  std::uint64_t n = 0;
  for (const std::string& name : names) {
    CommitRecord r;
    r.phase = n % 2 ? CommitRecord::Phase::kOverwrite : CommitRecord::Phase::kPrepare;
    r.folder = "/home/u/" + name;
    r.name = name;
    r.device = static_cast<dev_t>(n * 1'000'003);
    r.inode = std::numeric_limits<ino_t>::max() - n;
    r.backup = n % 2 ? name + ".BAK" : "";
    r.hidden = "." + name + ".BAK.new";
    r.oldSize = std::numeric_limits<std::uint64_t>::max() - n;
    r.oldSum = 0xDEADBEEF00000000ull + n;
    r.keptFolder = n % 2 ? "" : "/work/" + name;
    r.kept = n % 2 ? "" : "TEMP0001.NEWBAK";
    r.newSize = n;
    r.newSum = ~n;
    r.fileSystem = 0xEA4D9FC8983B21CBull ^ n;
    r.inodesLast = n % 3 != 0;
    r.boot = n % 2 ? "" : "9acb0a1f-9790-4c39-a5de-" + name;
    r.oldBlocks = n % 2 ? 0 : 0xB10C5000ull + n;
    r.search = name;
    r.replace = n % 2 ? "" : "%0A\n" + name;
    records.push_back(r);
    ++n;
  }
  return records;
}

std::string JournalOf(const std::vector<CommitRecord>& records) {
  std::string journal;
  for (const CommitRecord& r : records) journal += EncodeRecord(r);
  return journal;
}

TEST(CommitRecord, RecordsWithHostileNamesComeBackAsTheyWere) {
  const std::vector<CommitRecord> records = HostileRecords();
  const std::string journal = JournalOf(records);
  const std::vector<StoredRecord> read = DecodeRecords(journal);
  ASSERT_EQ(read.size(), records.size());
  const auto lines = [](const std::string& bytes) { return std::count(bytes.begin(), bytes.end(), '\n'); };
  // The first record's name has no line break, so its count is the measure: a break written raw
  // from a later name would give that record a line more.
  const auto plainLines = lines(EncodeRecord(records[0]));
  std::size_t offset = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(read[i].record, records[i]) << "record " << i;
    EXPECT_TRUE(read[i].open);
    EXPECT_EQ(read[i].offset, offset);
    const std::string encoded = EncodeRecord(records[i]);
    // Every value keeps to its line, whatever the name holds.
    EXPECT_EQ(lines(encoded), plainLines) << "record " << i;
    offset += encoded.size();
  }
}

TEST(CommitRecord, ARecordCutShortOrDamagedIsNotReadNorAnythingAfterIt) {
  const std::vector<CommitRecord> records = HostileRecords();
  const std::vector<CommitRecord> three(records.begin(), records.begin() + 3);
  const std::string journal = JournalOf(three);
  const std::size_t firstEnd = EncodeRecord(three[0]).size();
  const std::size_t secondEnd = firstEnd + EncodeRecord(three[1]).size();

  for (std::size_t length = 0; length < journal.size(); ++length) {
    // The length never reaches the journal's full size, so the third record is always incomplete
    // and two is the most that can be read. A cut exactly at firstEnd leaves the first record
    // whole and gives 1.
    const std::size_t whole = length < firstEnd ? 0 : length < secondEnd ? 1 : 2;
    EXPECT_EQ(DecodeRecords(journal.substr(0, length)).size(), whole) << "cut to " << length;
  }
  // Any byte of the second record changed: only the first is read.
  for (std::size_t at = firstEnd; at < secondEnd; ++at) {
    std::string damaged = journal;
    // Flipping the lowest bit makes the byte differ whatever it was. The third record is intact,
    // yet must not be read past the damaged one.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    const std::vector<StoredRecord> read = DecodeRecords(damaged);
    ASSERT_EQ(read.size(), 1u) << "byte " << at - firstEnd << " of the second record changed";
    EXPECT_EQ(read[0].record, three[0]);
  }
}

TEST(CommitRecord, ADoneMarkClosesARecordInPlace) {
  const std::vector<CommitRecord> records = HostileRecords();
  std::string journal = EncodeRecord(records[0]) + EncodeRecord(records[1], false) + EncodeRecord(records[2]);
  const auto openFlags = [](const std::string& bytes) {
    std::vector<bool> flags;
    for (const StoredRecord& s : DecodeRecords(bytes)) flags.push_back(s.open);
    return flags;
  };
  EXPECT_EQ(openFlags(journal), (std::vector<bool>{true, false, true}));
  // As a close writes it: the mark alone, over the open one.
  journal.replace(0, kDoneMark.size(), kDoneMark);
  EXPECT_EQ(openFlags(journal), (std::vector<bool>{false, false, true}));
  // The body and its checksum were not touched by the new mark, so the record still reads the
  // same.
  EXPECT_EQ(DecodeRecords(journal)[0].record, records[0]);
}

// A body changed by hand and given its right checksum again, as anyone who
// knows the format can write one.
std::string Resealed(const std::string& body, std::string_view mark = kOpenMark) {
  Checksum sum;
  sum.Add(body.data(), body.size());
  // Sixteen hex digits and the terminating zero; the padding keeps the width fixed, so 0xaa is
  // written as 00000000000000aa.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(sum.Value()));
  return std::string(mark) + body + "end " + hex + "\n";
}

TEST(CommitRecord, ARecordWithAFieldMissingOrTwiceIsNotRead) {
  const std::string encoded = EncodeRecord(HostileRecords()[0]);
  // Searching from the back finds the closing line even if a value held "end " too.
  const std::string body = encoded.substr(kOpenMark.size(), encoded.rfind("end ") - kOpenMark.size());
  ASSERT_EQ(DecodeRecords(Resealed(body)).size(), 1u) << "resealed as it was, it is read";
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < body.size();) {
    // The line break stays with its line, so joining the lines gives the body again. The body must
    // end in one: otherwise the search fails and the position wraps to 0.
    const std::size_t end = body.find('\n', at) + 1;
    lines.push_back(body.substr(at, end - at));
    at = end;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string missing, twice;
    for (std::size_t j = 0; j < lines.size(); ++j) {
      if (j != i) missing += lines[j];
      twice += lines[j];
      if (j == i) twice += lines[j];
    }
    EXPECT_TRUE(DecodeRecords(Resealed(missing)).empty()) << lines[i] << " missing";
    EXPECT_TRUE(DecodeRecords(Resealed(twice)).empty()) << lines[i] << " twice";
    // One field twice in place of another: the count of fields is right.
    std::string instead = missing;
    instead.insert(instead.find('\n') + 1, lines[i == 1 ? 2 : 1]);
    EXPECT_TRUE(DecodeRecords(Resealed(instead)).empty()) << lines[i] << " missing, another twice";
  }
}

// Records older runs left, as the first and second versions wrote them:
// read with what they hold (the first names the file system by its device
// alone and holds no texts; the second no boot and no old blocks), and
// written again as they were.
TEST(CommitRecord, ARecordOfAnEarlierVersionIsStillRead) {
  const std::string first =
      "wisselmax commit 1\nphase overwrite\nfolder /home/u\nname A.TXT\nfile 2049 1234\nbackup A.BAK\n"
      "hidden .A.BAK.new\nhidden-copy 2049 99\nold 10 00000000000000aa\nkept-folder \nkept \nkept-copy 0 0\n"
      "new 12 00000000000000bb\n";
  CommitRecord expected;
  expected.phase = CommitRecord::Phase::kOverwrite;
  expected.folder = "/home/u";
  expected.name = "A.TXT";
  expected.device = 2049;
  expected.inode = 1234;
  expected.backup = "A.BAK";
  expected.hidden = ".A.BAK.new";
  expected.hiddenCopy = {2049, 99};
  expected.oldSize = 10;
  expected.oldSum = 0xaa;
  expected.newSize = 12;
  expected.newSum = 0xbb;
  expected.version = 1;
  std::vector<StoredRecord> read = DecodeRecords(Resealed(first));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].record, expected);
  EXPECT_EQ(EncodeRecord(expected), Resealed(first)) << "written again as it was";
  // The fields of the later version are not the first version's.
  const std::string later = "file-system 0000000000000001\ninodes lasting\n";
  std::string mixed = first;
  mixed.insert(mixed.find("backup"), later);
  EXPECT_TRUE(DecodeRecords(Resealed(mixed)).empty());
  std::string unknown = first;
  unknown.replace(0, std::string("wisselmax commit 1").size(), "wisselmax commit 4");
  EXPECT_TRUE(DecodeRecords(Resealed(unknown)).empty());

  std::string second = first;
  second.replace(0, std::string("wisselmax commit 1").size(), "wisselmax commit 2");
  second.insert(second.find("backup"), "file-system 0000000000000801\ninodes fresh\n");
  second += "search abc\nreplace xyz\n";
  expected.version = 2;
  expected.fileSystem = 0x801;
  expected.inodesLast = false;
  expected.search = "abc";
  expected.replace = "xyz";
  read = DecodeRecords(Resealed(second));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].record, expected);
  EXPECT_EQ(EncodeRecord(expected), Resealed(second)) << "written again as it was";
  EXPECT_FALSE(NamesFileSystem(expected)) << "its f_fsid is its device number";
}

// A record named once to the user as one no run can resolve stays open.
TEST(CommitRecord, ASeenMarkKeepsARecordOpen) {
  const CommitRecord record = HostileRecords()[1];
  // Two copies of one record, with only the first marked as seen, show that the flag belongs to a
  // single record and does not carry over to the next.
  std::string journal = EncodeRecord(record) + EncodeRecord(record);
  journal.replace(0, kSeenMark.size(), kSeenMark);
  const std::vector<StoredRecord> read = DecodeRecords(journal);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_TRUE(read[0].open && read[0].seen);
  EXPECT_TRUE(read[1].open && !read[1].seen);
  EXPECT_EQ(read[0].record, record);
}

}  // namespace
}  // namespace engine
