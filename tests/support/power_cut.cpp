#include "tests/support/power_cut.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace test_support {
namespace {

using engine::sys::Change;
using engine::sys::ChangeCall;
using engine::sys::Verdict;
namespace fs = std::filesystem;

// Tears and scrambles fall on multiples of this offset in the file, not in the piece written.
constexpr off_t kBlock = 4096;

std::string PathOfFd(int fd) {
  // AT_FDCWD is no real descriptor and has no entry in /proc/self/fd.
  if (fd == AT_FDCWD) return fs::current_path().string();
  char link[PATH_MAX];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(proc.c_str(), link, sizeof link);
  // readlink adds no closing NUL, so the length it returns bounds the string.
  return length > 0 ? std::string(link, static_cast<std::size_t>(length)) : "";
}

// The directory a name lies in, absolute, and the name's last part.
std::pair<std::string, std::string> Split(int at, std::string_view name) {
  // Normalising gives one folder one spelling, which matters because the path is a key in
  // directories_: "./y/../z" at /tmp/x gives {"/tmp/x", "z"}.
  const fs::path full = (name.starts_with('/') ? fs::path(name) : fs::path(PathOfFd(at)) / name).lexically_normal();
  return {full.parent_path().string(), full.filename().string()};
}

bool IsFlush(Change change) {
  return change == Change::kSync || change == Change::kSyncData || change == Change::kStartWriteback;
}

// An attribute of the open file as it is now.
std::pair<bool, std::string> AttributeOf(int fd, const std::string& name) {
  // 64 KiB is the largest attribute value Linux allows. An empty value gives {true, ""}, a missing
  // attribute {false, ""}.
  char value[1 << 16];
  const ssize_t size = ::fgetxattr(fd, name.c_str(), value, sizeof value);
  return size < 0 ? std::pair<bool, std::string>{false, ""}
                  : std::pair<bool, std::string>{true, std::string(value, static_cast<std::size_t>(size))};
}

// `length` bytes from `offset` (0: to the end) of the open file as it is now.
std::string Contents(int fd, off_t offset = 0, off_t length = 0) {
  std::string bytes;
  char block[1 << 16];
  // pread leaves the descriptor's own position alone, so the watched program does not notice. With
  // offset 100 and length 70000 it reads 65536 bytes, then 4464; the end of the file stops it
  // early.
  for (off_t at = offset; length == 0 || at < offset + length;) {
    const std::size_t want = length == 0 ? sizeof block
                                         : std::min<std::size_t>(sizeof block, static_cast<std::size_t>(offset + length - at));
    const ssize_t got = ::pread(fd, block, want, at);
    if (got <= 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
    at += got;
  }
  return bytes;
}

// A gap before the offset fills with zeros, as in a sparse file: 2 bytes put at 5 into a string of
// 3 give a length of 7, with bytes 3 and 4 NUL.
void Apply(const std::string& bytes, off_t offset, std::string& into) {
  const auto start = static_cast<std::size_t>(offset);
  if (into.size() < start + bytes.size()) into.resize(start + bytes.size(), '\0');
  into.replace(start, bytes.size(), bytes);
}

// Each call uses up one number, so adding, dropping or reordering draws changes the state that a
// given seed stands for.
bool Coin(std::mt19937& random) { return random() % 2 == 0; }

}  // namespace

PowerCut::PowerCut(std::vector<std::string> roots, int cutAt, Marks marks, Disk disk)
    : roots_(std::move(roots)), cutAt_(cutAt), marks_(disk == Disk::kFat ? Marks::kRefused : marks), disk_(disk) {
  engine::sys::Watch(this);
  if (marks_ == Marks::kRefused) engine::sys::Lack(engine::sys::Feature::kAttributes);
  if (disk_ == Disk::kFat) engine::sys::Lack(engine::sys::Feature::kUnnamedFiles);
}

PowerCut::~PowerCut() {
  // WriteOut may have stopped the watch already; a second stop would take away a watcher set
  // since.
  if (watching_) StopWatching();
  for (const std::string& stash : stashes_) fs::remove_all(stash);
}

// Files are known by device and inode, so a rename or a second link still leads to the same
// record. A fresh file starts with nothing durable.
PowerCut::File& PowerCut::Track(int fd, bool fresh) {
  struct stat info {};
  ::fstat(fd, &info);
  const auto [at, added] = files_.try_emplace({info.st_dev, info.st_ino});
  // A file there before the watch is taken as flushed.
  if (added && !fresh) at->second.durable = Contents(fd);
  return at->second;
}

void PowerCut::Flush(int fd, bool withMetadata) {
  struct stat info {};
  ::fstat(fd, &info);
  if (S_ISDIR(info.st_mode)) {
    if (withMetadata) directories_[PathOfFd(fd)].pending.clear();
    return;
  }
  File& file = Track(fd, false);
  file.durable = Contents(fd);
  file.pending.clear();
  file.flushed = clock_;
  if (!withMetadata) return;
  file.synced = clock_;
  for (auto& [name, attribute] : file.attributes) {
    std::tie(attribute.present, attribute.value) = AttributeOf(fd, name);
  }
  file.attributesPending = false;
}

void PowerCut::StopWatching() {
  engine::sys::Watch(nullptr);
  if (marks_ == Marks::kRefused) engine::sys::Have(engine::sys::Feature::kAttributes);
  if (disk_ == Disk::kFat) engine::sys::Have(engine::sys::Feature::kUnnamedFiles);
  watching_ = false;
}

// A hard link keeps the old file, bytes and inode, at no cost of copying, and the inode number
// cannot pass to a new file meanwhile. The result is "" when there is no regular file to keep, and
// Undo then brings nothing back.
std::string PowerCut::Stash(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  const std::string folder = fs::path(path).parent_path().string() + "/.power-cut";
  // mkdir succeeds only the first time, so each folder is listed once.
  if (::mkdir(folder.c_str(), 0700) == 0) stashes_.push_back(folder);
  const std::string stash = folder + "/" + std::to_string(++stashed_);
  return ::link(path.c_str(), stash.c_str()) == 0 ? stash : "";
}

Verdict PowerCut::Before(const ChangeCall& call) {
  if (call.change == Change::kStartWriteback) return cut_ ? Verdict::kFail : Verdict::kPretend;
  if (cut_ || ++seen_ == cutAt_) {
    seen_ -= cut_ ? 0 : 1;
    cut_ = true;
    return Verdict::kFail;
  }
  ++clock_;
  inFlight_.reset();
  switch (call.change) {
    case Change::kOpen: {
      const auto [folder, name] = Split(call.at, call.name);
      struct stat info {};
      existed_ = ::lstat((folder + "/" + name).c_str(), &info) == 0;
      if (!existed_) inFlight_.reset(new NameChange{NameChange::kMade, folder, name, "", "", {}, {}, clock_});
      break;
    }
    case Change::kWrite:
    case Change::kClone:
    case Change::kTruncate:
      Track(call.fd, false);
      break;
    case Change::kSetAttribute:
    case Change::kRemoveAttribute: {
      File& file = Track(call.fd, false);
      const std::string name(call.name);
      if (file.attributes.count(name) == 0) {
        Attribute& before = file.attributes[name];
        std::tie(before.present, before.value) = AttributeOf(call.fd, name);
      }
      file.attributesPending = true;
      break;
    }
    case Change::kSync:
    case Change::kSyncData:
      Flush(call.fd, call.change == Change::kSync);
      return Verdict::kPretend;
    case Change::kRename:
    case Change::kRenameNoReplace: {
      const auto [folder, name] = Split(call.at, call.name);
      const auto [toFolder, to] = Split(call.toAt, call.to);
      struct stat moved {};
      ::lstat((folder + "/" + name).c_str(), &moved);
      inFlight_.reset(new NameChange{NameChange::kRenamed, toFolder, name, to, Stash(toFolder + "/" + to), {},
                                     {moved.st_dev, moved.st_ino}, clock_});
      break;
    }
    case Change::kUnlink: {
      const auto [folder, name] = Split(call.at, call.name);
      inFlight_.reset(new NameChange{NameChange::kRemoved, folder, name, "", Stash(folder + "/" + name), {}, {}, clock_});
      break;
    }
    case Change::kLink: {
      const auto [folder, name] = Split(call.at, call.name);
      struct stat info {};
      ::fstat(call.fd, &info);
      inFlight_.reset(new NameChange{NameChange::kMade, folder, name, "", "", {info.st_dev, info.st_ino}, {}, clock_});
      break;
    }
    case Change::kMakeDirectory: {
      const auto [folder, name] = Split(call.at, call.name);
      inFlight_.reset(new NameChange{NameChange::kDirectory, folder, name, "", "", {}, {}, clock_});
      break;
    }
    default:
      break;
  }
  return Verdict::kRun;
}

void PowerCut::After(const ChangeCall& call, long result) {
  switch (call.change) {
    case Change::kOpen:
      if (!existed_) Track(static_cast<int>(result), true);
      break;
    case Change::kOpenUnnamed:
      // It has no name yet, so no folder changes until a link gives it one.
      Track(static_cast<int>(result), true);
      break;
    case Change::kWrite:
      // Contents takes a length of 0 as "to the end", so an empty write must not get there.
      if (call.length > 0) {
        Track(call.fd, false).pending.push_back({false, call.offset, Contents(call.fd, call.offset, call.length), pieces_++});
      }
      break;
    case Change::kClone:
      // A clone is recorded as one piece that holds the whole file from offset 0.
      Track(call.fd, false).pending.push_back({false, 0, Contents(call.fd), pieces_++});
      break;
    case Change::kTruncate:
      // For a cut, the piece's offset field holds the new length.
      Track(call.fd, false).pending.push_back({true, call.length, "", pieces_++});
      break;
    default:
      break;
  }
  if (!inFlight_) return;
  // The size before the push is the index of the entry added next. Indexes therefore follow time,
  // which LostNames and WriteOut rely on.
  directories_[inFlight_->directory].pending.push_back(names_.size());
  names_.push_back(std::move(*inFlight_));
  inFlight_.reset();
}

namespace {

// A name the cut takes back gets its file again from the stash; a state
// that cannot be written out is no state the disk could hold.
void BringBack(const std::string& stash, const std::string& name) {
  if (::link(stash.c_str(), name.c_str()) != 0) throw std::runtime_error("power cut: cannot bring back " + name);
}

}  // namespace

// Expects every later lost change to the same names to be undone already, so that the names stand
// as this change left them.
void PowerCut::Undo(const NameChange& change) const {
  const std::string name = change.directory + "/" + change.name;
  const std::string to = change.directory + "/" + change.to;
  switch (change.kind) {
    case NameChange::kMade:
      ::unlink(name.c_str());
      break;
    case NameChange::kDirectory:
      fs::remove_all(name);
      break;
    case NameChange::kRenamed:
      ::rename(to.c_str(), name.c_str());
      // The rename back has just freed this name; link would fail if it were still taken.
      if (!change.stash.empty()) BringBack(change.stash, to);
      break;
    case NameChange::kRemoved:
      if (!change.stash.empty()) BringBack(change.stash, name);
      break;
  }
}

std::string PowerCut::Drawn(const File& file, std::mt19937& random, Fate fate) const {
  std::string latest = file.durable;
  for (const Piece& piece : file.pending) piece.isCut ? latest.resize(static_cast<std::size_t>(piece.offset))
                                                      : Apply(piece.bytes, piece.offset, latest);
  if (fate.kind == Fate::kKeepAll) return latest;
  // With nothing pending, old and new are the same, and no random number is spent.
  if (fate.kind == Fate::kLoseAll || file.pending.empty()) return file.durable;
  if (fate.kind == Fate::kTearAll) return Torn(file, random, true);
  switch (random() % 4) {
    case 0:
      return file.durable;
    case 1:
      return latest;
    case 2:
      return Torn(file, random, false);
    default: {
      // Scrambled: each block old or new, the size old or new.
      std::string mixed(Coin(random) ? file.durable.size() : latest.size(), '\0');
      // Blocks past the end of their source stay zero. With 5000 durable bytes, 9000 latest and
      // the longer size, an old second block gives 904 bytes and then zeros, and an old third
      // block only zeros.
      for (std::size_t start = 0; start < mixed.size(); start += kBlock) {
        const std::string& from = Coin(random) ? file.durable : latest;
        if (start < from.size()) {
          const std::size_t n = std::min({static_cast<std::size_t>(kBlock), from.size() - start, mixed.size() - start});
          mixed.replace(start, n, from, start, n);
        }
      }
      return mixed;
    }
  }
}

// The pieces in order up to one that reaches the disk only up to one of
// its block boundaries, past its start when `someNew` and it can.
std::string PowerCut::Torn(const File& file, std::mt19937& random, bool someNew) {
  // Pieces before this one are applied whole, those after it are lost.
  const std::size_t last = random() % file.pending.size();
  std::string torn = file.durable;
  for (std::size_t i = 0; i < last; ++i) {
    const Piece& piece = file.pending[i];
    piece.isCut ? torn.resize(static_cast<std::size_t>(piece.offset)) : Apply(piece.bytes, piece.offset, torn);
  }
  const Piece& piece = file.pending[last];
  if (piece.isCut) {
    // A change of length has no halfway state: it happened or it did not.
    if (someNew || Coin(random)) torn.resize(static_cast<std::size_t>(piece.offset));
    return torn;
  }
  std::vector<std::size_t> ends;
  if (!someNew) ends.push_back(0);
  const auto pieceEnd = piece.offset + static_cast<off_t>(piece.bytes.size());
  // Only boundaries strictly inside the piece count: 10000 bytes at offset 1000 cross 4096 and
  // 8192, so 3096 or 7192 of them may arrive.
  for (off_t end = (piece.offset / kBlock + 1) * kBlock; end < pieceEnd; end += kBlock) {
    ends.push_back(static_cast<std::size_t>(end - piece.offset));
  }
  // A piece within one block cannot be torn; where something new is required, it arrives whole.
  if (ends.empty()) ends.push_back(piece.bytes.size());
  Apply(piece.bytes.substr(0, ends[random() % ends.size()]), piece.offset, torn);
  return torn;
}

// Each directory's changes kept, lost or each drawn; a name's own changes
// lost latest first.
std::vector<bool> PowerCut::LostNames(std::mt19937& random, Fate fate) const {
  std::vector<bool> lost(names_.size(), false);
  std::map<std::size_t, unsigned> way;  // by change: 0 lost, 1 kept, 2 drawn
  for (const auto& [path, directory] : directories_) {
    // Losing all and tearing all both lose every pending name; only a draw picks a way for each
    // folder.
    const unsigned drawn = fate.kind == Fate::kKeepAll ? 1 : fate.kind == Fate::kDraw ? random() % 3 : 0;
    for (const std::size_t i : directory.pending) way[i] = drawn;
  }
  std::set<std::string> broken;
  // The map is sorted by index, so changes from all folders come oldest first.
  for (const auto& [i, how] : way) {
    const NameChange& change = names_[i];
    const std::string name = change.directory + "/" + change.name;
    const std::string to = change.kind == NameChange::kRenamed ? change.directory + "/" + change.to : name;
    // A change resting on a lost one is lost too: if making "tmp" is lost, so is renaming "tmp" to
    // "a", and then a later removal of "a". This keeps the order that Undo needs.
    const bool lose = how == 0 || (how == 2 && Coin(random)) || broken.count(name) > 0 || broken.count(to) > 0;
    if (!lose) continue;
    lost[i] = true;
    broken.insert(name);
    broken.insert(to);
  }
  return lost;
}

// Puts back the values of the last full flush, or those from before the first change, and removes
// attributes that did not exist then.
void PowerCut::WriteAttributes(const std::string& path, const File& file) {
  for (const auto& [name, attribute] : file.attributes) {
    if (attribute.present) {
      ::lsetxattr(path.c_str(), name.c_str(), attribute.value.data(), attribute.value.size(), 0);
    } else {
      ::lremovexattr(path.c_str(), name.c_str());
    }
  }
}

void PowerCut::WriteOut(Fate fate) {
  StopWatching();
  std::mt19937 random(fate.seed);
  // Names first, the lost ones undone latest first.
  const std::vector<bool> lost = LostNames(random, fate);
  for (std::size_t i = names_.size(); i-- > 0;) {
    if (lost[i]) Undo(names_[i]);
  }
  // A file linked to a name and not flushed after it has no link on the
  // disk, however durable its folder made the name: fsck clears every
  // name it has.
  std::set<Key> unlinked;
  for (const NameChange& change : names_) {
    const auto file = files_.find(change.linked);
    if (change.linked != Key{} && fate.kind != Fate::kKeepAll && file != files_.end() && file->second.synced < change.at) {
      unlinked.insert(change.linked);
    }
  }
  // On FAT a name given after the file's last flush has an entry that
  // holds no size: whatever the file held, it comes back empty.
  std::set<Key> sizeless;
  for (std::size_t i = 0; i < names_.size() && disk_ == Disk::kFat && fate.kind != Fate::kKeepAll; ++i) {
    const Key given = names_[i].kind == NameChange::kRenamed ? names_[i].renamed : names_[i].linked;
    const auto file = files_.find(given);
    if (!lost[i] && given != Key{} && (file == files_.end() || file->second.flushed < names_[i].at)) {
      sizeless.insert(given);
    }
  }
  for (const std::string& stash : stashes_) fs::remove_all(stash);
  stashes_.clear();
  // Then the bytes of every file that still has a name.
  std::map<std::string, const File*> named;
  std::error_code ignored;
  for (const std::string& root : roots_) {
    for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      struct stat info {};
      if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      if (sizeless.count({info.st_dev, info.st_ino}) > 0) {
        if (::truncate(it->path().c_str(), 0) != 0) throw std::runtime_error("power cut: cannot empty " + it->path().string());
        continue;
      }
      const auto found = files_.find({info.st_dev, info.st_ino});
      if (found == files_.end()) continue;
      if (unlinked.count(found->first) > 0) {
        ::unlink(it->path().c_str());
      } else {
        named[it->path().string()] = &found->second;
      }
    }
  }
  for (const auto& [path, file] : named) {
    if (file->attributesPending && (fate.kind != Fate::kKeepAll && (fate.kind != Fate::kDraw || Coin(random)))) {
      WriteAttributes(path, *file);
    }
    const std::string bytes = Drawn(*file, random, fate);
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) continue;
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    ::close(fd);
  }
}

FlushesPretended::FlushesPretended() { engine::sys::Watch(this); }

FlushesPretended::~FlushesPretended() { engine::sys::Watch(nullptr); }

Verdict FlushesPretended::Before(const ChangeCall& call) { return IsFlush(call.change) ? Verdict::kPretend : Verdict::kRun; }

}  // namespace test_support
