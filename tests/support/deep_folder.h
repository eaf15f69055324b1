// A chain of folders below a directory whose path is longer than a system
// call takes (PATH_MAX): made, written, read and removed through open
// folders alone, since no call takes its whole path.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace support {

class DeepFolder {
 public:
  // `levels` folders, each named `level`, below `under`, owned as `under`
  // is; the whole path passes PATH_MAX for names of a few hundred bytes.
  DeepFolder(const std::string& under, std::string level, int levels) : under_(under), level_(std::move(level)) {
    struct stat top {};
    if (stat(under.c_str(), &top) != 0) throw std::runtime_error("no folder " + under);
    int at = open(under.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && at >= 0; ++i) {
      const bool made = mkdirat(at, level_.c_str(), 0755) == 0 &&
                        fchownat(at, level_.c_str(), top.st_uid, top.st_gid, AT_SYMLINK_NOFOLLOW) == 0;
      const int next = made ? openat(at, level_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
      close(at);
      at = next;
      below_ += level_ + "/";
    }
    if (at < 0) throw std::runtime_error("cannot make the deep folder below " + under);
    fd_ = at;
    owner_ = top.st_uid;
    group_ = top.st_gid;
  }
  ~DeepFolder() {
    close(fd_);
    const int top = open(under_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return;
    RemoveTree(top, level_);
    close(top);
  }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  // The path of the deepest folder below `under`, ending in "/".
  const std::string& Below() const { return below_; }
  // Its absolute path, as a record names it.
  std::string Path() const { return under_ + "/" + below_.substr(0, below_.size() - 1); }

  // A file in the deepest folder, owned as the folder is.
  void Write(const std::string& name, std::string_view bytes) const {
    const int fd = openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                         fchown(fd, owner_, group_) == 0;
    if (fd >= 0) close(fd);
    if (!written) throw std::runtime_error("cannot write " + name + " in the deep folder");
  }
  std::optional<std::string> Read(const std::string& name) const {
    const int fd = openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char block[65536];
    ssize_t got = 0;
    while ((got = read(fd, block, sizeof block)) > 0) text.append(block, static_cast<std::size_t>(got));
    close(fd);
    return got < 0 ? std::nullopt : std::optional<std::string>(text);
  }
  bool Exists(const std::string& name) const {
    struct stat info {};
    return fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  }
  int Fd() const { return fd_; }

 private:
  // Removes `name` in the open folder `at`, with all below it.
  static void RemoveTree(int at, const std::string& name) {
    const int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      unlinkat(at, name.c_str(), 0);
      return;
    }
    fchmod(fd, 0700);
    if (DIR* dir = fdopendir(dup(fd))) {
      while (const dirent* entry = readdir(dir)) {
        const std::string_view child = entry->d_name;
        if (child != "." && child != "..") RemoveTree(fd, std::string(child));
      }
      closedir(dir);
    }
    close(fd);
    unlinkat(at, name.c_str(), AT_REMOVEDIR);
  }

  std::string under_;
  std::string level_;
  std::string below_;
  int fd_ = -1;
  uid_t owner_ = 0;
  gid_t group_ = 0;
};

}  // namespace support
