#include "tests/support/guest_kernel.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test_support {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKernel = "/usr/bin/linux.uml";
constexpr const char* kModules = "/usr/lib/uml/modules";

std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The shell script the guest's init runs: the environment, the folder and
// the command.
std::string CommandScript(const GuestRun& run) {
  std::string script;
  for (const auto& [name, value] : run.environment) {
    script.append("export ").append(name).append("=").append(Quoted(value)).append("\n");
  }
  script.append("cd ").append(Quoted(run.directory)).append(" || exit 125\nexec");
  for (const std::string& word : run.command) script.append(" ").append(Quoted(word));
  return script.append("\n");
}

// Whether this build runs under AddressSanitizer, whose shadow memory
// reaches far past the top of a guest process's address space
// (0x7fc0000000).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// The folders right under /tmp that the run's folder and programs lie in:
// the guest's /tmp is a tmpfs of its own, and a build there must stay in
// sight.
std::string FoldersKept(const GuestRun& run) {
  std::vector<std::string> paths = run.command;
  paths.push_back(run.directory);
  std::string kept;
  for (const std::string& path : paths) {
    if (!path.starts_with("/tmp/")) continue;
    const std::string top = path.substr(0, path.find('/', 5));
    if (top.size() > 5 && (',' + kept + ',').find(',' + top + ',') == std::string::npos) {
      kept += (kept.empty() ? "" : ",") + top;
    }
  }
  return kept;
}

}  // namespace

std::string GuestKernelWhyNot() {
  if (InGuestKernel()) return "already inside a guest kernel";
  if (kAddressSanitizer) return "a guest kernel's processes have no room for AddressSanitizer's shadow memory";
  if (::access(kKernel, X_OK) != 0) return "user-mode-linux is not installed (no " + std::string(kKernel) + ")";
  if (!fs::is_directory(kModules)) return "user-mode-linux has no modules here";
  if (std::system("command -v modprobe >/dev/null") != 0) return "kmod is not installed (no modprobe)";
  return "";
}

bool InGuestKernel() {
  const char* guest = std::getenv("WM_GUEST");
  return guest && std::string(guest) == "1";
}

Guest::Guest(const GuestRun& run) : timeoutSeconds_(run.timeoutSeconds) {
  std::string pattern = (fs::temp_directory_path() / "wm-guest-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  std::ofstream(folder_ + "/command") << CommandScript(run);
  std::string modules;
  for (const std::string& module : run.modules) modules += (modules.empty() ? "" : ",") + module;

  // Unknown words of the kernel's command line reach init as its
  // environment; commas stand for spaces there.
  std::vector<std::string> args = {kKernel,
                                   "mem=" + std::to_string(run.memoryMb) + "M",
                                   "root=/dev/root",
                                   "rootfstype=hostfs",
                                   "rootflags=/",
                                   "rw",
                                   "init=" WM_GUEST_INIT,
                                   "con=null",
                                   "con0=null,fd:2",
                                   "quiet",
                                   "uml_dir=" + folder_,
                                   "umid=guest",
                                   "wm_run=" + folder_,
                                   "wm_modules=" + modules,
                                   "wm_keep=" + FoldersKept(run)};
  for (std::size_t i = 0; i < run.disks.size(); ++i) args.push_back("ubd" + std::to_string(i) + "=" + run.disks[i]);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, (folder_ + "/console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own: the kernel runs as several processes, killed together.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  // Its memory is a file: in shared memory, not on a disk.
  std::vector<std::string> environment = {"TMPDIR=/dev/shm", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  if (posix_spawn(&pid_, kKernel, &files, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
}

Guest::~Guest() {
  Kill();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void Guest::Kill() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  // Its other processes, reparented, go with the group.
  for (int waited = 0; waited < 2000 && ::kill(-pid_, 0) == 0; waited += 10) {
    ::kill(-pid_, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

bool Guest::HasWritten(const std::string& text) const {
  return ReadWhole(folder_ + "/output").find(text) != std::string::npos;
}

GuestEnd Guest::Wait() {
  if (pid_ <= 0) return End(false);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds_);
  for (;;) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    if (std::chrono::steady_clock::now() > until) {
      Kill();
      GuestEnd end = End(false);
      end.output += "\n[the guest did not halt within " + std::to_string(timeoutSeconds_) + " s]";
      return end;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The kernel halted; its helpers end with it.
  Kill();
  return End(fs::exists(folder_ + "/exit"));
}

GuestEnd Guest::End(bool ran) {
  GuestEnd end;
  end.ran = ran;
  end.output = ReadWhole(folder_ + "/output");
  if (ran) end.exitCode = std::atoi(ReadWhole(folder_ + "/exit").c_str());
  if (!ran) end.output += "\n[the guest's console]\n" + ReadWhole(folder_ + "/console");
  return end;
}

GuestEnd RunInGuest(const GuestRun& run) { return Guest(run).Wait(); }

}  // namespace test_support
