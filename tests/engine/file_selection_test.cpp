/*
 * Checks how DOS-style masks select files: which names a mask lists, which folder a found name
 * belongs to, how sizes add up, and how failures of a directory read surface. The fixture tests
 * work on a small tree in a temporary directory that is also the current directory, so relative
 * masks resolve inside it. Tables pair a mask or path with its expected result, and listing and
 * counting are compared on the same masks. Later tests swap a link after a folder is opened and
 * arm failing reads, to show what an open folder holds on to and which errors reach the caller.
 */
#include "common/vocabulary.h"
#include "engine/file_selection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "engine/files/directory_search.h"
#include "engine/files/file_services.h"
#include "engine/files/name_match.h"
#include "engine/files/run_time_error.h"
#include "engine_test_support.h"

namespace engine {
namespace {

using testing::NumberRaised;
using testing::TempDir;
using testing::WriteFile;
using Names = std::vector<std::string>;

// The tree is built anew for each test, so a test may add files or replace links without affecting
// another. Contents are one to three bytes long, which makes the size sums easy to trace.
class FileSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Alpha.TXT", "beta.txt", "README", "gamma.doc", "a.b.c", ".hidden.txt", "é.txt"}) {
      WriteFile(dir.Path(name), "x");
    }
    // A directory, and further down a link and a FIFO, carry names that match *.txt. A listing
    // that went by name alone would return them too.
    mkdir(dir.Path("sub.txt").c_str(), 0755);
    mkdir(dir.Path("docs").c_str(), 0755);
    WriteFile(dir.Path("docs/Note.TXT"), "xy");
    WriteFile(dir.Path("docs/other.doc"), "xyz");
    mkdir(dir.Path("docs/deep").c_str(), 0755);
    WriteFile(dir.Path("docs/deep/Deep.TXT"), "x");
    // Link targets are relative to the folder holding the link. "dangling" points at nothing and
    // "loop" at itself, so neither can be resolved to a folder.
    std::filesystem::create_symlink("beta.txt", dir.Path("link.txt"));
    std::filesystem::create_symlink("docs", dir.Path("shelf"));
    std::filesystem::create_symlink("nowhere", dir.Path("dangling"));
    std::filesystem::create_symlink("loop", dir.Path("loop"));
    mkfifo(dir.Path("pipe.txt").c_str(), 0644);
  }
  TempDir dir;
};

TEST_F(FileSelection, SearchMatchesDosWildcardsIgnoringCaseOnRegularVisibleFilesSorted) {
  struct Case {
    std::string mask;
    Names names;
  };
  const Case cases[] = {
      {"*.txt", {"Alpha.TXT", "beta.txt", "é.txt"}},
      {"*.TXT", {"Alpha.TXT", "beta.txt", "é.txt"}},
      {"*.*", {"Alpha.TXT", "README", "a.b.c", "beta.txt", "gamma.doc", "é.txt"}},
      {"", {"Alpha.TXT", "README", "a.b.c", "beta.txt", "gamma.doc", "é.txt"}},
      {"?.txt", {"é.txt"}},
      {"?????.txt", {"Alpha.TXT"}},
      {"*a*", {"Alpha.TXT", "README", "a.b.c", "beta.txt", "gamma.doc"}},
      {"readme", {"README"}},
      {"*.b", {}},
      {"docs/*.TXT", {"Note.TXT"}},
      {"docs\\*.*", {"Note.TXT", "other.doc"}},
      {"docs\\", {"Note.TXT", "other.doc"}},
      {"docs/note.txt", {"Note.TXT"}},
      {"nowhere/*.*", {}},
      {dir.Path("*.doc"), {"gamma.doc"}},
      // A folder reached through a link is searched as the folder itself.
      {"shelf/*.TXT", {"Note.TXT"}},
      {"shelf\\", {"Note.TXT", "other.doc"}},
      {"shelf/deep/*.*", {"Deep.TXT"}},
      {dir.Path("shelf/*.doc"), {"other.doc"}},
      {"link.txt/*.*", {}},
      {"dangling/*.*", {}},
      {"loop/*.*", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectorySearch(c.mask), c.names) << "mask " << c.mask;
    // The count has to agree with the list for the same mask, including zero for folders that
    // cannot be reached.
    EXPECT_EQ(CountMatchingFiles(c.mask), static_cast<std::int32_t>(c.names.size())) << "mask " << c.mask;
  }
}

TEST_F(FileSelection, FullNameDesignatesTheFoundFileForEveryMask) {
  // The "../" mask climbs out of the current directory and back in by its name: substr(5) drops
  // the "/tmp/" at the front of the absolute path.
  for (const std::string& mask :
       std::vector<std::string>{"*.TXT", "docs\\*.txt", "docs/NOTE.txt", "docs\\", dir.Path("docs/N?te.*"),
                                "./docs/*.txt", "../" + dir.Path("").substr(5) + "README", "shelf/deep/*.*"}) {
    const Names names = DirectorySearch(mask);
    // Without this check an empty listing would skip the inner loop and the mask would pass
    // untested.
    ASSERT_FALSE(names.empty()) << mask;
    for (const std::string& name : names) {
      EXPECT_TRUE(testing::Exists(MaskDirectory(mask, name) + name)) << mask << " -> " << name;
    }
  }
  // These names need not exist: the folder part is cut from the mask's text, with backslashes
  // turned into slashes and a drive letter kept. A mask without a folder gives an empty string, so
  // the name stays relative.
  EXPECT_EQ(MaskDirectory("C:\\TEXTS\\?ART*.DOC", "PART1.DOC"), "C:/TEXTS/");
  EXPECT_EQ(MaskDirectory("..\\*.DOC", "A.DOC"), "../");
  EXPECT_EQ(MaskDirectory("*.*", "A.DOC"), "");
}

TEST(IsTextFile, LooksAtTheLastThreeCharactersIgnoringCase) {
  struct Case {
    const char* name;
    int text;
  };
  // No dot is required before the ending: TELECOM is refused for its last three letters, COM, and
  // a bare LZH likewise. CO is shorter than three characters and counts as text.
  for (const Case c : {Case{"A.TXT", common::kTrue},
                       {"B.EXE", common::kFalse},
                       {"c.bak", common::kFalse},
                       {"TELECOM", common::kFalse},
                       {"README.C", common::kTrue},
                       {"x.Zip", common::kFalse},
                       {"CO", common::kTrue},
                       {"LZH", common::kFalse},
                       {"archive.lzh", common::kFalse}}) {
    EXPECT_EQ(IsTextFile(c.name), c.text) << c.name;
  }
  EXPECT_TRUE(HasBackupEnding("letter.Bak"));
  EXPECT_FALSE(HasBackupEnding("letter.txt"));
}

TEST_F(FileSelection, PathExistsTestsDirectoriesOnly) {
  struct Case {
    std::string path;
    int exists;
  };
  // Wildcards and letter case are accepted here as well: "d*" and "DOCS" both find docs. Links
  // count by what they lead to, so shelf exists while link.txt, which leads to a regular file,
  // does not.
  for (const Case& c : {Case{"docs", common::kTrue},
                        {"DOCS", common::kTrue},
                        {"docs\\", common::kTrue},
                        {"d*", common::kTrue},
                        {"README", common::kFalse},
                        {"missing", common::kFalse},
                        {"C:\\", common::kFalse},
                        {"Q:\\", common::kFalse},
                        {"\\", common::kTrue},
                        {"", common::kFalse},
                        {dir.Path("sub.txt"), common::kTrue},
                        {"shelf", common::kTrue},
                        {"shelf\\", common::kTrue},
                        {"shelf/deep", common::kTrue},
                        {"link.txt", common::kFalse},
                        {"dangling", common::kFalse},
                        {"loop", common::kFalse}}) {
    EXPECT_EQ(PathExists(c.path), c.exists) << c.path;
  }
}

TEST_F(FileSelection, TotalFileSizeSumsMatchingRegularFiles) {
  // Note.TXT has 2 bytes and other.doc 3; the subfolder deep adds nothing.
  EXPECT_EQ(TotalFileSize("docs/*.*"), 5u);
  EXPECT_EQ(TotalFileSize("shelf/*.*"), 5u);
  EXPECT_EQ(TotalFileSize("shelf/other.doc"), 3u);
  EXPECT_EQ(TotalFileSize("*.txt"), 3u);  // the link, the FIFO and the hidden file do not count
  EXPECT_EQ(TotalFileSize("nothing.*"), 0u);
  EXPECT_EQ(TotalFileSize(""), 0u);
  const std::string longName = std::string(61, 'x') + ".txt";  // 65 characters
  WriteFile(longName, "data");
  EXPECT_EQ(TotalFileSize(longName), 0u);
  // With one character dropped the mask has 64, and the result is still 0. The next mask, "x*",
  // finds the same file and returns its 4 bytes, so it is the length of the mask that matters, not
  // that of the name found.
  EXPECT_EQ(TotalFileSize(longName.substr(1)), 0u);
  EXPECT_EQ(TotalFileSize("x*"), 4u);
}

// The folder is resolved once, at its opening: the record names where it
// is, and a link put in its place later changes nothing it lists.
TEST_F(FileSelection, AFolderOpenedThroughALinkIsHeldAsTheFolderItself) {
  // Made canonical because the temporary directory's own path might run through a link, and the
  // folder's absolute path is compared with links resolved.
  const std::string docs = std::filesystem::canonical(dir.Path("docs")).string();
  const std::pair<std::string, std::string> cases[] = {
      {"shelf/", docs}, {"shelf/deep/", docs + "/deep"}, {dir.Path("shelf/deep"), docs + "/deep"}};
  for (const auto& [through, absolute] : cases) {
    const Folder folder = OpenFolder(through);
    ASSERT_TRUE(folder.fd.Valid()) << through;
    EXPECT_EQ(folder.path, through);
    EXPECT_EQ(folder.absolute, absolute) << through;
  }
  // Must be opened before the link is replaced below; opened afterwards it would lead to "other"
  // and the test would prove nothing.
  const Folder held = OpenFolder("shelf/");
  mkdir(dir.Path("other").c_str(), 0755);
  WriteFile(dir.Path("other/Other.TXT"), "x");
  std::filesystem::remove(dir.Path("shelf"));
  std::filesystem::create_symlink("other", dir.Path("shelf"));
  const std::vector<FoundFile> found = ListFolder(held, "*.*", false);
  // Two entries mean the old folder, Note.TXT and other.doc; the new target holds a single file.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "Note.TXT");
  EXPECT_EQ(DirectorySearch("shelf/*.*"), Names{"Other.TXT"});  // a new opening follows the new link
}

// A directory that fails while it is listed is never taken for an empty
// or a shorter one; only a missing directory holds no files.
TEST_F(FileSelection, AFailingDirectoryReadRaisesItsError) {
  for (const int nth : {1, 2, 3}) {  // the opening, the first entry, a later one
    // Scoped to the loop body, so a failure is disarmed before the next position is armed.
    testing::FailureScope failures;
    failures.Fail(sys::Call::ReadDirectory, "", EIO, nth);
    EXPECT_EQ(NumberRaised([] { CountMatchingFiles("*.*"); }), 57) << nth;
  }
  {
    testing::FailureScope failures;
    // The path limits the failure to reading docs itself, and EACCES comes out as 75 where EIO
    // gave 57.
    failures.Fail(sys::Call::ReadDirectory, "docs/.", EACCES);  // the listing of the open "docs"
    EXPECT_EQ(NumberRaised([] { DirectorySearch("docs/*.*"); }), 75);
  }
  {
    testing::FailureScope failures;
    failures.Fail(sys::Call::ReadDirectory, "", EIO);
    EXPECT_EQ(TotalFileSize("docs/*.*"), 0u);  // a file service: a result, no error
  }
  // Two checks in one: the inner compares the count, the outer 0 shows that no error was raised.
  // The next line does the same with a regular file in the folder's place.
  EXPECT_EQ(NumberRaised([] { EXPECT_EQ(CountMatchingFiles("missing/*.*"), 0); }), 0);
  EXPECT_EQ(NumberRaised([] { EXPECT_EQ(CountMatchingFiles("Alpha.TXT/*.*"), 0); }), 0);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(WildcardMatches, AQuestionMarkIsOneCharacterAsTheScreenShowsIt) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // The byte 0xF8 cannot begin a UTF-8 sequence, so its three bytes need three question marks.
  // 0xC1 cannot either, which makes "\xc1\x81" two characters and too long for a single "?". "*.*"
  // also takes a name without a dot.
  const Case cases[] = {
      {"?", "\xc3\xa9", true},             // a UTF-8 sequence is one character
      {"?", "\xf8\x80\x80", false},        // bytes that lead no sequence are one each
      {"???", "\xf8\x80\x80", true},
      {"?", "\xc1\x81", false},
      {"*.*", "NODOT", true},
      {"a?c.TXT", "ABC.txt", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

}  // namespace
}  // namespace engine
