#include "tests/support/traced_child.h"

#include <limits.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/syscall_stop.h"

namespace test_support {

bool EnteredCall::StatOf(int fd, struct stat& info) const {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  return ::stat(link.c_str(), &info) == 0;
}

std::string EnteredCall::PathOf(int fd) const {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char path[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
  // readlink writes no terminating zero, so the returned length marks the end; a failed read gives
  // an empty path.
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "";
}

std::vector<int> EnteredCall::OpenFds() const {
  std::vector<int> fds;
  std::error_code none;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", none)) {
    fds.push_back(std::stoi(entry.path().filename().string()));
  }
  return fds;
}

std::uint64_t EnteredCall::WordAt(std::uint64_t address) const {
  // Stays 0 when the child's memory cannot be read at that address.
  std::uint64_t word = 0;
  iovec local{&word, sizeof word};
  iovec remote{reinterpret_cast<void*>(address), sizeof word};
  ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
  return word;
}

int RunTraced(const std::function<int()>& body, const std::function<void(const EnteredCall&)>& atCall) {
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(127);
    ::raise(SIGSTOP);
    const int code = body();
    std::fflush(nullptr);
    ::_exit(code);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
      ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  long signal = 0;
  SyscallStops stops;
  while (::ptrace(PTRACE_SYSCALL, pid, nullptr, signal) == 0 && ::waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -1;
    signal = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      signal = WSTOPSIG(status);  // the child's own: passed on
      continue;
    }
    if (const SyscallStop stop = stops.Read(pid); stop.kind == SyscallStop::kEntry) {
      atCall(EnteredCall{pid, static_cast<long>(stop.number), stop.args});
    }
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

}  // namespace test_support
