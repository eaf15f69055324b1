// Writes one open commit record in the program's own format, checksum and
// all, as anyone who can read the format can: for the tests of records
// that another user planted.
//
//   plant_record OUT PHASE FOLDER NAME FILE BACKUP HIDDEN HIDDEN_COPY OLD KEPT_FOLDER KEPT KEPT_COPY NEW
//
// FILE, HIDDEN_COPY and KEPT_COPY are paths whose device and inode the
// record gives; OLD and NEW are paths whose bytes give a size and a
// checksum. "-" stands for an empty name or a field left at zero.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/journal/commit_record.h"
#include "engine/scan/checksum.h"

namespace {

std::string Text(const char* arg) { return std::string(arg) == "-" ? "" : arg; }

engine::FileKey KeyOf(const char* path) {
  struct stat info {};
  if (Text(path).empty() || ::stat(path, &info) != 0) return {};
  return {info.st_dev, info.st_ino};
}

void Measure(const char* path, std::uint64_t& size, std::uint64_t& sum) {
  if (Text(path).empty()) return;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  engine::Checksum checksum;
  checksum.Add(bytes.data(), bytes.size());
  size = bytes.size();
  sum = checksum.Value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 14) {
    std::fprintf(stderr,
                 "usage: plant_record OUT PHASE FOLDER NAME FILE BACKUP HIDDEN HIDDEN_COPY OLD KEPT_FOLDER KEPT "
                 "KEPT_COPY NEW\n");
    return 2;
  }
  engine::CommitRecord r;
  r.phase =
      Text(argv[2]) == "prepare" ? engine::CommitRecord::Phase::kPrepare : engine::CommitRecord::Phase::kOverwrite;
  r.folder = Text(argv[3]);
  r.name = Text(argv[4]);
  const engine::FileKey file = KeyOf(argv[5]);
  r.device = file.device;
  r.inode = file.inode;
  r.backup = Text(argv[6]);
  r.hidden = Text(argv[7]);
  r.hiddenCopy = KeyOf(argv[8]);
  Measure(argv[9], r.oldSize, r.oldSum);
  r.keptFolder = Text(argv[10]);
  r.kept = Text(argv[11]);
  r.keptCopy = KeyOf(argv[12]);
  Measure(argv[13], r.newSize, r.newSum);
  std::ofstream(argv[1], std::ios::binary) << engine::EncodeRecord(r);
  return 0;
}
