#include <gtest/gtest.h>

#include <algorithm>

#include "common/vocabulary.h"
#include "screen/internal/key_decoder.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "screen/terminal.h"
#include "tests/support/test_screen.h"

namespace screen {
namespace {

// Feeds everything at time 0, then expires at 1000, past the Esc time-out, so that a lone Esc
// comes out and an unfinished sequence is given up.
std::vector<std::string> Decode(const std::string& bytes, bool utf8 = true) {
  KeyDecoder d(utf8);
  d.Feed(bytes, 0);
  d.Expire(1000);
  return d.KeyStrings();
}

// An extended key: a zero byte and the key's scan code.
std::string Scan(char code) { return std::string{'\0', code}; }

// Each key pinned twice: to the bytes terminals send for it and to the key
// string the program must see, spelled out rather than taken from key::.
TEST(KeyDecoder, TerminalSequencesBecomeKeyStrings) {
  struct Case {
    const char* bytes;
    std::string key;
  };
  const Case cases[] = {
      {"\r", "\x0D"},              {"\n", "\x0D"},              {"\t", "\x09"},
      {"\x7f", "\x08"},            {"\x08", "\x08"},            {"\x1b[Z", Scan('\x0F')},
      {"\x1bOP", Scan(';')},       {"\x1b[11~", Scan(';')},     {"\x1b[[A", Scan(';')},
      {"\x1b[A", Scan('H')},       {"\x1bOA", Scan('H')},       {"\x1b[B", Scan('P')},
      {"\x1b[D", Scan('K')},       {"\x1b[C", Scan('M')},       {"\x1bOC", Scan('M')},
      {"\x1b[H", Scan('G')},       {"\x1bOH", Scan('G')},       {"\x1b[1~", Scan('G')},
      {"\x1b[7~", Scan('G')},      {"\x1b[F", Scan('O')},       {"\x1bOF", Scan('O')},
      {"\x1b[4~", Scan('O')},      {"\x1b[8~", Scan('O')},      {"\x1b[5~", Scan('I')},
      {"\x1b[6~", Scan('Q')},      {"\x1b[2~", Scan('R')},      {"\x1b[3~", Scan('S')},
      {"\x1b[1;5F", Scan('u')},    {"\x1b[4;5~", Scan('u')},    {"\x1b[1;2A", Scan('H')},
      {"\x1bOM", "\x0D"},
      {";", ";"},                  {" ", " "},                  {"\xc3\xab", "\x89"},
      {"\xe2\x95\x90", "\xCD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), std::vector<std::string>{c.key}) << testing::PrintToString(std::string(c.bytes));
  }
  // Esc is the one key a lone byte gives only after its time-out.
  EXPECT_EQ(Decode("\x1b"), std::vector<std::string>{"\x1B"});
}

// An ESC and a byte that begins no sequence of ours is no key at all,
// never Esc and then the key of that byte: in the dialog that would end
// the program (the Linux console's Shift+Tab is ESC TAB, Alt+X is ESC x).
TEST(KeyDecoder, UnknownBrokenAndUnmappableInputGivesNoKey) {
  for (const char* bytes : {"\x1b[99~", "\x1b[1;5P", "\x1b[7777777777777777777777777777777777777777~", "\x1b[?1;2c", "\x1b[12;", "\x1b[<0;1M", "\xe4\xb8\xad", "\xff",
                            "\xc3", "\x1b[\x01", "\x80", "\x1b\t", "\x1bx", "\x1b\r", "\x1b\x7f", "\x1b\xc3\xa9", "\x1b[8^"}) {
    EXPECT_TRUE(Decode(bytes).empty()) << testing::PrintToString(std::string(bytes));
  }
}

// Outside UTF-8 a high byte is a key by itself, where UTF-8 would treat it as malformed.
TEST(KeyDecoder, ByteOrientedOutsideUtf8) { EXPECT_EQ(Decode("\x89", false), std::vector<std::string>{"\x89"}); }

TEST(KeyDecoder, EscTimingAndSequencesSplitAcrossReads) {
  KeyDecoder d;
  d.Feed("\x1b", 0);
  d.Expire(kEscTimeoutMs - 1);
  EXPECT_TRUE(d.Events().empty());
  ASSERT_TRUE(d.Deadline().has_value());
  EXPECT_EQ(*d.Deadline(), kEscTimeoutMs);
  d.Expire(kEscTimeoutMs);
  EXPECT_EQ(d.KeyStrings(), std::vector<std::string>{key::kEsc});
  d.Clear();

  d.Feed("\x1b[", 100);
  d.Feed("A", 100 + kEscTimeoutMs - 1);
  EXPECT_EQ(d.KeyStrings(), std::vector<std::string>{key::kUp});
  d.Clear();

  d.Feed("\x1b\x1bx", 200);  // Esc, then an ESC and a letter, as Alt+X sends them
  EXPECT_EQ(d.KeyStrings(), std::vector<std::string>{key::kEsc});
  d.Clear();

  d.Feed("\x1b", 300);  // Esc and, once it is due, a letter, read together
  d.Feed("x", 300 + kEscTimeoutMs);
  EXPECT_EQ(d.KeyStrings(), (std::vector<std::string>{key::kEsc, "x"}));
}

// The sequences an entry declares are its keys, also where no common form
// knows them or reads them otherwise; the common forms still hold beside
// them, also those that begin as a declared one does.
TEST(KeyDecoder, DeclaredKeysComeFirst) {
  KeyDecoder d;
  d.SetDeclared({{"\x1b\t", key::kShiftTab},  // the Linux console's kcbt
                 {"\x1b[8^", key::kCtrlEnd},   // rxvt's kEND5
                 {"\x1b[1~", key::kEnd},       // otherwise than the common Home
                 {"\x1b" "Az", key::kPgUp},    // of no common form
                 {"\x7f", key::kDel}});        // a single byte stays a key of its own
  struct Case {
    const char* bytes;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"\x1b\t", {key::kShiftTab}},
      {"\x1b[8^", {key::kCtrlEnd}},
      {"\x1b[1~", {key::kEnd}},
      {"\x1b" "Az", {key::kPgUp}},
      {"\x7f", {key::kBackspace}},
      {"\x1b[1;5F", {key::kCtrlEnd}},  // begins as "\x1b[1~" does
      {"\x1b[A\x1bOP", {key::kUp, key::kF1}},
      {"\x1b" "Ay", {"y"}},  // "ESC A" read the common way (no key), then "y"
  };
  for (const Case& c : cases) {
    d.Clear();
    d.Feed(c.bytes, 0);
    d.Expire(1000);
    EXPECT_EQ(d.KeyStrings(), c.keys) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, MouseReportsQueueEveryChangeInOrder) {
  KeyDecoder d;
  // A report gives button, column, row, while MouseChange holds row, column, left, right: 0;10;5
  // is row 5, column 10. The final M is a press and m a release; both must survive, or a quick
  // click would be lost.
  d.Feed("\x1b[<0;10;5M\x1b[<0;10;5m", 0);  // a quick click in one read
  EXPECT_EQ(d.MouseChanges(), (std::vector<MouseChange>{{5, 10, true, false}, {5, 10, false, false}}));
  d.Clear();
  // The drag only moves the pointer, as no press came before it, and the wheel gives no change.
  // The right button stays down through the motion and the Clear that follows, so the X10 reports
  // below still show it.
  d.Feed("\x1b[<32;11;5M\x1b[<2;11;5M\x1b[<64;11;5M\x1b[<35;12;6M", 0);  // drag, right press, wheel, motion
  EXPECT_EQ(d.MouseChanges(), (std::vector<MouseChange>{{5, 11, false, false}, {5, 11, false, true}, {6, 12, false, true}}));
  EXPECT_TRUE(d.KeyStrings().empty());
  d.Clear();
  // X10 adds 32 to each value: 25h is column 5, 26h is row 6, a space is button 0 and '#' is 3,
  // the release. That release names no button; here it lifts the left and keeps the right.
  d.Feed("\x1b[M \x25\x26\x1b[M#\x25\x26", 0);  // X10 press and release at (6, 5)
  EXPECT_EQ(d.MouseChanges(), (std::vector<MouseChange>{{6, 5, true, true}, {6, 5, false, true}}));
}

TEST(Keyboard, KeyReadReturnsAtOnceAndInsertToggles) {
  TestScreen ts;
  EXPECT_EQ(KeyRead(), "");
  EXPECT_EQ(ShiftFlag(7), common::kFalse);
  ts.terminal.PushKeys("\x1b[2~");
  EXPECT_EQ(KeyRead(), key::kIns);
  // Reading Ins both delivers the key and flips flag 7; other bits, even out of range, read as
  // false.
  EXPECT_EQ(ShiftFlag(7), common::kTrue);
  ts.terminal.PushKeys("\x1b[2~");
  EXPECT_EQ(KeyRead(), key::kIns);
  EXPECT_EQ(ShiftFlag(7), common::kFalse);
  for (int bit : {-1, 0, 6, 8}) EXPECT_EQ(ShiftFlag(bit), common::kFalse);
}

TEST(Keyboard, TheTerminalsDeclaredKeysAreRead) {
  TestScreen ts;
  ts.terminal.declared = {{"\x1b\t", key::kShiftTab}};
  AttachTerminal(ts.terminal);
  ts.terminal.PushKeys("\x1b\tx");
  EXPECT_EQ(KeyRead(), key::kShiftTab);
  EXPECT_EQ(KeyRead(), "x");
}

TEST(Keyboard, LoneEscArrivesAfterTheWaitTimesOut) {
  TestScreen ts;
  ts.terminal.PushKeys("\x1b");
  EXPECT_EQ(KeyRead(), "");
  WaitForInput(1000);  // sleeps only until the Esc is due
  // The test clock is taken to start at 1,000,000 ms, so the difference is the time slept.
  EXPECT_LE(ts.clock.NowMs() - 1'000'000, kEscTimeoutMs);
  EXPECT_EQ(KeyRead(), key::kEsc);
}

TEST(Keyboard, WhileTheScreenCannotBeSeenInputOnlyRingsTheBell) {
  TestScreen ts;
  ts.terminal.visible = false;
  ts.terminal.PushKeys("smith\r\x1b[");  // ends in half a key
  EXPECT_EQ(KeyRead(), "");
  // One ring for the whole batch, not one for each key.
  EXPECT_EQ(ts.terminal.bells, 1);
  ts.terminal.PushMouse(5, 5, true);
  int row = 0, col = 0, left = 0, right = 0;
  MouseReset();
  MousePoll(row, col, left, right);
  EXPECT_EQ(left, common::kFalse);
  EXPECT_EQ(ts.terminal.bells, 2);
  ts.terminal.visible = true;
  EXPECT_EQ(KeyRead(), "");
  // The half sequence read while hidden must be forgotten, or this 'A' would complete it.
  ts.terminal.PushKeys("A");
  EXPECT_EQ(KeyRead(), "A");  // not the rest of an Up
  EXPECT_EQ(ts.terminal.bells, 2);
}

TEST(Keyboard, WaitingOnAnEmptyScriptEndsTheTest) {
  TestScreen ts;
  // Throwing here makes a test that runs out of input fail instead of hanging.
  EXPECT_THROW(WaitForInput(100), ScriptExhausted);
}

}  // namespace
}  // namespace screen

namespace screen {
namespace {

TEST(Keyboard, KeysAndClicksAreTakenInTheOrderTheyCame) {
  TestScreen ts;
  MouseReset();
  ts.terminal.PushKeys("ab");
  ts.terminal.PushMouse(5, 5, true);
  ts.terminal.PushMouse(5, 5, false);
  ts.terminal.PushKeys("c");
  int row = 0, col = 0, left = 0, right = 0;
  // With "a" at the front of the queue the poll takes nothing and reports the button as up.
  MousePoll(row, col, left, right);
  EXPECT_EQ(left, common::kFalse);  // the press waits behind the keys typed first
  EXPECT_EQ(KeyRead(), "a");
  EXPECT_EQ(KeyRead(), "b");
  EXPECT_EQ(KeyRead(), "");  // and "c" waits behind the click
  MousePoll(row, col, left, right);
  EXPECT_EQ(left, common::kTrue);
  ts.terminal.PushKeys("d");
  // The release is still ahead of "c", so no key comes until it has been polled.
  EXPECT_EQ(KeyRead(), "");
  MousePoll(row, col, left, right);
  EXPECT_EQ(left, common::kFalse);
  EXPECT_EQ(KeyRead(), "c");
  EXPECT_EQ(KeyRead(), "d");
}

TEST(Keyboard, AHeldButtonsChangesPassAWaitingKey) {
  TestScreen ts;
  MouseReset();
  ts.terminal.PushMouse(5, 5, true);
  ts.terminal.PushKeys("x");
  ts.terminal.PushMouse(6, 5, true);
  ts.terminal.PushMouse(6, 5, false);
  int row = 0, col = 0, left = 0, right = 0;
  // Takes the press. From then on the button is held, and the next two polls may go past "x" for
  // the move and the release.
  MousePoll(row, col, left, right);
  MousePoll(row, col, left, right);
  EXPECT_EQ(row, 6);
  MousePoll(row, col, left, right);
  EXPECT_EQ(left, common::kFalse);  // the release is never stuck behind a key
  EXPECT_EQ(KeyRead(), "x");
}

TEST(Keyboard, KeyWaitConsumesOneKeyAndIgnoresTheMouse) {
  TestScreen ts;
  MouseReset();
  ts.terminal.PushMouse(5, 5, true);
  ts.terminal.PushMouse(5, 5, false);
  ts.terminal.PushKeys("\x1b[Ax");
  // Passes over the press and release to reach the Up, and leaves "x" for the next read.
  EXPECT_EQ(KeyWait(), key::kUp);
  EXPECT_EQ(KeyRead(), "x");
  int row = 0, col = 0, left = 0, right = 0;
  MousePoll(row, col, left, right);
  EXPECT_EQ(left, common::kFalse);  // the click was taken in by the wait
  EXPECT_EQ(row, 5);
}

}  // namespace
}  // namespace screen

namespace screen {
namespace {

TEST(KeyDecoder, MouseReportsOffAnyScreenAreDroppedOrKeptFarOff) {
  KeyDecoder d;
  // Rows and columns count from 1, so a zero is dropped, as are empty fields and a column too
  // large for an int.
  d.Feed("\x1b[<0;0;5M\x1b[<0;5;0M\x1b[<;;M\x1b[<0;99999999999;5M", 0);
  EXPECT_TRUE(d.Events().empty());
  // The largest int still parses, so the report is kept, but its column must be capped at 10000 or
  // less.
  d.Feed("\x1b[<0;2147483647;5M", 0);
  ASSERT_EQ(d.MouseChanges().size(), 1u);
  EXPECT_LE(d.MouseChanges()[0].col, 10000);
}

}  // namespace
}  // namespace screen
