// The seam as tests, fuzz targets and benchmarks link it: failures armed
// for the nth call of a kind, features a file system may lack, a record of
// every call in order with the file it touched, and a watcher of the calls
// that change what a disk holds. Nothing is armed, lacking, recorded or
// watched unless a test asks. The program links the plain seam instead,
// which has none of this.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sys/system_calls.h"

namespace engine::sys {

// The nth matching call from now fails with `error`, or, for a write with
// shortWrite set, stores half of what it was given. An empty path matches
// every file; otherwise the call's file (the path it names, or the one its
// descriptor was opened with) must be that path or end in "/" + path.
struct Failure {
  Call call = Call::Open;
  int nth = 1;
  int error = 0;
  std::string path;
  bool shortWrite = false;
};

void Arm(const Failure& failure);
void Disarm();
// How many matching calls each armed failure has seen, in arming order.
std::vector<int> ArmedSeen();

// What a file system may lack, each asked on its own.
enum class Feature {
  kAttributes,    // extended attributes: every Attribute call fails with ENOTSUP
  kUnnamedFiles,  // O_TMPFILE: every OpenUnnamedAt fails with EOPNOTSUPP
};
// From now on the files that match `path`, as for a Failure, lie on a file
// system without `feature`; the calls still count and are recorded.
void Lack(Feature feature, std::string path = {});
// Every file has `feature` again; Disarm leaves lacks as they are.
void Have(Feature feature);

struct CallEntry {
  Call call;
  std::string file;  // as named or opened: "docs/A.TXT", "TEMP.$$$", "docs"
  bool operator==(const CallEntry&) const = default;
};

// Starts a fresh record of the calls; Recorded() reads it so far.
void StartRecording();
void StopRecording();
const std::vector<CallEntry>& Recorded();

// The calls that can change what a disk holds, as a watcher sees them.
enum class Change {
  kOpen,  // with its flags: O_CREAT may make a name
  kOpenUnnamed,
  kWrite,  // also a kernel-side copy: `length` bytes at `offset` of `fd`
  kClone,
  kSync,
  kSyncData,
  kStartWriteback,
  kTruncate,  // to `length`
  kRename,
  kRenameNoReplace,
  kUnlink,
  kLink,  // the open `fd` gets the name
  kMakeDirectory,
  kSetAttribute,  // `name` of the open `fd`
  kRemoveAttribute,
};

struct ChangeCall {
  Change change;
  int fd = -1;
  int at = AT_FDCWD;  // where `name` is
  std::string_view name = {};
  int toAt = AT_FDCWD;  // where a rename's `to` is
  std::string_view to = {};
  int flags = 0;
  off_t offset = 0;
  off_t length = 0;  // for a write, after it ran: what it wrote
};

// What a watcher makes of a call; a file system without a feature is no
// watcher's to play, but Lack's.
enum class Verdict {
  kRun,
  kPretend,  // succeeds without reaching the system (a flush the watcher keeps track of itself)
  kFail,     // fails with EIO, undone
};

class CallWatcher {
 public:
  virtual ~CallWatcher() = default;
  virtual Verdict Before(const ChangeCall& call) = 0;
  // Only for a call that ran; `result` is its return value.
  virtual void After(const ChangeCall& call, long result) = 0;
};

// From now on the watcher sees every such call; null: none does.
void Watch(CallWatcher* watcher);

// From now on BootId() gives `id`, as after a reboot; ForgetBoot gives
// back the machine's own.
void PretendBoot(std::string id);
void ForgetBoot();

}  // namespace engine::sys

// What the seam itself asks of the control before and after each call.
namespace engine::sys::detail {

// The path a descriptor was opened with, "" if unknown; `at` + "/" + name
// for a name in an open directory.
const std::string& PathOf(int fd);
std::string PathAt(int at, const std::string& name);
void Remember(int fd, std::string path);
void Forget(int fd);

// True, with errno set, when an armed failure fires for this call; notes
// the call when recording.
bool Fails(Call call, const std::string& file);
// True, with errno set as such a file system sets it, when `file` lies on
// one without `feature`.
bool Lacks(Feature feature, const std::string& file);
// The watcher, null when none watches.
CallWatcher* Watcher();
// The boot id a test pretends, if any.
const std::optional<std::string>& PretendedBoot();

// For a write of up to `size` bytes, of which `available` are there to
// write: -1 with errno set, or the number of bytes to store.
ssize_t WriteVerdict(int fd, size_t size, size_t available);

}  // namespace engine::sys::detail
