#include "engine/journal/run_manifest.h"

#include <sys/statvfs.h>

#include <charconv>
#include <cstdio>

#include "engine/files/file_copy.h"
#include "engine/files/own_files.h"
#include "engine/journal/commit_journal.h"
#include "engine/scan/checksum.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

constexpr std::string_view kHeader = "wisselmax manifest 1\n";
constexpr std::string_view kEnd = "end ";
constexpr std::string_view kInodes[] = {"fresh", "lasting"};

std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::uint64_t SumOf(std::string_view text) {
  Checksum sum;
  sum.Add(text.data(), text.size());
  return sum.Value();
}

// Names and paths as they are, whatever bytes they hold: "5:A.TXT".
std::string Counted(std::string_view text) { return std::to_string(text.size()) + ":" + std::string(text); }

std::string Sized(std::uint64_t size, std::uint64_t sum) { return std::to_string(size) + " " + Hex(sum); }

// One name in its folder, not a path.
bool PlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// A file's path below the manifest's folder: plain names joined by "/",
// the last one the file's, which its backup's name follows.
bool PlainPath(std::string_view path, const std::string& backup) {
  for (std::size_t cut; (cut = path.find('/')) != std::string_view::npos; path.remove_prefix(cut + 1)) {
    if (!PlainName(path.substr(0, cut))) return false;
  }
  return PlainName(path) && IsBackupNameOf(backup, std::string(path));
}

// The manifest's text, read from its start.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool Word(std::string_view word) {
    if (!text_.starts_with(word)) return false;
    text_.remove_prefix(word.size());
    return true;
  }
  bool At(std::string_view word) const { return text_.starts_with(word); }
  template <typename Number>
  bool Read(Number& value, int base = 10) {
    const auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value, base);
    if (error != std::errc() || end == text_.data()) return false;
    text_.remove_prefix(static_cast<std::size_t>(end - text_.data()));
    return true;
  }
  bool Read(std::string& text) {
    std::size_t length = 0;
    if (!Read(length) || !Word(":") || length > text_.size()) return false;
    text.assign(text_.substr(0, length));
    text_.remove_prefix(length);
    return true;
  }
  bool Sized(std::uint64_t& size, std::uint64_t& sum) { return Read(size) && Word(" ") && Read(sum, 16); }
  bool Done() const { return text_.empty(); }

 private:
  std::string_view text_;
};

bool ReadIdentity(Cursor& in, FolderIdentity& folder) {
  if (!in.Word("folder ") || !in.Read(folder.path) || !in.Word("\nidentity ") || !in.Read(folder.device) ||
      !in.Word(" ") || !in.Read(folder.inode) || !in.Word(" ") || !in.Read(folder.fileSystem, 16) || !in.Word(" ")) {
    return false;
  }
  folder.inodesLast = in.At(kInodes[1]);
  return (in.Word(kInodes[0]) || in.Word(kInodes[1])) && in.Word("\n") && !folder.path.empty() &&
         folder.path[0] == '/';
}

bool ReadEntry(Cursor& in, ManifestEntry& e) {
  return in.Word("file ") && in.Read(e.name) && in.Word(" ") && in.Sized(e.textSize, e.textSum) && in.Word(" ") &&
         in.Read(e.backup) && in.Word(" ") && in.Sized(e.backupSize, e.backupSum) && in.Word("\n") &&
         PlainPath(e.name, e.backup);
}

}  // namespace

FolderIdentity IdentityOf(int folderFd, const std::string& absolute) {
  FolderIdentity folder;
  folder.path = absolute;
  struct stat info {};
  struct statvfs system {};
  if (sys::Fstat(folderFd, info) == 0) {
    folder.device = info.st_dev;
    folder.inode = info.st_ino;
  }
  if (sys::Fstatvfs(folderFd, system) == 0) folder.fileSystem = static_cast<std::uint64_t>(system.f_fsid);
  folder.inodesLast = sys::InodesLast(folderFd);
  return folder;
}

bool SameFolder(const FolderIdentity& kept, const FolderIdentity& now) {
  if (kept.path.empty() || kept.path != now.path) return false;
  // An identity of the file system's own, not one made of its device number.
  const bool lasting = kept.fileSystem != 0 && kept.fileSystem != static_cast<std::uint64_t>(kept.device);
  const bool sameSystem = lasting ? kept.fileSystem == now.fileSystem : kept.device == now.device;
  return sameSystem && (kept.inode == now.inode || !kept.inodesLast);
}

std::string EncodeManifest(const RunManifest& m) {
  const FolderIdentity& f = m.folder;
  std::string body(kHeader);
  body.append("folder ").append(Counted(f.path)).append("\nidentity ");
  body.append(std::to_string(f.device)).append(" ").append(std::to_string(f.inode)).append(" ");
  body.append(Hex(f.fileSystem)).append(" ").append(kInodes[f.inodesLast ? 1 : 0]).append("\n");
  for (const ManifestEntry& e : m.files) {
    body.append("file ").append(Counted(e.name)).append(" ").append(Sized(e.textSize, e.textSum)).append(" ");
    body.append(Counted(e.backup)).append(" ").append(Sized(e.backupSize, e.backupSum)).append("\n");
  }
  return body + std::string(kEnd) + Hex(SumOf(body)) + "\n";
}

std::optional<RunManifest> DecodeManifest(std::string_view text) {
  const std::size_t endLine = text.rfind("\nend ");
  if (endLine == std::string_view::npos) return std::nullopt;
  const std::string_view body = text.substr(0, endLine + 1);
  Cursor end(text.substr(endLine + 1));
  std::uint64_t sum = 0;
  if (!end.Word(kEnd) || !end.Read(sum, 16) || !end.Word("\n") || !end.Done() || sum != SumOf(body)) {
    return std::nullopt;
  }
  Cursor in(body);
  RunManifest m;
  if (!in.Word(kHeader) || !ReadIdentity(in, m.folder)) return std::nullopt;
  while (!in.Done()) {
    ManifestEntry& e = m.files.emplace_back();
    if (!ReadEntry(in, e)) return std::nullopt;
  }
  return m;
}

bool KeepManifest(const RunManifest& m) {
  const UniqueFd state = OpenStateDirectory(true);
  if (!state.Valid()) return false;
  const std::string name = ManifestNameOf(m.folder.path);
  const std::string draft = ManifestDraftName(name);
  const UniqueFd fd = KeepOpenIf(UniqueFd(sys::OpenAt(state.Get(), draft, O_RDWR | O_CREAT | O_NONBLOCK, kOwnerOnly)),
                                 [](int, const struct stat& info) { return IsOwnPrivateFile(info); });
  // A draft that another run holds is that run's: its manifest stands.
  if (fd.Valid() && sys::LockExclusive(fd.Get()) != 0) return false;
  const std::string bytes = EncodeManifest(m);
  // A draft that a killed run left is written over.
  const bool kept = fd.Valid() && sys::Ftruncate(fd.Get(), 0) == 0 &&
                    WriteAt(fd.Get(), bytes.data(), bytes.size(), 0) && sys::Fdatasync(fd.Get()) == 0 &&
                    sys::RenameAt(state.Get(), draft, state.Get(), name) == 0 && sys::Fsync(state.Get()) == 0;
  if (!kept) RemoveNameIf(state.Get(), name, IsOwnPrivateFile);
  return kept;
}

std::optional<RunManifest> ManifestOf(const FolderIdentity& folder) {
  const UniqueFd state = OpenStateDirectory(false);
  if (!state.Valid()) return std::nullopt;
  const UniqueFd fd = OpenOwnRecordsToRead(state.Get(), ManifestNameOf(folder.path));
  std::string bytes;
  if (!fd.Valid() || !ReadJournal(fd.Get(), bytes, kMostManifest)) return std::nullopt;
  std::optional<RunManifest> m = DecodeManifest(bytes);
  if (!m || !SameFolder(m->folder, folder)) return std::nullopt;
  return m;
}

}  // namespace engine
