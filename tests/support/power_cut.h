// A power cut simulated on the controlled system-call seam, as harsh as
// the disks users have.
//
// While it watches, the simulation keeps, for every file the engine
// changes, what the disk surely holds (its durable bytes and attributes,
// and for a file there before the watch what it held then) and the
// writes, cuts and attribute changes since, and for every directory the
// names made, linked, renamed and removed since its last flush. Flushes
// never reach the real disk: the simulation keeps track of them itself,
// and no flush of one file makes anything of another durable (btrfs logs
// a flushed file's own changes only, XFS forces its log only up to that
// file's last change, and ext2/3/4 without a journal have none to share):
//
//   fsync        the file's bytes, size and attributes (the extended
//                attributes it sets and removes, which are metadata: a
//                mark is lost unless its file is flushed after it), and
//                the link a name gave it since;
//                of a directory: its own name changes, nothing else
//   fdatasync    the file's bytes and size only
//   StartWriteback  nothing is promised
//
// Where marks are refused, the files lie on a file system without extended
// attributes for as long as the simulation watches. On FAT they lie on one
// with neither extended attributes nor unnamed files, which keeps a file's
// size and first cluster in its folder's entry rather than with the file:
// a rename or a link writes a new entry without them, and only a flush of
// the file after it puts them there (fsync or fdatasync, as the kernel's
// vfat does: the size is what a read needs).
//
// The power goes just before the nth call that can change the disk: that
// call and every later one fail with EIO and change nothing, so the real
// folders hold what the page cache held. WriteOut then turns them, in
// place (the records name files by inode, so the run's own fresh folders
// are rewritten rather than copied), into one state the disk could hold:
//
//   - each file's bytes since its last flush lost whole, kept whole, torn
//     (its writes kept up to one that is kept only up to a 4 KiB block,
//     the later ones lost) or scrambled block by block with its size old
//     or new; files are drawn apart, so writes to different files come
//     out in any order where no flush orders them; its attribute changes
//     since its last fsync kept or lost;
//   - in each directory, the names made, renamed or removed since its last
//     flush lost in any order (as ext2 and vfat write directory blocks
//     back), but each name's own changes latest first; a directory whose
//     own name is lost takes everything in it along (the state folder, the
//     journal's name);
//   - a file linked to a name (made without one) and not fsynced after the
//     link loses every name it has, durable or not: on the disk it has no
//     link, and fsck clears the entries (as ext2/3/4 without a journal);
//   - on FAT, a file whose name, given by a rename or a link, outlasts the
//     cut but came after the file's last flush holds nothing: its entry
//     says 0 bytes, and fsck reclaims its clusters.
//
// Names removed or replaced are kept alive meanwhile by links in a
// ".power-cut" folder beside them, gone after WriteOut. Not modelled:
// permission bits and times, and renames between two directories (none
// of the commit's).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/system_call_control.h"

namespace test_support {

class PowerCut final : public engine::sys::CallWatcher {
 public:
  enum class Marks { kKept, kRefused };
  // kFat: the folder entries hold the sizes (above); marks are refused.
  enum class Disk { kUnix, kFat };
  // What the cut drops of everything that was not flushed: all of it, none
  // of it, every name and every file torn after at least one new block
  // where it can be, or each file and directory drawn.
  struct Fate {
    enum Kind { kLoseAll, kKeepAll, kTearAll, kDraw } kind = kDraw;
    std::uint32_t seed = 0;
  };

  // Watches every call from now on; WriteOut rewrites what lies below the
  // roots. `cutAt` 0 never cuts.
  PowerCut(std::vector<std::string> roots, int cutAt, Marks marks = Marks::kKept, Disk disk = Disk::kUnix);
  ~PowerCut() override;
  PowerCut(const PowerCut&) = delete;
  PowerCut& operator=(const PowerCut&) = delete;

  bool Happened() const { return cut_; }
  // The calls that could change the disk seen before the cut.
  int Changes() const { return seen_; }
  // Stops watching and leaves below root one state the disk could hold.
  void WriteOut(Fate fate);

  engine::sys::Verdict Before(const engine::sys::ChangeCall& call) override;
  void After(const engine::sys::ChangeCall& call, long result) override;

 private:
  struct Piece {
    bool isCut = false;  // to `offset`, else `bytes` written at `offset`
    off_t offset = 0;
    std::string bytes;
    long order = 0;
  };
  // An extended attribute as the disk surely holds it; absent: none.
  struct Attribute {
    bool present = false;
    std::string value;
  };
  struct File {
    std::string durable;
    std::vector<Piece> pending;
    std::map<std::string, Attribute> attributes;  // those changed since the watch began, as durable
    bool attributesPending = false;
    long synced = -1;   // when it was last fsynced
    long flushed = -1;  // fsynced or fdatasynced
  };
  using Key = std::pair<dev_t, ino_t>;
  struct NameChange {
    enum Kind { kMade, kDirectory, kRenamed, kRemoved } kind;
    std::string directory;  // absolute
    std::string name, to;
    std::string stash;  // a link to what `to` (renamed) or `name` (removed) was, "" for nothing
    Key linked{};       // the file a link gave the name to
    Key renamed{};      // the file a rename gave the name `to` to
    long at = 0;        // when
  };
  struct Directory {
    std::vector<std::size_t> pending;  // into names_
  };

  void StopWatching();
  File& Track(int fd, bool fresh);
  void Flush(int fd, bool withMetadata);
  std::vector<bool> LostNames(std::mt19937& random, Fate fate) const;
  static void WriteAttributes(const std::string& path, const File& file);
  std::string Stash(const std::string& path);
  void Undo(const NameChange& change) const;
  std::string Drawn(const File& file, std::mt19937& random, Fate fate) const;
  static std::string Torn(const File& file, std::mt19937& random, bool someNew);

  std::vector<std::string> roots_;
  int cutAt_;
  Marks marks_;
  Disk disk_;
  int seen_ = 0;
  long pieces_ = 0;
  long clock_ = 0;  // counts the calls seen
  bool cut_ = false;
  bool watching_ = true;
  bool existed_ = false;  // whether an O_CREAT open's name was there before
  std::map<Key, File> files_;
  std::vector<NameChange> names_;
  std::map<std::string, Directory> directories_;  // by absolute path
  std::unique_ptr<NameChange> inFlight_;  // noted before its call, kept once it ran
  std::vector<std::string> stashes_;
  int stashed_ = 0;
};

// Flushes pretended, for the runs the series judges and does not cut.
class FlushesPretended final : public engine::sys::CallWatcher {
 public:
  FlushesPretended();
  ~FlushesPretended() override;
  FlushesPretended(const FlushesPretended&) = delete;
  FlushesPretended& operator=(const FlushesPretended&) = delete;
  engine::sys::Verdict Before(const engine::sys::ChangeCall& call) override;
  void After(const engine::sys::ChangeCall&, long) override {}
};

}  // namespace test_support
