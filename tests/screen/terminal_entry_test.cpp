// What the program reads from a terminal's terminfo entry: the mouse
// protocol it declares, with the bytes that switch it, and the keys.
#include "screen/internal/terminal_entry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "screen/keyboard.h"

namespace screen::detail {
namespace {

using Entry = std::map<std::string, std::string>;

Capabilities Of(const Entry& entry) {
  return [&entry](const char* name) -> const char* {
    const auto found = entry.find(name);
    return found == entry.end() ? nullptr : found->second.c_str();
  };
}

constexpr const char* kSgrSwitch = "\x1b[?1006;1000%?%p1%{1}%=%th%el%;";

TEST(TerminalEntry, TheMouseProtocolIsTheOneTheEntryDeclares) {
  struct Case {
    const char* what;
    Entry entry;
    MouseProtocol protocol;
  };
  const Case cases[] = {
      {"xterm", {{"kmous", "\x1b[<"}, {"XM", kSgrSwitch}}, MouseProtocol::kSgr},
      {"screen, rxvt, linux", {{"kmous", "\x1b[M"}}, MouseProtocol::kX10},
      {"xterm-vt220: X10 reports, switched to SGR", {{"kmous", "\x1b[M"}, {"XM", kSgrSwitch}}, MouseProtocol::kSgr},
      {"xterm-1005", {{"kmous", "\x1b[M"}, {"XM", "\x1b[?1005;1000%?%p1%{1}%=%th%el%;"}}, MouseProtocol::kX10},
      {"vt220", {}, MouseProtocol::kNone},
      {"a switch without reports", {{"XM", kSgrSwitch}}, MouseProtocol::kNone},
      {"xterm-8bit: reports we do not read", {{"kmous", "\x9bM"}}, MouseProtocol::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(MouseProtocolOf(Of(c.entry)), c.protocol) << c.what;

  EXPECT_EQ(MouseOn(MouseProtocol::kSgr), "\x1b[?1000h\x1b[?1002h\x1b[?1006h");
  EXPECT_EQ(MouseOff(MouseProtocol::kSgr), "\x1b[?1006l\x1b[?1002l\x1b[?1000l");
  EXPECT_EQ(MouseOn(MouseProtocol::kX10), "\x1b[?1000h\x1b[?1002h");
  EXPECT_EQ(MouseOff(MouseProtocol::kX10), "\x1b[?1002l\x1b[?1000l");
  EXPECT_EQ(MouseOn(MouseProtocol::kNone), "");
  EXPECT_EQ(MouseOff(MouseProtocol::kNone), "");
}

// Each capability pinned to its key; a single byte (kbs), an empty string
// and a key we do not use (kf2) are left out.
TEST(TerminalEntry, KeysAreTheEscapeSequencesDeclaredForTheKeysWeUse) {
  const Entry entry = {{"kf1", "\x1b[[A"},   {"kcuu1", "\x1b[A"},  {"kcud1", "\x1b[B"}, {"kcub1", "\x1b[D"},
                       {"kcuf1", "\x1b[C"},  {"khome", "\x1b[7~"}, {"kend", "\x1b[8~"},  {"kpp", "\x1b[5~"},
                       {"knp", "\x1b[6~"},   {"kich1", "\x1b[2~"}, {"kdch1", "\x1b[3~"}, {"kcbt", "\x1b\t"},
                       {"kent", "\x1bOM"},   {"kEND5", "\x1b[8^"}, {"kbs", "\x7f"},      {"kf2", "\x1b[[B"}};
  std::map<std::string, std::string> read;
  for (const DeclaredKey& k : DeclaredKeysOf(Of(entry))) read[k.bytes] = k.key;
  EXPECT_EQ(read, (std::map<std::string, std::string>{
                      {"\x1b[[A", key::kF1},   {"\x1b[A", key::kUp},    {"\x1b[B", key::kDown},
                      {"\x1b[D", key::kLeft},  {"\x1b[C", key::kRight}, {"\x1b[7~", key::kHome},
                      {"\x1b[8~", key::kEnd},  {"\x1b[5~", key::kPgUp}, {"\x1b[6~", key::kPgDn},
                      {"\x1b[2~", key::kIns},  {"\x1b[3~", key::kDel},  {"\x1b\t", key::kShiftTab},
                      {"\x1bOM", key::kEnter}, {"\x1b[8^", key::kCtrlEnd}}));
  EXPECT_TRUE(DeclaredKeysOf(Of({{"kent", ""}, {"kbs", "\b"}})).empty());
}

}  // namespace
}  // namespace screen::detail
