// Runs a program under ptrace and follows its file system calls to tell in
// which phase of a file's handling it is: writing the work file, making
// the backup, overwriting the file, or deleting the work file. At a chosen
// stop in a phase, or right after a named file was closed, it can kill
// the program with SIGKILL (or the signal numbered N of --signal) or run a
// shell command while the program is held still. Every stop is a moment
// between two system calls.
//
//   campaign_tracer [--report FILE] [--kill-at TRIGGER [--delay-us N] [--signal N] | --run-at TRIGGER CMD] -- PROGRAM ARGS...
//
// TRIGGER is PHASE:K (the K-th stop in PHASE, counting the entry and the
// exit of each call), read:NAME[:K] (after the first read from a file of
// that base name, opened for reading for the K-th time, the first when K
// is left out), closed:NAME[:K] (after that opening was closed) or
// wrote:K (after the K-th call that wrote into the first file overwritten,
// before the next call). The report lists the stops seen in each phase,
// the time from the first stop of each phase to its last ("time PHASE
// US") and from the first overwrite's first stop to the end of its last
// write into that file ("time writing US"; a single call may write the
// whole file), what was triggered, and each signal that came to the
// program with the phase it came in ("signal N PHASE"). With
// --delay-us the kill comes that long after the trigger, while the program
// runs on: inside a long call, where no stop is. The exit code is the
// program's (128 + signal).
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/syscall_stop.h"

namespace {

enum Phase { kIdle, kWork, kBackup, kCommit, kDelete, kPhases };
constexpr std::array<const char*, kPhases> kPhaseNames = {"idle", "work", "backup", "commit", "delete"};

struct Options {
  std::string report;
  std::string trigger;
  std::string command;  // empty: kill
  long delayUs = 0;
  int signal = SIGKILL;
  char** program = nullptr;
};

struct OpenFile {
  std::string base;
  int flags = 0;
  int opening = 0;  // how many times a file of that name was opened, this time included
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool ContainsBak(std::string_view base) {
  for (std::size_t i = 0; i + 4 <= base.size(); ++i) {
    if (EqualsIgnoringCase(base.substr(i, 4), ".BAK")) return true;
  }
  return false;
}

// The work file, or a kept copy of a new text beside it.
bool IsWorkFile(std::string_view base) {
  constexpr std::string_view kKept = ".NEWBAK";
  return EqualsIgnoringCase(base, "TEMP.$$$") ||
         (base.size() > 4 + kKept.size() && EqualsIgnoringCase(base.substr(0, 4), "TEMP") &&
          EqualsIgnoringCase(base.substr(base.size() - kKept.size()), kKept));
}

class Tracer {
 public:
  Tracer(pid_t pid, const Options& options) : pid_(pid), options_(options) {}

  // Follows the program to its end; returns its exit code.
  int Run() {
    int status = 0;
    waitpid(pid_, &status, 0);  // the stop before exec
    ptrace(PTRACE_SETOPTIONS, pid_, 0, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
    int deliver = 0;
    for (;;) {
      ptrace(PTRACE_SYSCALL, pid_, 0, deliver);
      deliver = 0;
      if (waitpid(pid_, &status, 0) != pid_) return 125;
      if (WIFEXITED(status)) return Finish(WEXITSTATUS(status));
      if (WIFSIGNALED(status)) return Finish(128 + WTERMSIG(status));
      if (!WIFSTOPPED(status)) continue;
      const int sig = WSTOPSIG(status);
      if (sig == (SIGTRAP | 0x80)) {
        OnSyscallStop();
      } else if (sig != SIGTRAP) {
        deliver = sig;  // the program's own signals go on to it
        signals_ += "signal " + std::to_string(sig) + " " + kPhaseNames[phase_] + "\n";
      }
    }
  }

 private:
  std::string ReadString(unsigned long long address) const {
    std::string text(4096, '\0');
    iovec local{text.data(), text.size()};
    iovec remote{reinterpret_cast<void*>(address), text.size()};
    const ssize_t got = process_vm_readv(pid_, &local, 1, &remote, 1, 0);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    text.resize(std::strlen(text.c_str()));
    return text;
  }

  static std::string Base(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }

  // As the program reads its command tail: an argument with an N in it.
  bool BackupsOff() const {
    for (char** arg = options_.program + 1; *arg; ++arg) {
      if (std::strpbrk(*arg, "Nn")) return true;
    }
    return false;
  }

  bool IsTarget(long long fd) const {
    const auto found = files_.find(static_cast<int>(fd));
    if (found == files_.end()) return false;
    const OpenFile& f = found->second;
    return (f.flags & O_ACCMODE) == O_RDWR && !(f.flags & (O_CREAT | O_DIRECTORY)) && !IsWorkFile(f.base) &&
           !ContainsBak(f.base);
  }

  void OnEntry(const test_support::SyscallStop& stop) {
    const long long nr = stop.number;
    const auto& a = stop.args;
    call_ = nr;
    callFd_ = -1;
    if (nr == SYS_openat) {
      pendingBase_ = Base(ReadString(a[1]));
      pendingFlags_ = static_cast<int>(a[2]);
      if (pendingFlags_ & O_CREAT) {
        if (IsWorkFile(pendingBase_)) phase_ = kWork;
        if (ContainsBak(pendingBase_)) phase_ = kBackup;
      }
      // A copy made without a name: the backup's, or without backups the
      // kept copy of the new text.
      if ((pendingFlags_ & O_TMPFILE) == O_TMPFILE) phase_ = BackupsOff() ? kWork : kBackup;
    } else if (nr == SYS_write || nr == SYS_pwrite64 || nr == SYS_ftruncate || nr == SYS_fsync) {
      callFd_ = static_cast<long long>(a[0]);
      if (IsTarget(callFd_) && nr != SYS_fsync) Writing(nr != SYS_ftruncate);
    } else if (nr == SYS_copy_file_range) {
      if (IsTarget(static_cast<long long>(a[2]))) Writing(true);
    } else if (nr == SYS_close || nr == SYS_pread64) {
      callFd_ = static_cast<long long>(a[0]);
    } else if (nr == SYS_unlink || nr == SYS_unlinkat || nr == SYS_rename || nr == SYS_renameat2) {
      const unsigned long long path = nr == SYS_unlink || nr == SYS_rename ? a[0] : a[1];
      if (IsWorkFile(Base(ReadString(path)))) {
        phase_ = kDelete;
        leaveDelete_ = true;
      }
    }
  }

  // A write into the file (of bytes, or of its length): the overwrite
  // goes on.
  void Writing(bool bytes) {
    phase_ = kCommit;
    if (overwritten_) return;
    lastWrite_ = std::chrono::steady_clock::now();
    writingBytes_ = bytes;
  }

  void OnExit(const test_support::SyscallStop& stop) {
    const long long result = stop.result;
    if (writingBytes_) {
      writingBytes_ = false;
      wrote_ = result > 0;
      writes_ += wrote_;
      lastWrite_ = std::chrono::steady_clock::now();
    }
    if (call_ == SYS_openat && result >= 0) {
      files_[static_cast<int>(result)] = {pendingBase_, pendingFlags_, ++openings_[pendingBase_]};
    } else if (call_ == SYS_close || call_ == SYS_pread64) {
      const auto found = files_.find(static_cast<int>(callFd_));
      if (found == files_.end()) return;
      if ((found->second.flags & O_ACCMODE) == O_RDONLY) (call_ == SYS_close ? closed_ : read_) = found->second;
      if (call_ != SYS_close) return;
      // With a backup nothing of the work file goes: the file's close ends its handling.
      if (phase_ == kDelete && IsTarget(callFd_)) phase_ = kIdle;
      files_.erase(found);
    } else if (call_ == SYS_fsync && IsTarget(callFd_) && phase_ == kCommit) {
      // The file holds its new text; its record and copies go next. (A
      // flush before the overwrite makes a mark on it durable.)
      phase_ = kDelete;
      overwritten_ = true;
    }
  }

  void OnSyscallStop() {
    const test_support::SyscallStop stop = syscalls_.Read(pid_);
    if (stop.kind == test_support::SyscallStop::kUnknown) return;
    closed_.reset();
    read_.reset();
    wrote_ = false;
    if (stop.kind == test_support::SyscallStop::kEntry) OnEntry(stop);
    if (stop.kind == test_support::SyscallStop::kExit) OnExit(stop);
    const int seen = ++stops_[phase_];
    const auto now = std::chrono::steady_clock::now();
    if (seen == 1) first_[phase_] = now;
    last_[phase_] = now;
    if (!fired_ && Triggered(seen)) Fire();
    if (stop.kind == test_support::SyscallStop::kExit && leaveDelete_) {
      leaveDelete_ = false;
      phase_ = kIdle;
    }
  }

  bool Triggered(int seen) const {
    const std::string& t = options_.trigger;
    if (t.empty()) return false;
    if (t.starts_with("closed:")) return IsOpening(closed_, t.substr(7));
    if (t.starts_with("read:")) return IsOpening(read_, t.substr(5));
    if (t.starts_with("wrote:")) return wrote_ && writes_ == std::atoi(t.c_str() + 6);
    const std::size_t colon = t.find(':');
    return t.substr(0, colon) == kPhaseNames[phase_] && seen == std::atoi(t.c_str() + colon + 1);
  }

  // Whether the file is NAME, opened for the K-th time, of NAME[:K].
  static bool IsOpening(const std::optional<OpenFile>& file, const std::string& nameAndCount) {
    if (!file) return false;
    const std::size_t colon = nameAndCount.find(':');
    const int opening = colon == std::string::npos ? 1 : std::atoi(nameAndCount.c_str() + colon + 1);
    return file->base == nameAndCount.substr(0, colon) && file->opening == opening;
  }

  void Fire() {
    fired_ = true;
    fired_at_ = std::string(kPhaseNames[phase_]) + " " + std::to_string(stops_[phase_]);
    if (options_.command.empty() && options_.delayUs > 0) {
      const pid_t pid = pid_;
      std::thread([pid, delay = options_.delayUs, sig = options_.signal] {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        kill(pid, sig);
      }).detach();
    } else if (options_.command.empty()) {
      kill(pid_, options_.signal);
    } else if (std::system(options_.command.c_str()) != 0) {
      fired_at_ += " command-failed";
    }
  }

  int Finish(int code) {
    if (!options_.report.empty()) {
      if (FILE* out = std::fopen(options_.report.c_str(), "w")) {
        for (int p = 0; p < kPhases; ++p) std::fprintf(out, "%s %d\n", kPhaseNames[p], stops_[p]);
        const auto micros = [](auto from, auto to) {
          return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(to - from).count());
        };
        for (int p = 0; p < kPhases; ++p) std::fprintf(out, "time %s %lld\n", kPhaseNames[p], micros(first_[p], last_[p]));
        std::fprintf(out, "time writing %lld\n", micros(first_[kCommit], lastWrite_));
        std::fprintf(out, "fired %s\n", fired_ ? fired_at_.c_str() : "no");
        std::fputs(signals_.c_str(), out);
        std::fclose(out);
      }
    }
    return code;
  }

  pid_t pid_;
  const Options& options_;
  test_support::SyscallStops syscalls_;
  std::map<int, OpenFile> files_;
  std::array<int, kPhases> stops_{};
  std::array<std::chrono::steady_clock::time_point, kPhases> first_{}, last_{};
  std::chrono::steady_clock::time_point lastWrite_{};  // into the first file overwritten
  bool overwritten_ = false;
  bool writingBytes_ = false;  // the call entered writes bytes into the first file overwritten
  bool wrote_ = false;         // this stop ends such a call, which wrote
  int writes_ = 0;             // such calls that wrote
  Phase phase_ = kIdle;
  bool leaveDelete_ = false;
  long long call_ = -1;
  long long callFd_ = -1;
  std::string pendingBase_;
  int pendingFlags_ = 0;
  std::map<std::string, int> openings_;
  std::optional<OpenFile> closed_;
  std::optional<OpenFile> read_;
  bool fired_ = false;
  std::string fired_at_;
  std::string signals_;  // "signal N PHASE" lines, as they came to the program
};

bool Parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--" && i + 1 < argc) {
      options.program = argv + i + 1;
      return true;
    }
    if (arg == "--report" && i + 1 < argc) {
      options.report = argv[++i];
    } else if (arg == "--kill-at" && i + 1 < argc) {
      options.trigger = argv[++i];
    } else if (arg == "--delay-us" && i + 1 < argc) {
      options.delayUs = std::atol(argv[++i]);
    } else if (arg == "--signal" && i + 1 < argc) {
      options.signal = std::atoi(argv[++i]);
    } else if (arg == "--run-at" && i + 2 < argc) {
      options.trigger = argv[++i];
      options.command = argv[++i];
    } else {
      return false;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: campaign_tracer [--report FILE] [--kill-at T [--delay-us N] [--signal N] | --run-at T CMD] -- PROGRAM "
                 "ARGS\n");
    return 2;
  }
  const pid_t pid = fork();
  if (pid < 0) return 125;
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, 0, 0);
    raise(SIGSTOP);
    execv(options.program[0], options.program);
    _exit(127);
  }
  return Tracer(pid, options).Run();
}
