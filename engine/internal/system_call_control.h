// Test control of the system-call seam: failures armed for the nth call of
// a kind, and a record of every call in order with the file it touched.
// Nothing is armed or recorded unless a test asks.
#pragma once

#include <string>
#include <vector>

#include "engine/internal/system_calls.h"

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

struct CallEntry {
  Call call;
  std::string file;  // as named or opened: "docs/A.TXT", "TEMP.$$$", "docs"
  bool operator==(const CallEntry&) const = default;
};

// Starts a fresh record of the calls; Recorded() reads it so far.
void StartRecording();
void StopRecording();
const std::vector<CallEntry>& Recorded();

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
// For a write of up to `size` bytes, of which `available` are there to
// write: -1 with errno set, or the number of bytes to store.
ssize_t WriteVerdict(int fd, size_t size, size_t available);

}  // namespace engine::sys::detail
