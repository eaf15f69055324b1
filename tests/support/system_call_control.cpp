#include "tests/support/system_call_control.h"

#include <algorithm>
#include <cerrno>
#include <unordered_map>

namespace engine::sys {
namespace {

struct ArmedFailure {
  Failure failure;
  int seen = 0;
};

struct Lacking {
  Feature feature;
  std::string path;
};

struct Control {
  std::vector<ArmedFailure> failures;
  std::vector<Lacking> lacking;
  std::unordered_map<int, std::string> openPaths;
  bool recording = false;
  std::vector<CallEntry> recorded;
  CallWatcher* watcher = nullptr;
  std::optional<std::string> boot;
};

Control& C() {
  static Control control;
  return control;
}

bool PathMatches(const std::string& actual, const std::string& wanted) {
  if (wanted.empty() || actual == wanted) return true;
  // The strictly greater size makes sure there is a character before the ending to look at:
  // "A.TXT" matches "docs/A.TXT" but not "docs/BA.TXT".
  return actual.size() > wanted.size() && actual.ends_with(wanted) && actual[actual.size() - wanted.size() - 1] == '/';
}

const Failure* Triggered(Call call, const std::string& path) {
  if (C().recording) C().recorded.push_back({call, path});
  const Failure* fired = nullptr;
  for (ArmedFailure& armed : C().failures) {
    if (armed.failure.call != call || !PathMatches(path, armed.failure.path)) continue;
    // Equality makes a failure fire once: with nth 2 the counts run 1, 2, 3 and only the second
    // call fails. The loop goes on after a hit so that every other matching failure still counts
    // this call; if two come due together, the one armed first wins and the other is spent.
    if (++armed.seen == armed.failure.nth && !fired) fired = &armed.failure;
  }
  return fired;
}

}  // namespace

void Arm(const Failure& failure) { C().failures.push_back({failure, 0}); }

void Disarm() { C().failures.clear(); }

std::vector<int> ArmedSeen() {
  std::vector<int> seen;
  for (const ArmedFailure& armed : C().failures) seen.push_back(armed.seen);
  return seen;
}

void Lack(Feature feature, std::string path) { C().lacking.push_back({feature, std::move(path)}); }

void Have(Feature feature) {
  std::erase_if(C().lacking, [feature](const Lacking& lacking) { return lacking.feature == feature; });
}

void StartRecording() {
  C().recorded.clear();
  C().recording = true;
}

void StopRecording() { C().recording = false; }

const std::vector<CallEntry>& Recorded() { return C().recorded; }

void Watch(CallWatcher* watcher) { C().watcher = watcher; }

void PretendBoot(std::string id) { C().boot = std::move(id); }
void ForgetBoot() { C().boot.reset(); }

namespace detail {

const std::string& PathOf(int fd) {
  static const std::string unknown;
  const auto found = C().openPaths.find(fd);
  return found == C().openPaths.end() ? unknown : found->second;
}

std::string PathAt(int at, const std::string& name) {
  const std::string& directory = at == AT_FDCWD ? std::string() : PathOf(at);
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

CallWatcher* Watcher() { return C().watcher; }

const std::optional<std::string>& PretendedBoot() { return C().boot; }

void Remember(int fd, std::string path) { C().openPaths[fd] = std::move(path); }

void Forget(int fd) { C().openPaths.erase(fd); }

bool Fails(Call call, const std::string& file) {
  if (C().failures.empty() && !C().recording) return false;
  const Failure* failure = Triggered(call, file);
  if (!failure || failure->shortWrite) return false;
  errno = failure->error;
  return true;
}

bool Lacks(Feature feature, const std::string& file) {
  for (const Lacking& lacking : C().lacking) {
    if (lacking.feature != feature || !PathMatches(file, lacking.path)) continue;
    errno = feature == Feature::kAttributes ? ENOTSUP : EOPNOTSUPP;
    return true;
  }
  return false;
}

ssize_t WriteVerdict(int fd, size_t size, size_t available) {
  if (C().failures.empty() && !C().recording) return static_cast<ssize_t>(size);
  const Failure* failure = Triggered(Call::Write, PathOf(fd));
  if (!failure) return static_cast<ssize_t>(size);
  // Half of 10 available bytes is 5, but a single byte is stored whole, as half of it would be 0
  // and the write would make no progress.
  if (failure->shortWrite) return static_cast<ssize_t>(std::min(size, available > 1 ? available / 2 : available));
  errno = failure->error;
  return -1;
}

}  // namespace detail
}  // namespace engine::sys
