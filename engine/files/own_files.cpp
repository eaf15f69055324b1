#include "engine/files/own_files.h"

#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/files/file_copy.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

constexpr std::string_view kHiddenSuffix = ".new";
constexpr std::string_view kKeptPrefix = "TEMP";
constexpr std::string_view kKeptSuffix = ".NEWBAK";
constexpr std::size_t kKeptDigits = 4;
constexpr std::string_view kJournalPrefix = "run-";
constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::string_view kManifestPrefix = "undo-";
constexpr std::string_view kManifestSuffix = ".manifest";
constexpr std::string_view kDraftSuffix = ".new";
// The write bits of group and others.
constexpr mode_t kOthersWrite = 022;

// A relative HOME is passed over for the password entry of the effective user, the same identity
// that OwnedByUser compares with; "" when neither gives an absolute path.
std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  const passwd* user = ::getpwuid(::geteuid());
  return user && user->pw_dir && user->pw_dir[0] == '/' ? user->pw_dir : "";
}

}  // namespace

std::string MakeBackupName(const std::string& fullName) {
  const std::size_t slash = fullName.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // The last dot may lie in a directory's name, hence the comparison with nameStart:
  // "docs.old/README" has its dot at 4 and its name at 9, so it becomes "docs.old/README.BAK",
  // while "docs/A.TXT" becomes "docs/A.BAK".
  const std::size_t dot = fullName.find_last_of('.');
  // A dot that begins the name starts a hidden name, not an extension.
  const bool hasExtension = dot != std::string::npos && dot > nameStart;
  return (hasExtension ? fullName.substr(0, dot) : fullName) + ".BAK";
}

bool IsBackupNameOf(const std::string& backup, const std::string& name) { return backup == MakeBackupName(name); }

std::string HiddenNameOf(const std::string& backup) {
  std::string hidden = ".";
  // With a NAME_MAX of 255 at most 250 bytes of the backup's name are kept; the leading dot and
  // ".new" bring the result to 255.
  hidden.append(backup, 0, NAME_MAX - 1 - kHiddenSuffix.size()).append(kHiddenSuffix);
  return hidden;
}

bool IsHiddenNameOf(const std::string& hidden, const std::string& backup) { return hidden == HiddenNameOf(backup); }

std::string KeptCopyName(int number) {
  char digits[16];
  // Four digits is a minimum width: 7 gives "TEMP0007.NEWBAK", but 10000 would give five digits,
  // which IsKeptCopyName refuses by length.
  std::snprintf(digits, sizeof digits, "%0*d", static_cast<int>(kKeptDigits), number);
  return std::string(kKeptPrefix) + digits + std::string(kKeptSuffix);
}

bool IsKeptCopyName(const std::string& name) {
  const std::string_view view = name;
  if (view.size() != kKeptPrefix.size() + kKeptDigits + kKeptSuffix.size() || !view.starts_with(kKeptPrefix) ||
      !view.ends_with(kKeptSuffix)) {
    return false;
  }
  const std::string_view digits = view.substr(kKeptPrefix.size(), kKeptDigits);
  return digits != "0000" && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ChangedCopyName(const std::string& name, int number) {
  std::string copy = name;
  if (number != 1) copy.append(".").append(std::to_string(number));
  return copy.append(".CHGBAK");
}

std::string StateDirectoryPath() {
  // A relative value is ignored, since it would move the state directory with the current
  // directory.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    return std::string(state) + "/wisselmax";
  }
  const std::string home = HomeDirectory();
  return home.empty() ? "" : home + "/.local/state/wisselmax";
}

std::string FreshJournalName() {
  std::random_device random;
  char name[64];
  // Two random 32-bit values make 16 hex digits, so the name has 28 characters. Nothing here looks
  // up whether it is already taken.
  std::snprintf(name, sizeof name, "%.*s%08x%08x%.*s", static_cast<int>(kJournalPrefix.size()), kJournalPrefix.data(),
                random(), random(), static_cast<int>(kJournalSuffix.size()), kJournalSuffix.data());
  return name;
}

bool IsJournalName(std::string_view name) {
  // Strictly longer, so that "run-.journal", with nothing between prefix and suffix, is refused.
  return name.size() > kJournalPrefix.size() + kJournalSuffix.size() && name.starts_with(kJournalPrefix) &&
         name.ends_with(kJournalSuffix);
}

std::string ManifestNameOf(std::string_view folderPath) {
  // FNV-1a: the same name for the same path in every build.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : folderPath) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(kManifestPrefix) + digits + std::string(kManifestSuffix);
}

std::string ManifestDraftName(const std::string& manifestName) { return manifestName + std::string(kDraftSuffix); }

std::string BesideJournalName(const std::string& fileName) { return "." + fileName + std::string(kJournalSuffix); }

bool OwnedByUser(const struct stat& info) { return info.st_uid == ::geteuid(); }

// Reading by others is no obstacle: 0644 passes, 0664 fails on the group's write bit.
bool OnlyUserMayWrite(const struct stat& info) { return OwnedByUser(info) && (info.st_mode & kOthersWrite) == 0; }

bool IsSoleOwnFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_nlink == 1 && OwnedByUser(info);
}

bool IsOwnPrivateFile(const struct stat& info) { return IsSoleOwnFile(info) && OnlyUserMayWrite(info); }

bool IsOwnPrivateFolder(const struct stat& info) { return S_ISDIR(info.st_mode) && OnlyUserMayWrite(info); }

bool IsReusableOwnFile(const struct stat& info) { return IsSoleOwnFile(info) && !IsReadOnly(info); }

// The link count also rules out a file that is still open but already unlinked, whose count is 0.
bool IsSoleNameOf(const struct stat& info, const FileKey& key) { return KeyOf(info) == key && info.st_nlink == 1; }

UniqueFd KeepOpenIf(UniqueFd fd, const OpenFileCheck& check) {
  struct stat info {};
  if (!fd.Valid() || (sys::Fstat(fd.Get(), info) == 0 && check(fd.Get(), info))) return fd;
  // Closed before errno is set, because closing could overwrite it.
  fd.Reset();
  errno = EACCES;
  return fd;
}

UniqueFd OpenIf(int at, const std::string& name, int flags, const OpenFileCheck& check) {
  return KeepOpenIf(UniqueFd(sys::OpenAt(at, name, flags)), check);
}

UniqueFd OpenOwnJournal(int at, const std::string& name) {
  return OpenIf(at, name, O_RDWR | O_NONBLOCK, [](int, const struct stat& info) { return IsOwnPrivateFile(info); });
}

UniqueFd OpenOwnRecordsToRead(int at, const std::string& name) {
  return OpenIf(at, name, O_RDONLY | O_NONBLOCK, [](int, const struct stat& info) { return IsOwnPrivateFile(info); });
}

bool RemoveNameIf(int at, const std::string& name, const std::function<bool(const struct stat&)>& check) {
  struct stat found {};
  if (sys::FstatAt(at, name, found) != 0) return errno == ENOENT;
  // A refusal by the check returns false without setting errno, so errno explains only a failed
  // call.
  return check(found) && sys::UnlinkAt(at, name) == 0;
}

}  // namespace engine
