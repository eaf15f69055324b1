// The order of the system calls that durability rests on, as the seam
// records them: whenever a kill or a power cut comes, a whole copy of one
// text and a durable record that names it exist before the first byte of
// the file is overwritten, each made durable by a flush of its own file;
// a copy takes its name only once its record is durable; and the record
// is closed only once the file is whole on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <sstream>
#include <string_view>
#include <vector>

#include "process_fixture.h"
#include "tests/support/xfs_image.h"

namespace engine {
namespace {

using sys::Call;
using testing::ReadFile;
using testing::StatOf;

class CallOrder : public testing::ProcessFixture {
 protected:
  // docs/LETTER.TXT, so that the file's folder and the work file's
  // directory (the current one) are told apart.
  void SetUp() override {
    ASSERT_EQ(mkdir(dir.Path("docs").c_str(), 0755), 0);
    letter = dir.Path("docs/LETTER.TXT");
    backup = dir.Path("docs/LETTER.BAK");
    ProcessFixture::SetUp();
  }

  static constexpr std::string_view kFile = "docs/LETTER.TXT";

  void Record(bool makeBackups) {
    NewRun(makeBackups, "xyz", "docs/");
    progress.onWriting = [this] { writingAt = static_cast<int>(sys::Recorded().size()); };
    sys::StartRecording();
    const FileOutcome got = Process();
    sys::StopRecording();
    EXPECT_EQ(got, Outcome::kCommitted);
    calls = sys::Recorded();
    journal = run->journal.OwnName();
    ASSERT_FALSE(journal.empty());
    firstWrite = First(Call::Write, kFile);
    ASSERT_GE(firstWrite, 0) << Calls();
  }

  // The record's last write before the file's first is flushed before it.
  // Gives the flush's place.
  int ExpectRecordDurableBeforeTheFile() const {
    const int recordWritten = Last(Call::Write, journal, firstWrite);
    const int recordFlushed = First(Call::Sync, journal, recordWritten);
    EXPECT_LE(0, recordWritten) << Calls();
    EXPECT_LT(recordWritten, recordFlushed) << Calls();
    EXPECT_LT(recordFlushed, firstWrite) << "the record is durable before the file is touched\n" << Calls();
    return recordFlushed;
  }

  // A copy named after its first flush is named only once its record is
  // durable, and is flushed again, for its link, before the file is
  // touched.
  void ExpectNamedAfterItsRecord(std::string_view copy, int recordFlushed) const {
    const int named = First(Call::Rename, copy);
    EXPECT_LT(recordFlushed, named) << "no copy has a name before its record\n" << Calls();
    EXPECT_LT(First(Call::Sync, copy, named), firstWrite) << "its link is flushed\n" << Calls();
  }

  // The file's last write and its cut are flushed, and only then is its
  // record closed. Gives the flush's place.
  int ExpectFileFlushedBeforeItsRecordCloses() const {
    const int fileFlushed = First(Call::Sync, kFile, Last(Call::Write, kFile));
    EXPECT_LT(Last(Call::Write, kFile), fileFlushed) << Calls();
    EXPECT_LT(Last(Call::Truncate, kFile), fileFlushed) << Calls();
    EXPECT_LT(fileFlushed, Last(Call::Write, journal)) << "the record is closed once the file is flushed\n" << Calls();
    return fileFlushed;
  }

  // The record's mark on the file is made durable by the file's own
  // flush before the file is written, and goes, durably too, once the
  // file is flushed.
  void ExpectMarkDurableByTheFilesOwnFlush(int fileFlushed) const {
    const int marked = First(Call::Attribute, kFile);
    const int unmarked = Last(Call::Attribute, kFile);
    EXPECT_LE(0, marked) << Calls();
    EXPECT_LT(First(Call::Sync, kFile, marked), firstWrite) << "the mark is durable by the file's flush\n" << Calls();
    EXPECT_LT(fileFlushed, unmarked) << "and goes once the file is flushed\n" << Calls();
    EXPECT_LE(0, First(Call::Sync, kFile, unmarked)) << "for good\n" << Calls();
  }

  static bool Touches(const sys::CallEntry& entry, Call call, std::string_view file) {
    return entry.call == call &&
           (entry.file == file || (entry.file.size() > file.size() && entry.file.ends_with(file) &&
                                   entry.file[entry.file.size() - file.size() - 1] == '/'));
  }
  // The first such call at or after `from`, -1 when there is none.
  int First(Call call, std::string_view file, int from = 0) const {
    for (int i = std::max(from, 0); i < static_cast<int>(calls.size()); ++i) {
      if (Touches(calls[i], call, file)) return i;
    }
    return -1;
  }
  // The last such call before `before`, -1 when there is none.
  int Last(Call call, std::string_view file, int before = -1) const {
    for (int i = (before < 0 ? static_cast<int>(calls.size()) : before) - 1; i >= 0; --i) {
      if (Touches(calls[i], call, file)) return i;
    }
    return -1;
  }
  std::string Calls() const {
    std::ostringstream out;
    for (std::size_t i = 0; i < calls.size(); ++i)
      out << i << " " << static_cast<int>(calls[i].call) << " " << calls[i].file << "\n";
    return out.str();
  }

  std::vector<sys::CallEntry> calls;
  std::string journal;
  int writingAt = -1;
  int firstWrite = -1;
};

TEST_F(CallOrder, WithBackupsTheBackupAndTheRecordAreDurableBeforeTheFileIsWritten) {
  ASSERT_NO_FATAL_FAILURE(Record(true));
  const int copied = Last(Call::Write, "docs/.LETTER.BAK.new");
  const int copyFlushed = First(Call::Sync, "docs/.LETTER.BAK.new");
  const int named = First(Call::Rename, "docs/.LETTER.BAK.new");
  const int folderFlushed = First(Call::Sync, "docs", named);
  const int journalNamed = First(Call::Sync, state.Journals());
  EXPECT_LE(0, writingAt) << "Writing Changes.. shows before the copy begins";
  EXPECT_LE(writingAt, First(Call::Write, "docs/.LETTER.BAK.new")) << Calls();
  EXPECT_LT(copied, copyFlushed) << "the copy is flushed whole\n" << Calls();
  EXPECT_LT(copyFlushed, named) << "and only then takes the backup's name\n" << Calls();
  EXPECT_LT(named, folderFlushed) << "whose entry is flushed with its folder\n" << Calls();
  EXPECT_LT(folderFlushed, firstWrite) << Calls();
  ExpectNamedAfterItsRecord("docs/.LETTER.BAK.new", ExpectRecordDurableBeforeTheFile());
  EXPECT_LE(0, journalNamed) << Calls();
  EXPECT_LT(journalNamed, firstWrite) << "and so is the journal's name\n" << Calls();
  ExpectMarkDurableByTheFilesOwnFlush(ExpectFileFlushedBeforeItsRecordCloses());
}

TEST_F(CallOrder, WithoutBackupsTheKeptCopyAndTheRecordAreDurableBeforeTheFileIsWritten) {
  ASSERT_NO_FATAL_FAILURE(Record(false));
  const int copied = Last(Call::Write, "TEMP0001.NEWBAK");
  const int copyFlushed = First(Call::Sync, "TEMP0001.NEWBAK");
  const int directoryFlushed = First(Call::Sync, ".", copyFlushed);
  EXPECT_LE(0, copied) << Calls();
  EXPECT_LT(copied, copyFlushed) << "the kept copy is flushed whole\n" << Calls();
  EXPECT_LT(copyFlushed, directoryFlushed) << "with its name\n" << Calls();
  EXPECT_LT(directoryFlushed, firstWrite) << Calls();
  ExpectNamedAfterItsRecord("TEMP0001.NEWBAK", ExpectRecordDurableBeforeTheFile());
  const int fileFlushed = ExpectFileFlushedBeforeItsRecordCloses();
  const int removed = First(Call::Unlink, "TEMP0001.NEWBAK");
  EXPECT_LT(fileFlushed, removed) << "the copy goes once it is not needed\n" << Calls();
  EXPECT_LT(First(Call::Sync, ".", removed), Last(Call::Write, journal))
      << "and its removal is durable before its record is closed\n" << Calls();
  ExpectMarkDurableByTheFilesOwnFlush(fileFlushed);
}

// A file system without unnamed files: the kept copy takes its name as it
// is made, so the record that names it is durable first.
TEST_F(CallOrder, WithoutUnnamedFilesTheKeptCopysRecordIsDurableBeforeItsName) {
  testing::FailureScope failures;
  failures.Lack(sys::Feature::kUnnamedFiles, "TEMP0001.NEWBAK");
  ASSERT_NO_FATAL_FAILURE(Record(false));
  const int named = First(Call::Open, "TEMP0001.NEWBAK", First(Call::Open, "TEMP0001.NEWBAK") + 1);
  const int noted = Last(Call::Write, journal, named);
  EXPECT_LE(0, noted) << Calls();
  EXPECT_LT(First(Call::Sync, journal, noted), named) << "no copy has a name before its record\n" << Calls();
  EXPECT_EQ(ReadFile(letter), kNewText);
}

// On a file system that shares blocks between a file and its copy (XFS,
// in an image of its own mounted as docs): the backup is a copy by
// reference, and the new text goes through the work file and takes the
// file's place, in the same order of flushes.
class CallOrderOnSharedBlocks : public CallOrder {
 protected:
  void SetUp() override {
    image = std::make_unique<test_support::XfsImage>(dir.Path("xfs.img"), dir.Path("docs"));
    if (!image->Mounted()) GTEST_SKIP() << test_support::XfsImage::kWhyNot;
    letter = dir.Path("docs/LETTER.TXT");
    backup = dir.Path("docs/LETTER.BAK");
    ProcessFixture::SetUp();
  }
  void TearDown() override {
    run.reset();
    image.reset();
  }
  std::unique_ptr<test_support::XfsImage> image;
};

TEST_F(CallOrderOnSharedBlocks, TheNewTextGoesThroughTheWorkFileInTheSameOrder) {
  ASSERT_NO_FATAL_FAILURE(Record(true));
  const int shared = First(Call::Clone, "docs/.LETTER.BAK.new");
  const int workWritten = Last(Call::Write, "TEMP.$$$", firstWrite);
  const int copyFlushed = First(Call::Sync, "docs/.LETTER.BAK.new");
  const int named = First(Call::Rename, "docs/.LETTER.BAK.new");
  const int folderFlushed = First(Call::Sync, "docs", named);
  EXPECT_LE(0, shared) << "the backup shares the file's blocks\n" << Calls();
  EXPECT_LE(0, workWritten) << "the new text goes to the work file first\n" << Calls();
  EXPECT_LT(shared, copyFlushed) << Calls();
  EXPECT_LT(copyFlushed, named) << Calls();
  EXPECT_LT(named, folderFlushed) << Calls();
  EXPECT_LT(folderFlushed, firstWrite) << Calls();
  ExpectNamedAfterItsRecord("docs/.LETTER.BAK.new", ExpectRecordDurableBeforeTheFile());
  ExpectMarkDurableByTheFilesOwnFlush(ExpectFileFlushedBeforeItsRecordCloses());
  EXPECT_EQ(ReadFile(letter), kNewText);
  EXPECT_EQ(ReadFile(backup), kOldText);
  EXPECT_EQ(StatOf(dir.Path("TEMP.$$$")).st_size, 0) << "the work file gives its room back";
}

}  // namespace
}  // namespace engine
