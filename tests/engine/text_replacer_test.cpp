/*
 * Checks TextReplacer against results written out by hand and against a slow model working on
 * plain strings. Stream feeds a file in chosen block sizes through a replacer into a StringSink
 * and returns text and hit count; Naive works out the same pair line by line, and the two Outcomes
 * are compared. ScanFinds runs a replacer without a sink, only to learn whether there is a hit.
 * The table test also holds the model to the written results, because the later tests have nothing
 * else to compare with.
 */
#include "engine/scan/text_replacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/vector_path_fixture.h"

namespace engine {
namespace {

using namespace std::string_literals;

class StringSink final : public TextSink {
 public:
  StringSink() : TextSink(7) {}  // tiny, so that spans cross the buffer
  std::string text;

 private:
  // Appends by size, not up to a NUL: the random test uses replacements that can hold NUL bytes.
  void Deliver(const char* data, std::size_t size) override { text.append(data, size); }
};

// Text and count are compared together, so a right text with a wrong count still fails.
struct Outcome {
  std::string text;
  std::int64_t hits = 0;
  bool operator==(const Outcome&) const = default;
};

// A deliberately naive model: whole lines read by the rules one at a time,
// then the head/rest/resume steps of the line algorithm on string copies.
std::string Upper(std::string s) {
  for (char& c : s) {
    // Folding keeps the length, so a position found in the folded copy is valid in the original.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

// Returns the lines without their ends, reading up to the first 1Ah or, without one, to the end. A
// CR ends a line unless the last kept byte was an LF: "a\n\r\rb" gives "a\n\r" and "b".
std::vector<std::string> NaiveLines(const std::string& file) {
  const std::string text = file.substr(0, file.find('\x1a'));
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::string line;
    bool afterLf = false;
    while (pos < text.size()) {
      const char byte = text[pos++];
      // Skipped before afterLf is set, so a CR still counts as following an LF when NULs lie
      // between them.
      if (byte == '\0') continue;
      if (byte == '\r' && !afterLf) {
        // NULs after the CR are passed over only if an LF follows. Otherwise they stay and open a
        // new line: "a\r\0" gives "a" and an empty line.
        std::size_t next = pos;
        while (next < text.size() && text[next] == '\0') ++next;
        if (next < text.size() && text[next] == '\n') pos = next + 1;
        break;
      }
      line += byte;
      afterLf = byte == '\n';
    }
    lines.push_back(line);
  }
  return lines;
}

// Between hits, rest is the tail not yet searched and resume is where it begins in out. Only rest
// is searched, so inserted text cannot match again. For "aaaa" with "aa" to "b", out goes from
// "baa" (resume 1, rest "aa") to "bb" with two hits. The search must not be empty, or it would be
// found at 0 forever.
std::string NaiveReplace(const std::string& line, const std::string& search, const std::string& replacement,
                         std::int64_t& hits) {
  const std::size_t first = Upper(line).find(Upper(search));
  if (first == std::string::npos) return line;
  ++hits;
  std::string rest = line.substr(first + search.size());
  std::string out = line.substr(0, first) + replacement + rest;
  std::size_t resume = first + replacement.size();
  for (;;) {
    const std::size_t x = Upper(rest).find(Upper(search));
    if (x == std::string::npos) break;
    resume += x;
    rest = rest.substr(x + search.size());
    out = out.substr(0, resume) + replacement + rest;
    resume = out.size() - rest.size();
    ++hits;
  }
  return out;
}

Outcome Naive(const std::string& file, const std::string& search, const std::string& replacement) {
  Outcome outcome;
  for (const std::string& line : NaiveLines(file)) {
    // Whatever ended the line, it is written with CR LF; hits is passed by reference and adds up
    // over the lines.
    outcome.text += NaiveReplace(line, search, replacement, outcome.hits) + "\r\n";
  }
  return outcome;
}

// Feeds the file in blocks of the given sizes, the last size repeating.
Outcome Stream(const std::string& file, const std::string& search, const std::string& replacement,
               const std::vector<std::size_t>& blocks = {1 << 20}) {
  StringSink sink;
  TextReplacer replacer(search, replacement, &sink);
  std::size_t at = 0;
  for (std::size_t i = 0; at < file.size(); ++i) {
    // The inner min stays on the last entry of blocks, the outer one trims the final block. blocks
    // must not be empty, and a last size of 0 would stop the advance.
    const std::size_t size = std::min(blocks[std::min(i, blocks.size() - 1)], file.size() - at);
    if (!replacer.Feed(file.data() + at, size)) break;
    at += size;
  }
  // Finish comes before Flush, so that what it still writes for the last line also leaves the
  // sink's small buffer.
  replacer.Finish();
  sink.Flush();
  return {sink.text, replacer.Hits()};
}

bool ScanFinds(const std::string& file, const std::string& search, std::size_t block) {
  TextReplacer scan(search, "", nullptr);
  // Feed is called in the condition, after the check that keeps file.size() - at from wrapping
  // below zero; at may overshoot the end by part of a block.
  for (std::size_t at = 0; at < file.size() && scan.Feed(file.data() + at, std::min(block, file.size() - at));) {
    at += block;
  }
  scan.Finish();
  return scan.Hits() > 0;
}

// Every test runs on every vector path the CPU can take.
class TextReplacerTest : public testing::VectorPathTest {};
INSTANTIATE_TEST_SUITE_P(OnPath, TextReplacerTest, ::testing::ValuesIn(testing::kEveryVectorPath),
                         testing::VectorPathName);

TEST_P(TextReplacerTest, FollowsTheTextModelAndTheLineAlgorithm) {
  struct Case {
    const char* what;
    // Values with NUL bytes need the s suffix; a plain literal would be cut at its first NUL.
    std::string file, search, replacement, text;
    std::int64_t hits;
  };
  const Case cases[] = {
      {"every occurrence, case folded", "abcABCaBc", "abc", "x", "xxx\r\n", 3},
      {"no overlap", "aaaa", "aa", "b", "bb\r\n", 2},
      {"no overlap, odd", "aaa", "aa", "b", "ba\r\n", 1},
      {"replacement never searched", "ab", "ab", "abab", "abab\r\n", 1},
      {"empty replacement deletes", "xabyAB", "ab", "", "xy\r\n", 2},
      {"bytes between hits keep their case", "aBxAb", "ab", "Q", "QxQ\r\n", 2},
      {"only a-z fold", "\x90\x82", "\x82", "e",
       "\x90"
       "e\r\n",
       1},
      {"empty file", "", "a", "b", "", 0},
      {"text ends at 1Ah",
       "ab\x1a"
       "ab",
       "ab", "X", "X\r\n", 1},
      {"starts with 1Ah",
       "\x1a"
       "ab",
       "ab", "X", "", 0},
      {"last line gets CR LF", "a\r\nb", "b", "B", "a\r\nB\r\n", 1},
      {"a lone CR ends a line", "a\rb", "q", "", "a\r\nb\r\n", 0},
      {"LF line ends stay inside one line", "ab\nab\n", "ab", "x", "x\nx\n\r\n", 2},
      {"a CR after an LF is ordinary", "a\n\rb", "q", "", "a\n\rb\r\n", 0},
      {"a CR after an ordinary CR ends", "a\n\r\rb", "q", "", "a\n\r\r\nb\r\n", 0},
      {"an LF after a line-ending CR is consumed", "a\r\n\nb", "q", "", "a\r\n\nb\r\n", 0},
      {"CR CR LF is an empty line", "a\r\r\nb", "q", "", "a\r\n\r\nb\r\n", 0},
      {"NUL bytes are dropped", "a\0b\0"s, "q", "", "ab\r\n", 0},
      {"a hit across NUL bytes", "xa\0\0by"s, "ab", "-", "x-y\r\n", 1},
      {"NUL bytes after the last line end", "a\r\n\0\0"s, "q", "", "a\r\n\r\n", 0},
      {"only NUL bytes", "\0"s, "q", "", "\r\n", 0},
      {"NUL between CR and LF", "a\r\0\nb"s, "q", "", "a\r\nb\r\n", 0},
      {"NUL after a lone CR at the end", "a\r\0"s, "q", "", "a\r\n\r\n", 0},
      {"no hit across a line end", "xa\r\nbx", "ab", "-", "xa\r\nbx\r\n", 0},
      {"a search with an LF stays in its line", "a\nb\r\nc\n", "\n", "|", "a|b\r\nc|\r\n", 2},
      {"a search with an ordinary CR", "a\n\rb\rc", "\n\r", "+", "a+b\r\nc\r\n", 1},
      {"a search with NUL never matches", "a\0b"s, "a\0"s, "-", "ab\r\n", 0},
  };
  for (const Case& c : cases) {
    const Outcome expected{c.text, c.hits};
    EXPECT_EQ(Stream(c.file, c.search, c.replacement), expected) << c.what;
    // Blocks of one byte put a boundary between all neighbouring bytes, such as CR and LF or the
    // letters of a hit.
    EXPECT_EQ(Stream(c.file, c.search, c.replacement, {1}), expected) << c.what << ", byte by byte";
    EXPECT_EQ(Naive(c.file, c.search, c.replacement), expected) << c.what << ", naive model";
  }
}

TEST_P(TextReplacerTest, LongLineCrossingTheBlockAtEveryOffset) {
  constexpr std::size_t kBlock = 64;
  std::string line;
  // The line is 266 bytes long and so spans several blocks of 64; the 64 offsets start it at each
  // position within a block.
  for (int i = 0; i < 40; ++i) line += i % 3 == 0 ? "xyABcz" : "--abc--";
  for (std::size_t offset = 0; offset < kBlock; ++offset) {
    const std::string file = std::string(offset, '.') + "\r\n" + line + "\r\n" + line;
    EXPECT_EQ(Stream(file, "abc", "Q", {kBlock}), Naive(file, "abc", "Q")) << "offset " << offset;
    // This search matches across the seam of two pieces, "xyABcz" and "--abc--", and the empty
    // replacement shortens the line.
    EXPECT_EQ(Stream(file, "abcz--a", "", {kBlock}), Naive(file, "abcz--a", "")) << "offset " << offset;
  }
}

// Long stretches that the search passes over a group at a time, with one
// thing that must stop it put at every offset within the groups and across
// a block boundary. The stretches hold lines ending in CR LF, LF bytes
// inside lines, and CR LF right after such an LF (an ordinary CR).
TEST_P(TextReplacerTest, StopsForEverythingAtEveryOffset) {
  // LF CR comes every 23 bytes and CR LF every 37, so the two drift against each other; phase
  // picks where the pattern starts. No search can match in it, so hits come from the thing alone.
  const auto quiet = [](std::size_t length, std::size_t phase) {
    std::string s;
    for (std::size_t i = phase; s.size() < length; ++i) {
      s += i % 23 == 21 ? '\n' : i % 23 == 22 || i % 37 == 35 ? '\r' : i % 37 == 36 ? '\n' : '.';
    }
    return s;
  };
  const std::string searches[] = {"q", "qZ", "abc", "HeLLo wOrld", "the-quick-brown-fox-jumps-over-a-lazy-dog",
                                  std::string(79, 'k')};
  for (const std::string& search : searches) {
    // NULs are dropped before matching, so both of these must still be hits. A one-letter search
    // has no inside, so its NUL goes before or after the letter.
    const std::string inside = search.size() > 1 ? search.substr(0, 1) + '\0' + search.substr(1) : "\0q"s;
    const std::string nearEnd =
        search.size() > 1 ? search.substr(0, search.size() - 1) + "\0\0"s + search.back() : "q\0"s;
    // The search without its last byte must not hit; for "q" it is empty, which leaves only the
    // quiet text.
    const std::string things[] = {search,   Upper(search), inside,  nearEnd,     search.substr(0, search.size() - 1),
                                  "\0"s,    "\0\0"s,       "\x1a"s, "\r",        "\r\r\n",
                                  "\n\r\n", "\r\0\n"s,     "a\rb",  search + "\r" + search};
    for (const std::string& thing : things) {
      for (std::size_t offset = 0; offset < 140; ++offset) {
        // Using offset as the phase too varies the bytes just before the thing. Offsets run to
        // 139, past the block boundary at 97.
        const std::string file = quiet(offset, offset) + thing + quiet(200, 0);
        const Outcome expected = Naive(file, search, "<>");
        const std::string where = ::testing::PrintToString(thing) + " at " + std::to_string(offset);
        ASSERT_EQ(Stream(file, search, "<>"), expected) << where;
        ASSERT_EQ(Stream(file, search, "<>", {97}), expected) << where << ", blocks of 97";
        ASSERT_EQ(ScanFinds(file, search, 97), expected.hits > 0) << where;
      }
    }
  }
}

TEST_P(TextReplacerTest, AgreesWithTheNaiveModelOnRandomTexts) {
  // The fixed seed repeats the same texts, so a failing round can be run again.
  std::mt19937 random(20240601);
  const std::string alphabet = "aAbBab\r\n\r\nxyz.\x82\x90"s + '\0';
  // endOfText is the chance that a byte becomes 1Ah; with 0, as for search and replacement, that
  // cannot happen.
  const auto pick = [&](std::size_t length, double endOfText) {
    std::string s;
    for (std::size_t i = 0; i < length; ++i) {
      s += std::uniform_real_distribution<>(0, 1)(random) < endOfText ? '\x1a' : alphabet[random() % alphabet.size()];
    }
    return s;
  };
  for (int round = 0; round < 4000; ++round) {
    const std::string file = pick(random() % 400, 0.002);
    std::string search = pick(1 + random() % 4, 0);
    // Two rounds in three drop CR and LF from the search; the third keeps them, to try searches
    // that touch line ends.
    if (round % 3 != 0)
      search.erase(std::remove_if(search.begin(), search.end(), [](char c) { return c == '\r' || c == '\n'; }),
                   search.end());
    // Dropping them can leave nothing, as with "\r\n", and the naive model would never finish on
    // an empty search.
    if (search.empty()) search = "ab";
    const std::string replacement = pick(random() % 4, 0);
    const std::vector<std::size_t> blocks = {1 + random() % 80, 1 + random() % 7, 1 + random() % 200};
    const Outcome expected = Naive(file, search, replacement);
    ASSERT_EQ(Stream(file, search, replacement, blocks), expected)
        << "round " << round << " search " << ::testing::PrintToString(search);
    // The scan is compared only for searches that Scannable accepts; replacing is checked for all
    // of them.
    if (TextReplacer::Scannable(search)) {
      ASSERT_EQ(ScanFinds(file, search, blocks[0]), expected.hits > 0) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace engine
