// The files of this machine by kind: binaries of formats that no signature
// names (and some that one does), known by their own magic numbers or
// names, and texts, which are UTF-8 without a NUL in their first block.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace samples {

inline constexpr std::size_t kFirstBlock = 8192;

// The first block of a regular file, not through a symbolic link; empty
// when it cannot be read.
inline std::string FirstBlockOf(const std::string& path) {
  std::string block(kFirstBlock, '\0');
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t got = pread(fd, block.data(), block.size(), 0);
  close(fd);
  block.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return block;
}

// The binary format of a file by its path and first bytes, or empty.
inline std::string_view BinaryKindOf(const std::filesystem::path& path, std::string_view bytes) {
  const auto begins = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
  const std::string name = path.filename().string(), ending = path.extension().string();
  const std::string where = path.string();
  if (begins("\x7F" "ELF")) return "ELF programs, libraries, objects";
  if (begins("!<arch>\n") && bytes.size() > 8) return "static libraries";
  if (ending == ".pyc") return "Python bytecode";
  if (begins("\xDE\x12\x04\x95") || begins("\x95\x04\x12\xDE")) return "gettext catalogues";
  if ((ending == ".ttf" || ending == ".otf") &&
      (begins(std::string_view("\0\x01\0\0", 4)) || begins("OTTO") || begins("true"))) {
    return "fonts";
  }
  if ((ending == ".ico" && begins(std::string_view("\0\0\x01\0", 4))) || begins("Xcur")) return "icons, cursors";
  if (begins("TZif")) return "time zones";
  if (where.find("/terminfo/") != std::string::npos && (begins("\x1A\x01") || begins("\x1E\x02"))) return "terminfo";
  if (begins("\x1F\x8B") || begins("\xFD" "7zXZ") || begins("BZh") || begins("\x28\xB5\x2F\xFD")) {
    return "compressed (gzip, xz, bzip2, zstd)";
  }
  return {};
}

// The length of the UTF-8 character that begins with `lead`, 0 if none does.
inline std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return lead < 0xF5 ? 4 : 0;
}

// Whether the bytes are UTF-8 without a NUL; a character cut off by the
// end of a full block is allowed.
inline bool IsNulFreeUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = Utf8Length(static_cast<unsigned char>(bytes[i]));
    if (length == 0 || bytes[i] == '\0') return false;
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k == bytes.size()) return bytes.size() == kFirstBlock;
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Every regular file under `root` (symbolic links not followed, unreadable
// folders passed over), with its first block, until `visit` says stop.
inline void ForEachFileUnder(const std::string& root,
                             const std::function<bool(const std::filesystem::path&, const std::string&)>& visit) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
  for (; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    const std::string block = FirstBlockOf(it->path().string());
    if (!block.empty() && !visit(it->path(), block)) return;
  }
}

// Where the binaries of each kind lie on a Debian system.
inline constexpr std::array kBinaryFolders = {
    "/usr/lib/x86_64-linux-gnu", "/usr/share/locale", "/usr/lib/python3", "/usr/share/python3",
    "/usr/share/fonts",          "/usr/share/icons",  "/usr/share/zoneinfo", "/usr/share/terminfo",
    "/usr/share/doc"};

}  // namespace samples
