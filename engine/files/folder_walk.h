// The folders a mask reaches: its own, or its own and every folder below
// it, depth first, a folder's files before its subfolders and those in
// name order. Hidden folders (".git") and links to folders are not
// entered, and a folder reached twice (a bind mount) is entered once, known
// by its device and inode. Each folder below is opened from the open one
// above it, never through a link, so that renaming a folder or putting a
// link in its place during the walk cannot lead it elsewhere.
//
// What the walk holds at once: the open folders on the way down, each with
// the names of its subfolders still to come, the names of the files of the
// folder at hand, and the device and inode of every folder entered.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "engine/files/directory_search.h"
#include "engine/files/folder.h"
#include "engine/files/own_files.h"

namespace engine {

enum class Reach {
  kFolder,  // the mask's folder alone
  kTree,    // and every folder below it
};

// A folder the walk came to.
struct WalkedFolder {
  std::string below;               // its path below the mask's folder: "" for that one, else "LETTERS/2024/"
  std::vector<std::string> files;  // the names of its regular files that match, sorted
  int error = 0;                   // the errno of a folder below that could not be opened or read: no files
};

class FolderWalk {
 public:
  // Walks from the mask's folder, opened into `at` (OpenFolder): each
  // folder the walk comes to is kept there while its files are handled,
  // so `at` must outlive the walk.
  FolderWalk(Folder& at, std::string pattern, Reach reach);

  // Comes to the next folder, the mask's first; false when the walk is
  // over. The mask's folder raises RunTimeError where the directory search
  // does (one that does not exist holds no files); a folder below that
  // fails is told by its error, and the walk goes on past it.
  bool Next(WalkedFolder& step);

 private:
  struct Level {  // a folder on the way down
    Folder folder;
    std::string below;
    std::vector<std::string> subfolders;
    std::size_t next = 0;  // the first of them still to come
  };
  struct KeyOrder {
    bool operator()(const FileKey& a, const FileKey& b) const {
      return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    }
  };

  void Top(WalkedFolder& step);
  // Opens and reads a subfolder of `level` into `at_`; false, and nothing
  // to tell, when it was entered before.
  bool Enter(const Level& level, const std::string& name, WalkedFolder& step);
  // The folder in `at_` was read: its files go to `step`, its subfolders
  // come next.
  void Came(FolderListing& listing, WalkedFolder& step);

  Folder& at_;
  std::string pattern_;
  Reach reach_;
  bool started_ = false;
  std::string below_;                 // of the folder in `at_`
  std::vector<std::string> pending_;  // its subfolders, not yet on the way down
  std::vector<Level> levels_;
  std::set<FileKey, KeyOrder> entered_;
};

}  // namespace engine
