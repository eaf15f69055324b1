// The streaming replacer and ProcessFile against a plain model of the DOS
// line algorithm: the same bytes out for any text, search and replacement,
// whatever the blocks the text arrives in and whichever vector path the
// replacer takes.
//
// Input: search length (1 + byte % 79), replacement length (byte % 80),
// four seed bytes, the search text, the replacement, then the file's text.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commit/run_context.h"
#include "engine/internal/process_file.h"
#include "engine/scan/text_replacer.h"
#include "engine/scan/text_sink.h"
#include "engine/scan/vector_path.h"
#include "fuzz/fuzz_support.h"
#include "screen/text_screen.h"
#include "tests/support/no_progress.h"
#include "tests/support/test_screen.h"

namespace {

using engine::TextReplacer;
using fuzz::Require;

constexpr std::size_t kHeaderBytes = 6;
constexpr std::size_t kLongestSearch = 79;
constexpr std::size_t kLongestReplacement = 79;
// Well past the malloc limit of the runs (-malloc_limit_mb=2).
constexpr std::size_t kRunBlock = std::size_t{1} << 16;
constexpr std::size_t kLongRun = 48 * kRunBlock;
// The replacer is checked on each of them that the CPU can take.
constexpr engine::VectorPath kEveryVectorPath[] = {engine::VectorPath::Portable, engine::VectorPath::Sse2,
                                                   engine::VectorPath::Avx2};

struct Rewrite {
  std::string text;
  std::int64_t hits = 0;
};

// The lines of a DOS text, read the plain way, one byte after the other.
std::vector<std::string> DosLines(std::string_view file) {
  const std::string_view text = file.substr(0, file.find('\x1A'));
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {  // a NUL counts as a byte that remains
    std::string line;
    while (at < text.size()) {
      const char b = text[at++];
      if (b == '\0') continue;
      if (b == '\r' && (line.empty() || line.back() != '\n')) {
        std::size_t next = at;
        while (next < text.size() && text[next] == '\0') ++next;
        if (next < text.size() && text[next] == '\n') at = next + 1;
        break;
      }
      line.push_back(b);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

Rewrite ModelRewrite(std::string_view file, std::string_view search, std::string_view replacement) {
  Rewrite out;
  const std::string wanted = Folded(search);
  for (const std::string& line : DosLines(file)) {
    const std::string folded = Folded(line);
    for (std::size_t i = 0; i < line.size();) {
      if (folded.compare(i, wanted.size(), wanted) == 0) {
        out.text += replacement;
        i += wanted.size();
        ++out.hits;
      } else {
        out.text += line[i++];
      }
    }
    out.text += "\r\n";
  }
  return out;
}

class StringSink final : public engine::TextSink {
 public:
  using TextSink::TextSink;
  std::string text;

 private:
  void Deliver(const char* data, std::size_t size) override { text.append(data, size); }
};

class CountingSink final : public engine::TextSink {
 public:
  using TextSink::TextSink;
  std::size_t bytes = 0;

 private:
  void Deliver(const char*, std::size_t size) override { bytes += size; }
};

// Each block is a heap copy of exactly its size, so that a read past it
// is caught. Stops where the replacer wants no more, as ProcessFile does.
void FeedInBlocks(TextReplacer& replacer, std::string_view text, fuzz::Random& random, bool scanning) {
  const std::size_t longest = 1 + random.Below(random.Below(4) == 0 ? text.size() + 1 : 40);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t size = std::min(text.size() - at, 1 + random.Below(longest));
    const auto block = std::make_unique<char[]>(size);
    std::memcpy(block.get(), text.data() + at, size);
    const bool ended = std::memchr(block.get(), 0x1A, size) != nullptr;
    const bool more = replacer.Feed(block.get(), size);
    Require(!(ended && more), "no more text is wanted after a 1Ah");
    Require(scanning || ended || more, "a rewrite wants the text up to its end");
    if (!more) return;
    at += size;
  }
}

void CheckReplacer(std::string_view text, std::string_view search, std::string_view replacement,
                   const Rewrite& expected, fuzz::Random& random) {
  StringSink sink(1 + random.Below(64));
  TextReplacer replacer(search, replacement, &sink);
  FeedInBlocks(replacer, text, random, false);
  replacer.Finish();
  sink.Flush();
  Require(sink.text == expected.text, "the rewritten text is the model's");
  Require(replacer.Hits() == expected.hits, "the hits are the model's");

  if (!TextReplacer::Scannable(search)) return;
  TextReplacer scan(search, replacement, nullptr);
  FeedInBlocks(scan, text, random, true);
  scan.Finish();
  Require((scan.Hits() > 0) == (expected.hits > 0), "a scan finds a hit exactly when the rewrite makes one");
}

// A byte that is no letter and no control byte, found nowhere in the
// input: it takes part in no hit and no line end, and stands out in the
// output.
std::optional<char> UnusedByte(std::string_view text, std::string_view search, std::string_view replacement) {
  for (int b = 0x21; b <= 0xFF; ++b) {
    const char c = static_cast<char>(b);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) continue;
    const auto absent = [c](std::string_view s) { return s.find(c) == std::string_view::npos; };
    if (absent(text) && absent(search) && absent(replacement)) return c;
  }
  return std::nullopt;
}

// One line far longer than the malloc limit of the runs: the text, a long
// run of an unused byte, the text again. A replacer that held a line in
// memory would show; the hits and the size of what comes out are those of
// the model with one byte in place of the run.
void CheckLongLine(std::string_view text, std::string_view search, std::string_view replacement,
                   fuzz::Random& random) {
  const std::optional<char> filler = UnusedByte(text, search, replacement);
  if (!filler || text.find('\x1A') != std::string_view::npos) return;
  const Rewrite expected = ModelRewrite(std::string(text) + *filler + std::string(text), search, replacement);
  const std::string run(kRunBlock, *filler);
  CountingSink sink(1 + random.Below(4096));
  TextReplacer replacer(search, replacement, &sink);
  replacer.Feed(text.data(), text.size());
  for (std::size_t fed = 0; fed < kLongRun; fed += run.size()) replacer.Feed(run.data(), run.size());
  replacer.Feed(text.data(), text.size());
  replacer.Finish();
  sink.Flush();
  Require(replacer.Hits() == expected.hits, "a long line has the model's hits");
  Require(sink.bytes == expected.text.size() - 1 + kLongRun, "a long line comes out whole");
}

// A directory of our own for the file and the work file; ProcessFile works
// in the current directory, so each call goes there and comes back.
class WorkDirectory {
 public:
  WorkDirectory() {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
    path_ = std::string(base ? base : "/tmp") + "/wm-fuzz-XXXXXX";
    Require(mkdtemp(path_.data()) != nullptr, "a work directory can be made");
    // The records of the commits stay in it too.
    setenv("XDG_STATE_HOME", (path_ + "/state").c_str(), 1);
  }
  ~WorkDirectory() {
    unlink((path_ + "/FUZZ.TXT").c_str());
    rmdir((path_ + "/state/wisselmax").c_str());
    rmdir((path_ + "/state").c_str());
    rmdir(path_.c_str());
  }
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadWhole(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void CheckProcessFile(std::string_view text, const std::string& search, const std::string& replacement,
                      const Rewrite& expected) {
  static screen::TestScreen testScreen;
  static WorkDirectory directory;
  const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Require(home >= 0 && chdir(directory.Path().c_str()) == 0, "the work directory can be entered");
  {
    std::ofstream out("FUZZ.TXT", std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::int32_t totalHits = 0;
  {
    engine::RunContext run{search, replacement, false, engine::OpenFolder(""), {}, {}, {}, {}, {}};
    Require(run.work.Take(), "the work file is free");
    engine::NoProgress progress;
    engine::ProcessFile(run, "FUZZ.TXT", totalHits, progress);
    run.work.Remove();
  }
  const std::string after = ReadWhole("FUZZ.TXT");
  Require(after == (expected.hits > 0 ? expected.text : std::string(text)),
          "ProcessFile leaves the model's text, or the old one without a hit");
  Require(totalHits == std::min<std::int64_t>(expected.hits, INT32_MAX), "ProcessFile adds the model's hits");
  Require(access(std::string(engine::kWorkFileName).c_str(), F_OK) != 0, "the work file is gone");
  Require(fchdir(home) == 0 && close(home) == 0, "the fuzzer's directory is entered again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  const std::size_t searchSize = 1 + data[0] % kLongestSearch;
  const std::size_t replacementSize = data[1] % (kLongestReplacement + 1);
  if (size < kHeaderBytes + searchSize + replacementSize) return 0;
  fuzz::Random random(fuzz::SeedOf(data + 2));
  const char* bytes = reinterpret_cast<const char*>(data) + kHeaderBytes;
  const std::string search(bytes, searchSize);
  const std::string replacement(bytes + searchSize, replacementSize);
  const std::string_view text(bytes + searchSize + replacementSize, size - kHeaderBytes - searchSize - replacementSize);

  const Rewrite expected = ModelRewrite(text, search, replacement);
  for (const engine::VectorPath path : kEveryVectorPath) {
    if (engine::UseVectorPath(path) == path) CheckReplacer(text, search, replacement, expected, random);
  }
  engine::UseVectorPath(engine::BestVectorPath());
  CheckProcessFile(text, search, replacement, expected);
  // Long lines cost time; the searches a user can type hold no line end.
  if (TextReplacer::Scannable(search) && random.Below(16) == 0) CheckLongLine(text, search, replacement, random);
  return 0;
}
