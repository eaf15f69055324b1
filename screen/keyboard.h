// Key strings: "" when no key waits, one CP437 byte for an ordinary key,
// a zero byte and the scan code for an extended key.
#pragma once

#include <string>

namespace screen {

namespace key {
inline const std::string kEnter = "\x0D";
inline const std::string kTab = "\x09";
inline const std::string kEsc = "\x1B";
inline const std::string kBackspace = "\x08";
inline const std::string kShiftTab = std::string("\0\x0F", 2);
inline const std::string kF1 = std::string("\0;", 2);
inline const std::string kUp = std::string("\0H", 2);
inline const std::string kDown = std::string("\0P", 2);
inline const std::string kLeft = std::string("\0K", 2);
inline const std::string kRight = std::string("\0M", 2);
inline const std::string kHome = std::string("\0G", 2);
inline const std::string kEnd = std::string("\0O", 2);
inline const std::string kPgUp = std::string("\0I", 2);
inline const std::string kPgDn = std::string("\0Q", 2);
inline const std::string kIns = std::string("\0R", 2);
inline const std::string kDel = std::string("\0S", 2);
inline const std::string kCtrlEnd = std::string("\0u", 2);
}  // namespace key

inline constexpr int kInsertBit = 7;

// The next waiting key string, or "" at once.
std::string KeyRead();
// kTrue when the bit of the shift state is set; only bit 7 (Insert) is kept.
int ShiftFlag(int bit);
// Blocks until a key arrives and returns it; mouse changes that arrive
// meanwhile are taken in and ignored, so no stale click outlives the wait.
std::string KeyWait();
// Drops every waiting key and mouse change.
void InputDiscard();
// Whether a lone Esc, or the start of a sequence, waits for its time-out
// to settle.
bool InputSettling();

}  // namespace screen
