#include "engine/files/folder_walk.h"

#include <sys/stat.h>

#include <utility>

#include "engine/sys/system_calls.h"

namespace engine {

FolderWalk::FolderWalk(Folder& at, std::string pattern, Reach reach)
    : at_(at), pattern_(std::move(pattern)), reach_(reach) {}

bool FolderWalk::Next(WalkedFolder& step) {
  if (!started_) {
    started_ = true;
    Top(step);
    return true;
  }
  // The folder just handled is on the way down to its subfolders.
  if (!pending_.empty()) levels_.push_back({std::move(at_), std::move(below_), std::exchange(pending_, {}), 0});
  while (!levels_.empty()) {
    Level& level = levels_.back();
    if (level.next == level.subfolders.size()) {
      levels_.pop_back();
      continue;
    }
    if (Enter(level, level.subfolders[level.next++], step)) return true;
  }
  return false;
}

void FolderWalk::Top(WalkedFolder& step) {
  step = {};
  FolderListing listing;
  if (reach_ == Reach::kFolder) {
    listing.files = ListFolder(at_, pattern_, false);
  } else {
    ListFolder(at_, pattern_, listing);
    // Should the look fail, a mount of the mask's folder below it is
    // entered once more, and no more.
    struct stat info {};
    if (at_.fd.Valid() && sys::Fstat(at_.fd.Get(), info) == 0) entered_.insert(KeyOf(info));
  }
  Came(listing, step);
}

bool FolderWalk::Enter(const Level& level, const std::string& name, WalkedFolder& step) {
  step = {level.below + name + "/", {}, 0};
  at_ = OpenSubfolder(level.folder, name);
  struct stat info {};
  if (!at_.fd.Valid()) {
    step.error = at_.error;
  } else if (sys::Fstat(at_.fd.Get(), info) != 0) {
    step.error = errno;
  } else if (!entered_.insert(KeyOf(info)).second) {
    return false;
  } else {
    FolderListing listing;
    step.error = ListFilesAndSubfolders(at_.fd.Get(), pattern_, listing);
    if (step.error == 0) Came(listing, step);
  }
  return true;
}

void FolderWalk::Came(FolderListing& listing, WalkedFolder& step) {
  step.files.reserve(listing.files.size());
  for (FoundFile& file : listing.files) step.files.push_back(std::move(file.name));
  below_ = step.below;
  pending_ = std::move(listing.subfolders);
}

}  // namespace engine
