// What a terminal's terminfo entry tells about its mouse reports and the
// keys it sends, worked out from the entry's capabilities alone, so that
// it holds without the terminal.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "screen/terminal.h"

namespace screen::detail {

// A string capability of the entry by its name, or null where it has none.
using Capabilities = std::function<const char*(const char* name)>;

// How the terminal reports the mouse: not at all, or button presses, drags
// and releases as "ESC [ M" and three bytes, or in SGR form "ESC [ < ...".
enum class MouseProtocol { kNone, kX10, kSgr };

// By kmous, the sequence a mouse report begins with, and XM, the switch
// that curses would send, where it turns SGR reports on.
MouseProtocol MouseProtocolOf(const Capabilities& entry);
// What switches the reports of that protocol on and off; empty for kNone.
std::string MouseOn(MouseProtocol protocol);
std::string MouseOff(MouseProtocol protocol);

// The keys the program uses, by the sequences the entry declares for them.
// Only sequences that begin with ESC: a single byte is a key of its own
// whatever the entry says (Backspace, Tab, Enter).
std::vector<DeclaredKey> DeclaredKeysOf(const Capabilities& entry);

}  // namespace screen::detail
