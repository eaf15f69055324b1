// Real temporary directories, small file helpers and the seam's failures
// for the engine tests.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/files/run_time_error.h"
#include "engine/journal/commit_record.h"
#include "tests/support/files.h"
#include "tests/support/small_disk.h"
#include "tests/support/system_call_control.h"

namespace engine {

// A record as a failed comparison shows it.
inline void PrintTo(const CommitRecord& r, std::ostream* os) {
  *os << "{" << (r.phase == CommitRecord::Phase::kPrepare ? "prepare" : "overwrite") << " " << r.folder << " / "
      << r.name << ", file " << r.device << ":" << r.inode << ", backup \"" << r.backup << "\" hidden \"" << r.hidden
      << "\", old " << r.oldSize << " " << std::hex << r.oldSum << std::dec << ", kept \"" << r.keptFolder << "\" / \""
      << r.kept << "\", new " << r.newSize << " " << std::hex << r.newSum << ", file system " << r.fileSystem
      << std::dec << (r.inodesLast ? " lasting" : " fresh") << ", boot \"" << r.boot << "\", old blocks " << std::hex
      << r.oldBlocks << std::dec << ", \"" << r.search << "\" -> \"" << r.replace << "\", version " << r.version
      << "}";
}

}  // namespace engine

namespace engine::testing {

// A fresh directory under /tmp that is also the current directory while it
// lives, removed with everything in it afterwards.
class TempDir : public support::TempDir {
 public:
  TempDir() : support::TempDir("wm-engine") {
    char* old = getcwd(nullptr, 0);
    oldCwd_ = old;
    std::free(old);
    EXPECT_EQ(chdir(path().c_str()), 0);
  }
  ~TempDir() { EXPECT_EQ(chdir(oldCwd_.c_str()), 0); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

 private:
  std::string oldCwd_;
};

using support::RunningAsRoot;
using support::WriteFile;

// The file's text; "" when it cannot be read.
inline std::string ReadFile(const std::string& path) { return support::ReadFile(path).value_or(""); }

inline bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

inline struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

inline mode_t BitsOf(const std::string& path) { return StatOf(path).st_mode & 07777; }

// Sets a file's modification time to a fixed moment in the past.
inline void AgeFile(const std::string& path, time_t seconds = 1'000'000'000) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The error trap's number that `run` raised, 0 when it raised none.
inline int NumberRaised(const std::function<void()>& run) {
  try {
    run();
  } catch (const RunTimeError& e) {
    return e.Number();
  }
  return 0;
}

// Points XDG_STATE_HOME at `path` for a scope, so that the journals of the
// runs a test makes are kept there and never in the user's own state.
class StateHome {
 public:
  explicit StateHome(std::string path) : path_(std::move(path)) {
    if (const char* old = std::getenv("XDG_STATE_HOME")) old_ = old;
    setenv("XDG_STATE_HOME", path_.c_str(), 1);
  }
  ~StateHome() { old_.empty() ? unsetenv("XDG_STATE_HOME") : setenv("XDG_STATE_HOME", old_.c_str(), 1); }
  StateHome(const StateHome&) = delete;
  StateHome& operator=(const StateHome&) = delete;

  // Where the runs keep their journals.
  std::string Journals() const { return path_ + "/wisselmax"; }

 private:
  std::string path_;
  std::string old_;
};

using test_support::SmallDisk;

// Arms failures of the system-call seam, and features its disk lacks, for
// a scope.
class FailureScope {
 public:
  FailureScope() = default;
  ~FailureScope() {
    sys::Disarm();
    for (const sys::Feature feature : lacking_) sys::Have(feature);
  }
  FailureScope(const FailureScope&) = delete;
  FailureScope& operator=(const FailureScope&) = delete;
  void Fail(sys::Call call, std::string path, int error, int nth = 1) { sys::Arm({call, nth, error, std::move(path)}); }
  void ShortWrite(std::string path, int nth = 1) { sys::Arm({sys::Call::Write, nth, 0, std::move(path), true}); }
  void Lack(sys::Feature feature, std::string path = {}) {
    sys::Lack(feature, std::move(path));
    lacking_.push_back(feature);
  }

 private:
  std::vector<sys::Feature> lacking_;
};

}  // namespace engine::testing
