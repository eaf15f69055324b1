// Terminal input of any shape through screen::KeyDecoder, fed in random
// pieces with random pauses as the input pump would feed it, and then
// through KeyRead and MousePoll as the program reads it.
//
// Input: four seed bytes (bit 0 of the first set: a terminal outside a
// UTF-8 locale), then the raw terminal bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "screen/cp437.h"
#include "screen/internal/key_decoder.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"
#include "tests/support/test_screen.h"

namespace {

using fuzz::Require;
using screen::KeyDecoder;

constexpr std::size_t kSeedBytes = 4;

using Output = std::vector<screen::Input>;

bool IsKeyString(const std::string& k) {
  namespace key = screen::key;
  static const std::array<const std::string*, 13> kExtended = {
      &key::kShiftTab, &key::kF1,   &key::kUp,   &key::kDown, &key::kLeft, &key::kRight,  &key::kHome,
      &key::kEnd,      &key::kPgUp, &key::kPgDn, &key::kIns,  &key::kDel,  &key::kCtrlEnd};
  if (k.size() == 1) return k[0] != '\0';
  return std::any_of(kExtended.begin(), kExtended.end(), [&](const std::string* e) { return *e == k; });
}

bool IsPrintable(const std::string& k) { return k.size() == 1 && static_cast<unsigned char>(k[0]) >= 0x20; }

// The CP437 bytes of the printable characters in the input, in order: all
// that typing could have put there. UTF-8 is read as leniently as the
// screen's own converter reads it (a lead byte and its continuation bytes).
std::string PrintableCharacters(std::string_view bytes, bool utf8) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (!utf8 || b < 0x80) {
      if (b >= 0x20 && b != 0x7F) out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const std::size_t length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    char32_t codepoint = b & (0x7F >> length);
    bool whole = length > 0 && i + length <= bytes.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      whole = (next & 0xC0) == 0x80;
      codepoint = codepoint << 6 | (next & 0x3F);
    }
    if (!whole) {
      ++i;
      continue;
    }
    if (const auto c = screen::UnicodeToCp437(codepoint); c && *c >= 0x20) out.push_back(static_cast<char>(*c));
    i += length;
  }
  return out;
}

bool IsSubsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (char c : part) {
    at = whole.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

void Take(KeyDecoder& decoder, Output& out) {
  for (screen::Input& e : decoder.Events()) {
    if (e.mouse) {
      Require(e.mouse->row >= 1 && e.mouse->col >= 1, "mouse changes lie on cells from (1, 1) on");
    } else {
      Require(IsKeyString(e.key), "every key is a key string or one non-zero byte");
    }
    out.push_back(std::move(e));
  }
  decoder.Events().clear();
}

// Wakes at every deadline up to `until`, as a program waiting for input
// would; each wake-up must settle what was pending, or the wait would spin.
void ExpireUntil(KeyDecoder& decoder, std::int64_t until) {
  while (const auto deadline = decoder.Deadline()) {
    if (*deadline > until) return;
    decoder.Expire(*deadline);
    const auto next = decoder.Deadline();
    Require(!next || *next > *deadline, "a wake-up at the deadline settles what was pending");
  }
}

std::int64_t Gap(fuzz::Random& random) {
  switch (random.Below(8)) {
    case 0: return static_cast<std::int64_t>(random.Below(screen::kEscTimeoutMs));
    case 1: return screen::kEscTimeoutMs - 1 + static_cast<std::int64_t>(random.Below(3));
    case 2: return screen::kEscTimeoutMs + static_cast<std::int64_t>(random.Below(2000));
    default: return 0;
  }
}

bool Same(const Output& a, const Output& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const screen::Input& x, const screen::Input& y) { return x.key == y.key && x.mouse == y.mouse; });
}

// The bytes as the program takes them, through KeyRead and MousePoll in
// turn: each pair of calls takes at least the next input, the keys come in
// the decoder's order, and every poll lies on the screen.
void ReadThroughScreen(std::string_view input, bool utf8, const Output& decoded) {
  std::vector<std::string> expected;
  for (const screen::Input& e : decoded) {
    if (!e.mouse) expected.push_back(e.key);
  }
  screen::TestScreen testScreen;
  testScreen.terminal.utf8 = utf8;
  screen::AttachTerminal(testScreen.terminal);
  screen::MouseReset();
  testScreen.terminal.PushKeys(std::string(input));
  std::vector<std::string> keys;
  for (std::size_t calls = 0; calls <= 2 * decoded.size() + 2; ++calls) {
    if (calls == decoded.size() + 1) testScreen.clock.Advance(screen::kEscTimeoutMs);
    if (std::string k = screen::KeyRead(); !k.empty()) keys.push_back(std::move(k));
    int row = 0, col = 0, left = 0, right = 0;
    screen::MousePoll(row, col, left, right);
    Require(row >= 1 && row <= screen::kRows && col >= 1 && col <= screen::kCols, "MousePoll reports a cell");
  }
  Require(keys == expected, "KeyRead gives the decoded keys in order");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSeedBytes) return 0;
  const bool utf8 = (data[0] & 1) == 0;
  fuzz::Random random(fuzz::SeedOf(data));
  const std::string_view input(reinterpret_cast<const char*>(data) + kSeedBytes, size - kSeedBytes);

  // The pieces and pauses of this run.
  const std::size_t longest = 1 + random.Below(random.Below(4) == 0 ? input.size() + 1 : 8);
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t length = std::min(input.size() - at, 1 + random.Below(longest));
    pieces.push_back(input.substr(at, length));
    at += length;
  }

  KeyDecoder timed(utf8);
  Output out;
  std::int64_t now = 0;
  for (std::string_view piece : pieces) {
    const std::int64_t next = now + Gap(random);
    ExpireUntil(timed, next);
    now = next;
    timed.Feed(piece, now);
    timed.Expire(now);
    Take(timed, out);
  }
  ExpireUntil(timed, now + screen::kEscTimeoutMs);
  Require(!timed.Deadline(), "nothing stays pending once its time is up");
  Take(timed, out);
  Require(out.size() <= input.size(), "every key and mouse change uses up input");

  std::string printable;
  for (const screen::Input& e : out) {
    if (!e.mouse && IsPrintable(e.key)) printable += e.key;
  }
  const std::string typed = PrintableCharacters(input, utf8);
  Require(IsSubsequence(printable, typed), "a printable key comes from a printable input character");
  if (input.find('\x1B') == std::string_view::npos) {
    Require(printable == typed, "without escapes every printable character is a key");
  }

  // Without pauses the pieces make no difference.
  KeyDecoder split(utf8), whole(utf8);
  Output splitOut, wholeOut;
  for (std::string_view piece : pieces) {
    split.Feed(piece, 0);
    split.Expire(0);
  }
  split.Expire(screen::kEscTimeoutMs);
  whole.Feed(input, 0);
  whole.Expire(screen::kEscTimeoutMs);
  Take(split, splitOut);
  Take(whole, wholeOut);
  Require(Same(splitOut, wholeOut), "the split of the input into pieces does not matter");

  ReadThroughScreen(input, utf8, wholeOut);
  return 0;
}
