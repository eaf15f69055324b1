// The whole program with one of the engine's failure points armed:
//
//   campaign_faults --fail CALL:NTH:ERRNO [--report FILE] [ARGS...]
//   campaign_faults --count FILE [ARGS...]
//
// CALL is one of open read write sync truncate stat chmod attribute
// settimes reserve rename unlink readdir; ERRNO is ENOSPC, EIO, EACCES or
// "short" (a write that stores half of what it was given). At the end the
// report file says whether the armed call was reached ("fired yes") or not
// ("fired no"). With --count nothing fails and the file gets the number of
// calls of each kind, one "CALL COUNT" line each.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "tests/support/system_call_control.h"
#include "screen/curses_terminal.h"

namespace {

using engine::sys::Call;

const std::map<std::string, Call> kCalls = {
    {"open", Call::Open},           {"read", Call::Read},         {"write", Call::Write},
    {"sync", Call::Sync},           {"truncate", Call::Truncate}, {"stat", Call::Stat},
    {"chmod", Call::Chmod},         {"attribute", Call::Attribute}, {"settimes", Call::SetTimes},
    {"reserve", Call::Reserve},     {"rename", Call::Rename},     {"unlink", Call::Unlink},
    {"readdir", Call::ReadDirectory}, {"mkdir", Call::MakeDirectory}, {"lock", Call::Lock},
};
const std::map<std::string, int> kErrors = {{"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EACCES", EACCES}, {"short", 0}};

std::string reportPath;
bool counting = false;
std::vector<engine::sys::Failure> armed;  // as armed, in order

void ArmFailure(const engine::sys::Failure& failure) {
  armed.push_back(failure);
  engine::sys::Arm(failure);
}

void Report() {
  if (reportPath.empty()) return;
  FILE* out = std::fopen(reportPath.c_str(), "w");
  if (!out) return;
  bool fired = false;
  const std::vector<int> seen = engine::sys::ArmedSeen();
  for (std::size_t i = 0; i < armed.size() && i < seen.size(); ++i) {
    fired = fired || seen[i] >= armed[i].nth;
    for (const auto& [name, call] : kCalls) {
      if (counting && call == armed[i].call) std::fprintf(out, "%s %d\n", name.c_str(), seen[i]);
    }
  }
  if (!counting) std::fprintf(out, "fired %s\n", fired ? "yes" : "no");
  std::fclose(out);
}

// Every kind of call armed, none ever reached: the counters count them.
void ArmCounters() {
  for (const auto& [name, call] : kCalls) ArmFailure({call, std::numeric_limits<int>::max(), 0, "", false});
}

bool ParseFailure(const std::string& point, engine::sys::Failure& failure) {
  const std::size_t first = point.find(':');
  const std::size_t second = point.find(':', first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;
  const auto call = kCalls.find(point.substr(0, first));
  const auto error = kErrors.find(point.substr(second + 1));
  if (call == kCalls.end() || error == kErrors.end()) return false;
  failure.call = call->second;
  failure.nth = std::atoi(point.c_str() + first + 1);
  failure.error = error->second;
  failure.shortWrite = error->first == "short";
  return failure.nth > 0 && (!failure.shortWrite || failure.call == Call::Write);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::vector<const char*> rest = {argv[0]};
  engine::sys::Failure failure;
  bool armedPoint = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fail") == 0 && i + 1 < argc) {
      armedPoint = ParseFailure(argv[++i], failure);
      if (!armedPoint) return 2;
    } else if (std::strcmp(argv[i], "--report") == 0 && i + 1 < argc) {
      reportPath = argv[++i];
    } else if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
      reportPath = argv[++i];
      counting = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  const auto terminal = screen::CursesTerminalOpen("campaign_faults");
  if (!terminal) return 1;
  if (armedPoint) ArmFailure(failure);
  if (counting) ArmCounters();
  std::atexit(Report);
  app::StartUp(app::CommandTail(static_cast<int>(rest.size()), rest.data()));
}
