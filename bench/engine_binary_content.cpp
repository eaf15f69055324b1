// The measurement behind the bytes rule of engine/scan/binary_content: it
// runs the rule over the first block of this machine's texts, of the DOS
// texts the tests make, of this machine's binaries and of the binary
// samples the tests share, and prints per kind the texts kept and the
// binaries caught: by the whole rule, by the control bytes alone, and by
// each of their two measures, the NULs and the stray bytes. Then the
// closest case of each kind: the text of the highest score, the binary of
// the lowest (1 or more is binary).
//
//   bench_engine_binary_content [-t TEXT_FOLDER]... [-b BINARY_FOLDER]...
//       texts: UTF-8 files without a NUL under each TEXT_FOLDER (default
//       /usr/share/doc, /usr/include, /etc); binaries: files of the
//       formats tests/support/machine_files.h knows under each
//       BINARY_FOLDER (default /usr, /etc)

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/scan/binary_content.h"
#include "tests/support/binary_samples.h"
#include "tests/support/dos_texts.h"
#include "tests/support/machine_files.h"

namespace {

struct Tally {
  bool binaries = false;
  int files = 0;
  int judgedRight = 0;    // texts kept, binaries caught
  int byControlBytes = 0;  // the same by the control bytes alone
  int byNuls = 0;          // judged binary by each measure
  int byStrays = 0;
  double closest = 0;
  std::string closestName;  // and the size of its block
};

class Table {
 public:
  void Add(const std::string& kind, bool binary, const std::string& name, std::string_view block) {
    Tally& t = tallies_[kind];
    if (t.files == 0) order_.push_back(kind);
    const engine::ControlByteScores scores = engine::ScoreControlBytes(block);
    const double score = scores.Highest();
    const bool closer = t.files == 0 || (binary ? score < t.closest : score > t.closest);
    t.binaries = binary;
    ++t.files;
    t.judgedRight += engine::IsBinaryContent(block) == binary;
    t.byControlBytes += (score >= 1) == binary;
    t.byNuls += scores.nuls >= 1;
    t.byStrays += scores.strays >= 1;
    const std::string named = name + " (" + std::to_string(block.size()) + " bytes)";
    if (closer) {
      t.closest = score;
      t.closestName = named;
    }
    // The binaries that only the control bytes can tell.
    const bool unsignedCloser = unsigned_.closestName.empty() || score < unsigned_.closest;
    if (binary && engine::BinaryFormatOf(block).empty() && unsignedCloser) {
      unsigned_.closest = score;
      unsigned_.closestName = named;
    }
  }

  void Print() const {
    std::printf("%-52s %6s %7s %7s %5s %6s %8s  %s\n", "", "files", "right", "bytes", "NULs", "stray", "closest",
                "the closest file");
    const Tally* highestText = nullptr;
    const Tally* lowestBinary = nullptr;
    for (const bool binaries : {false, true}) {
      std::printf("%s\n", binaries ? "binaries (right: caught)" : "texts (right: kept)");
      for (const std::string& kind : order_) {
        const Tally& t = tallies_.at(kind);
        if (t.binaries != binaries) continue;
        std::printf("  %-50s %6d %7d %7d %5d %6d %8.3f  %s\n", kind.c_str(), t.files, t.judgedRight, t.byControlBytes,
                    t.byNuls, t.byStrays, t.closest, Shortened(t.closestName).c_str());
        const Tally*& side = binaries ? lowestBinary : highestText;
        if (!side || (binaries ? t.closest < side->closest : t.closest > side->closest)) side = &t;
      }
    }
    std::puts("right: judged rightly by the whole rule; bytes: by the control bytes alone; NULs, stray: judged\n"
              "binary by that measure");
    if (highestText) {
      std::printf("highest-scoring text:   %.3f  %s\n", highestText->closest, highestText->closestName.c_str());
    }
    if (lowestBinary) {
      std::printf("lowest-scoring binary:  %.3f  %s\n", lowestBinary->closest, lowestBinary->closestName.c_str());
    }
    if (!unsigned_.closestName.empty()) {
      std::printf("lowest-scoring binary that no signature names:  %.3f  %s\n", unsigned_.closest,
                  unsigned_.closestName.c_str());
    }
  }

 private:
  static std::string Shortened(const std::string& name) {
    return name.size() <= 64 ? name : "..." + name.substr(name.size() - 61);
  }

  std::map<std::string, Tally> tallies_;
  Tally unsigned_;
  std::vector<std::string> order_;
};

std::string FirstBlock(const std::string& bytes) { return bytes.substr(0, engine::kBinaryProbeSize); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> textFolders, binaryFolders;
  for (int arg = 1; arg < argc; arg += 2) {
    if (arg + 1 == argc || (std::strcmp(argv[arg], "-t") != 0 && std::strcmp(argv[arg], "-b") != 0)) {
      std::fputs("usage: bench_engine_binary_content [-t TEXT_FOLDER]... [-b BINARY_FOLDER]...\n", stderr);
      return 2;
    }
    (argv[arg][1] == 't' ? textFolders : binaryFolders).push_back(argv[arg + 1]);
  }
  if (textFolders.empty()) textFolders = {"/usr/share/doc", "/usr/include", "/etc"};
  if (binaryFolders.empty()) binaryFolders = {"/usr", "/etc"};

  Table table;
  for (const std::string& folder : textFolders) {
    samples::ForEachFileUnder(folder, [&](const std::filesystem::path& path, const std::string& block) {
      if (samples::BinaryKindOf(path, block).empty() && samples::IsNulFreeUtf8(block)) {
        table.Add("texts under " + folder, false, path.string(), block);
      }
      return true;
    });
  }
  for (const samples::DosText& t : samples::DosTexts()) table.Add("DOS: " + t.kind, false, t.what, FirstBlock(t.bytes));
  for (const std::string& folder : binaryFolders) {
    samples::ForEachFileUnder(folder, [&](const std::filesystem::path& path, const std::string& block) {
      const std::string_view kind = samples::BinaryKindOf(path, block);
      if (!kind.empty()) table.Add(std::string(kind), true, path.string(), block);
      return true;
    });
  }
  for (const samples::Binary& b : samples::Binaries()) table.Add("test samples", true, b.what, FirstBlock(b.bytes));
  table.Print();
  return 0;
}
