// The engine's byte loops over one large file, one pass a run, to be timed
// from outside beside their peers (bench/engine_scan.sh does so under
// hyperfine): the scan that stops at the first hit, the rewrite into a sink
// that only counts (and checksums) what comes out, the checksum alone, and
// a memchr pass as the floor of reading the file.
//
//   bench_engine_scan make FILE MEGABYTES [HIT_EVERY]
//       a CR LF text of lines of about 80 bytes; with HIT_EVERY, one line
//       in so many holds "abc" (in one of its cases), else none does
//   bench_engine_scan [-p portable|sse2|avx2] [-r pread|mmap|populate|memory] [-b KB] MODE FILE
//       MODE: scan, rewrite, rewrite-sum, checksum or memchr; the search
//       text is "abc", the replacement "xyz1". pread reads blocks of 1 MB
//       into a buffer; mmap maps the file with MADV_SEQUENTIAL; populate
//       maps it with MAP_POPULATE. Either way the engine gets 1 MB a call,
//       or the KB given with -b. memory reads the whole file first and
//       then times passes over it from memory, which shows the speed of
//       the loop itself.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scan/checksum.h"
#include "engine/scan/text_replacer.h"
#include "engine/scan/text_sink.h"
#include "engine/scan/vector_path.h"

namespace {

constexpr const char* kSearch = "abc";
constexpr const char* kReplacement = "xyz1";
constexpr int kMemoryPasses = 7;

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

[[noreturn]] void Usage() {
  std::fputs(
      "usage: bench_engine_scan make FILE MEGABYTES [HIT_EVERY]\n"
      "       bench_engine_scan [-p portable|sse2|avx2] [-r pread|mmap|populate|memory] [-b KB] "
      "scan|rewrite|rewrite-sum|checksum|memchr FILE\n",
      stderr);
  std::exit(2);
}

// Words without "abc" in them, joined by single spaces: a hit appears only
// where one is put.
void MakeText(const char* path, std::size_t megabytes, std::size_t hitEvery) {
  static constexpr std::string_view kWords[] = {
      "the",     "of",      "and",    "to",     "in",      "is",     "was",     "for",    "that",    "with",
      "as",      "on",      "by",     "at",     "from",    "his",    "her",     "an",     "were",    "are",
      "which",   "this",    "be",     "or",     "had",     "not",    "but",     "first",  "one",     "their",
      "also",    "after",   "new",    "who",    "its",     "they",   "has",     "been",   "other",   "when",
      "time",    "during",  "there",  "into",   "school",  "more",   "may",     "years",  "over",    "only",
      "year",    "most",    "would",  "world",  "city",    "some",   "where",   "between", "later",  "back",
      "account", "cabinet", "capable", "macabre", "fabric", "abacus", "cable",  "ABCDE-free", "Bach", "crab"};
  std::mt19937_64 random(20240601);
  std::FILE* out = std::fopen(path, "wb");
  if (!out) Fail(path);
  const std::size_t target = megabytes << 20;
  std::string line;
  for (std::size_t written = 0, number = 0; written < target; ++number) {
    line.clear();
    while (line.size() < 78) {
      std::string_view word = kWords[random() % std::size(kWords)];
      if (word.find("ABC") != std::string_view::npos) word = "noise";
      if (!line.empty()) line += ' ';
      line += word;
    }
    if (hitEvery > 0 && number % hitEvery == 0) line.replace(line.size() / 2, 3, number % 2 ? "aBc" : "abc");
    line += "\r\n";
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) Fail(path);
    written += line.size();
  }
  if (std::fclose(out) != 0) Fail(path);
}

using Consumer = std::function<bool(const char*, std::size_t)>;

struct Options {
  std::string_view read = "pread";
  std::size_t block = std::size_t{1} << 20;
};

void ReadByPread(int fd, off_t size, std::size_t block, const Consumer& consume) {
  const auto buffer = std::make_unique_for_overwrite<char[]>(block);
  for (off_t offset = 0; offset < size;) {
    const ssize_t got = pread(fd, buffer.get(), block, offset);
    if (got < 0) Fail("pread");
    if (got == 0 || !consume(buffer.get(), static_cast<std::size_t>(got))) return;
    offset += got;
  }
}

void ReadByMap(int fd, off_t size, std::size_t block, bool populate, const Consumer& consume) {
  if (size == 0) return;
  const auto length = static_cast<std::size_t>(size);
  void* map = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
  if (map == MAP_FAILED) Fail("mmap");
  if (!populate && madvise(map, length, MADV_SEQUENTIAL) != 0) Fail("madvise");
  const char* bytes = static_cast<const char*>(map);
  for (std::size_t at = 0; at < length && consume(bytes + at, std::min(block, length - at));) at += block;
  munmap(map, length);
}

class CountingSink final : public engine::TextSink {
 public:
  CountingSink(std::size_t capacity, bool summing) : TextSink(capacity), summing_(summing) {}
  std::uint64_t bytes = 0;
  engine::Checksum sum;

 private:
  void Deliver(const char* data, std::size_t size) override {
    bytes += size;
    if (summing_) sum.Add(data, size);
  }
  bool summing_;
};

std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

engine::VectorPath PathNamed(std::string_view name) {
  if (name == "portable") return engine::VectorPath::Portable;
  if (name == "sse2") return engine::VectorPath::Sse2;
  if (name == "avx2") return engine::VectorPath::Avx2;
  Usage();
}

std::string ReadWhole(int fd, off_t size) {
  std::string text(static_cast<std::size_t>(size), '\0');
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t got = pread(fd, text.data() + at, text.size() - at, static_cast<off_t>(at));
    if (got <= 0) Fail("pread");
    at += static_cast<std::size_t>(got);
  }
  return text;
}

// One pass of `mode` over the text that `readAll` hands out; what it found.
std::string RunMode(std::string_view mode, std::size_t size, std::size_t block,
                    const std::function<void(const Consumer&)>& readAll) {
  char result[80];
  if (mode == "scan") {
    engine::TextReplacer scan(kSearch, kReplacement, nullptr);
    readAll([&](const char* data, std::size_t n) { return scan.Feed(data, n); });
    scan.Finish();
    return scan.Hits() > 0 ? "hit" : "no hit";
  }
  if (mode == "rewrite" || mode == "rewrite-sum") {
    const bool summing = mode == "rewrite-sum";
    CountingSink sink(std::min(size + 1, block), summing);
    engine::TextReplacer replacer(kSearch, kReplacement, &sink);
    readAll([&](const char* data, std::size_t n) { return replacer.Feed(data, n); });
    replacer.Finish();
    sink.Flush();
    std::snprintf(result, sizeof result, "%" PRId64 " hits, %" PRIu64 " bytes", replacer.Hits(), sink.bytes);
    if (!summing) return result;
    return result + (", sum " + Hex(sink.sum.Value()));
  }
  if (mode == "checksum") {
    engine::Checksum sum;
    readAll([&](const char* data, std::size_t n) {
      sum.Add(data, n);
      return true;
    });
    return Hex(sum.Value());
  }
  if (mode == "memchr") {
    bool found = false;
    readAll([&](const char* data, std::size_t n) {
      found = std::memchr(data, 0x1A, n) != nullptr;
      return !found;
    });
    return found ? "1Ah" : "no 1Ah";
  }
  Usage();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "make") == 0) {
    MakeText(argv[2], std::strtoull(argv[3], nullptr, 10), argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 0);
    return 0;
  }
  Options options;
  int arg = 1;
  for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
    const std::string_view option = argv[arg];
    if (option == "-p") {
      const engine::VectorPath wanted = PathNamed(argv[arg + 1]);
      if (engine::UseVectorPath(wanted) != wanted) {
        std::fprintf(stderr, "this CPU cannot run %s\n", argv[arg + 1]);
        return 1;
      }
    } else if (option == "-b") {
      options.block = std::strtoull(argv[arg + 1], nullptr, 10) << 10;
      if (options.block == 0) Usage();
    } else if (option == "-r") {
      options.read = argv[arg + 1];
    } else {
      Usage();
    }
  }
  if (argc - arg != 2) Usage();
  const std::string_view mode = argv[arg];
  const int fd = open(argv[arg + 1], O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) Fail(argv[arg + 1]);
  if (options.read == "memory") {
    const std::string text = ReadWhole(fd, info.st_size);
    const auto fromMemory = [&](const Consumer& consume) {
      for (std::size_t at = 0; at < text.size() && consume(text.data() + at, std::min(options.block, text.size() - at));) {
        at += options.block;
      }
    };
    std::vector<double> seconds;
    std::string result;
    for (int pass = 0; pass < kMemoryPasses; ++pass) {
      const auto start = std::chrono::steady_clock::now();
      result = RunMode(mode, text.size(), options.block, fromMemory);
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(seconds.begin(), seconds.begin() + kMemoryPasses / 2, seconds.end());
    const double median = seconds[kMemoryPasses / 2];
    std::printf("%s; in memory: median of %d passes %.1f ms, %.2f GB/s\n", result.c_str(), kMemoryPasses,
                median * 1e3, static_cast<double>(text.size()) / median / 1e9);
  } else {
    const auto fromFile = [&](const Consumer& consume) {
      if (options.read == "pread") {
        ReadByPread(fd, info.st_size, options.block, consume);
      } else if (options.read == "mmap" || options.read == "populate") {
        ReadByMap(fd, info.st_size, options.block, options.read == "populate", consume);
      } else {
        Usage();
      }
    };
    std::printf("%s\n", RunMode(mode, static_cast<std::size_t>(info.st_size), options.block, fromFile).c_str());
  }
  close(fd);
  return 0;
}
