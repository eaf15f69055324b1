// The floor of a durable commit on this disk: for each file named, only
// the flushes a commit with a backup makes, around the least writing that
// gives each of them something to carry, and nothing else: no scan, no
// new text, no checks. The copy goes under a hidden name of its own and is
// removed at the end, untimed; the files keep their bytes.
//
//   bench_barrier_floor FILE...   (in the current directory)
//
// Per file, in the commit's order: the copy written and flushed; the mark
// set and the file flushed; the record written and flushed; the copy named
// and flushed again, and its folder; the file written over and flushed;
// the mark removed and the file flushed.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool Check(bool ok, const char* what, const std::string& name) {
  if (!ok) std::perror((std::string(what) + " " + name).c_str());
  return ok;
}

std::string CopyName(const std::string& name) { return ".floor." + name; }

bool Commit(const std::string& name, int folder, int journal) {
  const int file = ::open(name.c_str(), O_RDWR);
  struct stat info {};
  if (!Check(file >= 0 && ::fstat(file, &info) == 0, "open", name)) return false;
  std::vector<char> text(static_cast<std::size_t>(info.st_size));
  const std::string record(340, 'r');
  const auto size = text.size();
  const int copy = ::open(".", O_TMPFILE | O_RDWR, 0600);
  const bool ok =
      Check(::pread(file, text.data(), size, 0) == static_cast<ssize_t>(size), "read", name) &&
      Check(copy >= 0 && ::pwrite(copy, text.data(), size, 0) == static_cast<ssize_t>(size), "copy", name) &&
      Check(::fsync(copy) == 0, "fsync copy", name) &&
      Check(::fsetxattr(file, "user.floor", record.data(), record.size(), 0) == 0, "mark", name) &&
      Check(::fsync(file) == 0, "fsync mark", name) &&
      Check(::pwrite(journal, record.data(), record.size(), 0) == static_cast<ssize_t>(record.size()), "record",
            name) &&
      Check(::fdatasync(journal) == 0, "fdatasync record", name) &&
      Check(::linkat(copy, "", folder, CopyName(name).c_str(), AT_EMPTY_PATH) == 0 ||
                ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(copy)).c_str(), folder, CopyName(name).c_str(),
                         AT_SYMLINK_FOLLOW) == 0,
            "link", name) &&
      Check(::fsync(copy) == 0, "fsync named copy", name) && Check(::fsync(folder) == 0, "fsync folder", name) &&
      Check(::pwrite(file, text.data(), size, 0) == static_cast<ssize_t>(size), "overwrite", name) &&
      Check(::fsync(file) == 0, "fsync file", name) &&
      Check(::fremovexattr(file, "user.floor") == 0, "unmark", name) &&
      Check(::fsync(file) == 0, "fsync unmark", name);
  if (copy >= 0) ::close(copy);
  ::close(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  const int folder = ::open(".", O_RDONLY | O_DIRECTORY);
  const int journal = ::open(".floor.journal", O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (folder < 0 || journal < 0 || ::fsync(journal) != 0 || ::fsync(folder) != 0) {
    std::perror("floor");
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  int done = 0;
  for (int i = 1; i < argc; ++i) done += Commit(argv[i], folder, journal) ? 1 : 0;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  for (int i = 1; i < argc; ++i) ::unlink(CopyName(argv[i]).c_str());
  ::unlink(".floor.journal");
  std::printf("%d files, 7 flushes each, %.3f s\n", done, took.count());
  return done == argc - 1 ? 0 : 1;
}
