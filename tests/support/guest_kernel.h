// A Linux kernel of the tests' own, run as an ordinary process (Debian's
// user-mode-linux): its root is this machine's / through hostfs, so the
// built program and the test binaries run in it unchanged, and it has
// drivers and device-mapper targets this machine's kernel may lack (vfat,
// msdos, log-writes, flakey). Its page cache is its own: killing it loses
// what it never sent to its disks, as a power cut loses a machine's, and
// each disk image holds exactly what the guest's kernel wrote to it.
//
// In the guest the command runs as root from its folder, with a tmpfs on
// /tmp, WM_GUEST=1 in its environment and the disks as /dev/ubda,
// /dev/ubdb, ...; the guest has one processor.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct GuestRun {
  std::vector<std::string> command;  // a program and its arguments
  std::string directory = "/";
  std::vector<std::string> disks;  // image files, in the order of their devices
  std::vector<std::pair<std::string, std::string>> environment;
  std::vector<std::string> modules = {"vfat", "msdos", "nls_cp437", "nls_iso8859-1", "nls_utf8",
                                      "dm-log-writes", "dm-flakey"};
  int memoryMb = 768;
  int timeoutSeconds = 900;
};

struct GuestEnd {
  bool ran = false;  // the command ran to its end in the guest
  int exitCode = -1;
  std::string output;  // what the command wrote, standard output and error
};

// "" when a guest kernel can run here, else why not, in one line.
std::string GuestKernelWhyNot();
// Whether this process runs inside a guest kernel.
bool InGuestKernel();

// A guest booted for one command; its end is waited for, or forced.
class Guest {
 public:
  explicit Guest(const GuestRun& run);
  // A guest still running is killed, as by a power cut.
  ~Guest();
  Guest(const Guest&) = delete;
  Guest& operator=(const Guest&) = delete;

  // Waits for the guest to halt, at most the run's timeout; killed then.
  GuestEnd Wait();
  // Ends the whole guest at once: its disks keep what it had sent them.
  void Kill();
  // Whether the command has written `text` to its output yet.
  bool HasWritten(const std::string& text) const;

 private:
  GuestEnd End(bool ran);

  std::string folder_;  // the run's folder on the host
  pid_t pid_ = -1;      // the guest's process group
  int timeoutSeconds_;
};

// The command run in a guest to its end.
GuestEnd RunInGuest(const GuestRun& run);

}  // namespace test_support
