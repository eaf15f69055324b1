#include "screen/internal/terminal_entry.h"

#include <cstring>
#include <string_view>

#include "screen/keyboard.h"

namespace screen::detail {
namespace {

constexpr std::string_view kEsc = "\x1b";

// Button-event tracking: a press, every drag step and the release.
constexpr const char* kTrackingOn = "\x1b[?1000h\x1b[?1002h";
constexpr const char* kTrackingOff = "\x1b[?1002l\x1b[?1000l";
constexpr const char* kSgrOn = "\x1b[?1006h";
constexpr const char* kSgrOff = "\x1b[?1006l";

struct KeyCapability {
  const char* name;
  const std::string& key;
};

}  // namespace

MouseProtocol MouseProtocolOf(const Capabilities& entry) {
  const char* kmous = entry("kmous");
  const char* xm = entry("XM");
  if (kmous == nullptr) return MouseProtocol::kNone;
  const std::string_view reports(kmous);
  if (reports.starts_with("\x1b[<") || (xm != nullptr && std::strstr(xm, "1006") != nullptr)) return MouseProtocol::kSgr;
  // Any other form (an 8-bit CSI, a terminal's own) is none we read.
  return reports == "\x1b[M" ? MouseProtocol::kX10 : MouseProtocol::kNone;
}

std::string MouseOn(MouseProtocol protocol) {
  if (protocol == MouseProtocol::kNone) return {};
  return std::string(kTrackingOn) + (protocol == MouseProtocol::kSgr ? kSgrOn : "");
}

std::string MouseOff(MouseProtocol protocol) {
  if (protocol == MouseProtocol::kNone) return {};
  return std::string(protocol == MouseProtocol::kSgr ? kSgrOff : "") + kTrackingOff;
}

std::vector<DeclaredKey> DeclaredKeysOf(const Capabilities& entry) {
  // kent is the keypad's Enter, kEND5 (an extension) Ctrl+End.
  const KeyCapability capabilities[] = {
      {"kf1", key::kF1},     {"kcuu1", key::kUp},    {"kcud1", key::kDown},      {"kcub1", key::kLeft},
      {"kcuf1", key::kRight}, {"khome", key::kHome},  {"kend", key::kEnd},        {"kpp", key::kPgUp},
      {"knp", key::kPgDn},   {"kich1", key::kIns},   {"kdch1", key::kDel},       {"kcbt", key::kShiftTab},
      {"kbs", key::kBackspace}, {"kent", key::kEnter}, {"kEND5", key::kCtrlEnd},
  };
  std::vector<DeclaredKey> keys;
  for (const KeyCapability& c : capabilities) {
    const char* bytes = entry(c.name);
    if (bytes == nullptr || std::strlen(bytes) < 2 || !std::string_view(bytes).starts_with(kEsc)) continue;
    keys.push_back({bytes, c.key});
  }
  return keys;
}

}  // namespace screen::detail
