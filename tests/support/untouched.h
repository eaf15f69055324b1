// What a folder holds, looked at without touching it: every entry below
// it and the folder itself, each by its inode, size, mode, three times and
// (for a file) its bytes. Read with O_NOATIME, which the owner and root
// are granted, so that the look itself notes no access; two looks are
// equal only when nothing in between changed a byte, an entry or a time.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

namespace support {

inline std::string TimeText(const timespec& t) { return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec); }

inline void LookUntouched(const std::string& path, std::map<std::string, std::string>& seen) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return;
  std::string& look = seen[path];
  look = "inode " + std::to_string(info.st_ino) + " size " + std::to_string(info.st_size) + " mode " +
         std::to_string(info.st_mode) + " modified " + TimeText(info.st_mtim) + " accessed " +
         TimeText(info.st_atim) + " changed " + TimeText(info.st_ctim);
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOATIME | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    look += " unreadable";
    return;
  }
  if (S_ISREG(info.st_mode)) {
    look += " bytes ";
    char block[1 << 16];
    for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;) look.append(block, static_cast<std::size_t>(got));
    close(fd);
    return;
  }
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") LookUntouched(path + "/" + name, seen);
  }
  closedir(dir);
}

inline std::map<std::string, std::string> LookUntouched(const std::string& root) {
  std::map<std::string, std::string> seen;
  LookUntouched(root, seen);
  return seen;
}

}  // namespace support
