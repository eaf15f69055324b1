// What a tracer learns at a system-call stop of its tracee (ptrace with
// PTRACE_O_TRACESYSGOOD): the call, whether it is entered or left, its
// arguments or its result. PTRACE_GET_SYSCALL_INFO says so by itself;
// where the kernel refuses it (user-mode Linux answers EIO) the registers
// tell the call, and the stops themselves tell entry from exit: they come
// in pairs, and on entry the kernel has put -ENOSYS where the result goes
// (x86-64; elsewhere such a stop stays unknown).
#pragma once

#include <errno.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/user.h>

#include <array>
#include <cstdint>

namespace test_support {

struct SyscallStop {
  enum Kind { kUnknown, kEntry, kExit };
  Kind kind = kUnknown;
  long long number = -1;                // SYS_openat, ...: on entry
  std::array<std::uint64_t, 6> args{};  // on entry
  long long result = 0;                 // on exit
};

// One per tracee, fed every system-call stop of it in order, from its
// first stop on (a stop before any call of its own: an exec or a signal).
class SyscallStops {
 public:
  SyscallStop Read(pid_t pid) {
    SyscallStop stop = useInfo_ ? FromInfo(pid) : SyscallStop{};
    if (stop.kind == SyscallStop::kUnknown) stop = FromRegisters(pid);
    inCall_ = stop.kind == SyscallStop::kEntry;
    return stop;
  }

 private:
  SyscallStop FromInfo(pid_t pid) {
    __ptrace_syscall_info info{};
    SyscallStop stop;
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) {
      useInfo_ = errno != EIO;
      return stop;
    }
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      stop.kind = SyscallStop::kEntry;
      stop.number = static_cast<long long>(info.entry.nr);
      for (std::size_t i = 0; i < stop.args.size(); ++i) stop.args[i] = info.entry.args[i];
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
      stop.kind = SyscallStop::kExit;
      stop.result = info.exit.rval;
    }
    return stop;
  }

  SyscallStop FromRegisters(pid_t pid) const {
    SyscallStop stop;
#if defined(__x86_64__)
    user_regs_struct regs{};
    if (::ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) return stop;
    const auto result = static_cast<long long>(regs.rax);
    // A stop that holds a result cannot be an entry, so a count thrown
    // out of step is put right at the next exit.
    const bool entering = !inCall_ && result == -ENOSYS;
    if (entering) {
      stop.kind = SyscallStop::kEntry;
      stop.number = static_cast<long long>(regs.orig_rax);
      stop.args = {regs.rdi, regs.rsi, regs.rdx, regs.r10, regs.r8, regs.r9};
    } else {
      stop.kind = SyscallStop::kExit;
      stop.result = result;
    }
#else
    (void)pid;
#endif
    return stop;
  }

  bool useInfo_ = true;
  bool inCall_ = false;  // the last stop was an entry
};

}  // namespace test_support
