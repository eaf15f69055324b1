// A power cut simulated on the controlled system-call seam.
//
// While it watches, the simulation keeps, for every file the engine
// changes, what the disk surely holds (its durable bytes, and for a file
// there before the watch its bytes then) and the writes and cuts since,
// and for every directory the names made, renamed and removed since its
// last flush. Flushes never reach the real disk: the simulation keeps
// track of them itself.
//
//   fsync, fdatasync     the file's bytes and size are durable, and so is
//                        all that waits on the disk (below): a flush of a
//                        file is one of its whole disk
//   fsync of a directory its names are durable; it flushes the disk too
//   WaitWritten          the range's bytes wait on the disk, durable at
//                        the disk's next flush, within the size that is
//                        durable then: no metadata comes with them
//   StartWriteback       nothing is promised
//
// With Disk::kFlushPerFile the seam's OnOneLocalDisk answers false (a
// network file system), and the engine makes each record durable by a
// flush of its own; with kOneFlushForAll it answers whether both files lie
// on one device, which is how ext4 and XFS behave: their flush of a file
// flushes the disk's cache.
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
//     out in any order where no flush orders them;
//   - in each directory, the names made, renamed or removed since its last
//     flush kept up to a drawn one and lost after it, in the order they
//     were made; a directory whose own name is lost takes everything in
//     it along (the state folder, the journal's name).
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
  enum class Disk { kOneFlushForAll, kFlushPerFile };
  // What the cut drops of everything that was not flushed: all of it, none
  // of it, every name and every file torn after at least one new block
  // where it can be, or each file and directory drawn.
  struct Fate {
    enum Kind { kLoseAll, kKeepAll, kTearAll, kDraw } kind = kDraw;
    std::uint32_t seed = 0;
  };

  // Watches every call from now on; WriteOut rewrites what lies below the
  // roots. `cutAt` 0 never cuts.
  PowerCut(std::vector<std::string> roots, int cutAt, Disk disk = Disk::kOneFlushForAll);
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
  bool OnOneLocalDisk(int a, int b) override;

 private:
  using Key = std::pair<dev_t, ino_t>;
  struct Piece {
    bool isCut = false;  // to `offset`, else `bytes` written at `offset`
    off_t offset = 0;
    std::string bytes;
    long order = 0;
  };
  // Bytes waiting on the disk; they stand for the writes before them.
  struct Landed {
    off_t offset;
    std::string bytes;
    long after = 0;  // the order of the next piece then
  };
  struct File {
    dev_t device = 0;
    std::string durable;
    std::vector<Piece> pending;
    std::vector<Landed> landed;
  };
  struct NameChange {
    enum Kind { kMade, kDirectory, kRenamed, kRemoved } kind;
    std::string directory;  // absolute
    std::string name, to;
    std::string stash;  // a link to what `to` (renamed) or `name` (removed) was, "" for nothing
  };
  struct Directory {
    std::vector<std::size_t> pending;  // into names_
  };

  File& Track(int fd, bool fresh);
  void Flush(int fd);
  void FlushDisk(dev_t device);
  std::string Stash(const std::string& path);
  void Undo(const NameChange& change) const;
  std::string Drawn(const File& file, std::mt19937& random, Fate fate) const;
  static std::string Torn(const File& file, std::mt19937& random, bool someNew);

  std::vector<std::string> roots_;
  int cutAt_;
  Disk disk_;
  int seen_ = 0;
  long pieces_ = 0;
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
  bool OnOneLocalDisk(int a, int b) override;
};

}  // namespace test_support
