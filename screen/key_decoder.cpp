#include "screen/internal/key_decoder.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "screen/cp437.h"
#include "screen/keyboard.h"

namespace screen {
namespace {

// Bytes after the ESC, its "[" included, that one of ours may take.
constexpr std::size_t kMaxSequence = 33;
// "[M" and the button, column and row bytes.
constexpr std::size_t kX10Length = 5;
// A column of 10000 becomes 79992 virtual pixels in the mouse driver, so its arithmetic stays far
// from overflow.
constexpr int kFarCell = 10000;

// How the common forms read the bytes after an ESC: a CSI sequence ("["
// parameters and a final byte), an SS3 one ("O" and one byte), an X10
// mouse report ("[M" and three raw bytes), or anything else, which is one
// byte long and no key.
struct Reading {
  enum Kind { kMore, kEnd, kX10 } kind = kMore;
  std::size_t length = 0;  // of kEnd: the bytes it took
};

Reading CommonReading(std::string_view seq) {
  if (seq.empty()) return {};
  if (seq[0] == 'O') return seq.size() < 2 ? Reading{} : Reading{Reading::kEnd, 2};
  if (seq[0] != '[') return {Reading::kEnd, 1};
  for (std::size_t i = 1; i < seq.size(); ++i) {
    const auto b = static_cast<unsigned char>(seq[i]);
    if (i == 1 && b == 'M') return {Reading::kX10};
    if (i == 1 && b == '[') continue;  // the Linux console's F keys: "[[" and a letter
    // A final byte ends it; a control byte breaks it off.
    if (b < 0x20 || (b >= 0x40 && b <= 0x7E)) return {Reading::kEnd, i + 1};
  }
  return {};
}

// Splits at ';'. from_chars leaves value at 0 for an empty field or a number too large for int:
// "1;5" gives {1, 5}, "5;" gives {5, 0} and "" gives {0}. The result is never empty, which
// FinishCsi relies on when it reads params[0].
std::vector<int> Params(std::string_view text) {
  std::vector<int> params;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    int value = 0;
    std::from_chars(text.data() + start, text.data() + end, value);
    params.push_back(value);
    start = end + 1;
  }
  return params;
}

// Keys of "ESC [ n ~" and "ESC [ 1 ; m X" forms; "" for one we do not use.
std::string TildeKey(int code, int modifier) {
  switch (code) {
    case 1: case 7: return key::kHome;
    case 2: return key::kIns;
    case 3: return key::kDel;
    case 4: case 8: return modifier == 5 ? key::kCtrlEnd : key::kEnd;
    case 5: return key::kPgUp;
    case 6: return key::kPgDn;
    case 11: return key::kF1;
    default: return {};
  }
}

std::string FinalKey(char final, int modifier) {
  switch (final) {
    case 'A': return key::kUp;
    case 'B': return key::kDown;
    case 'C': return key::kRight;
    case 'D': return key::kLeft;
    case 'H': return key::kHome;
    case 'F': return modifier == 5 ? key::kCtrlEnd : key::kEnd;
    // Modifier 5 is Ctrl; 0 and 1 both count as no modifier. F1 with a modifier held gives no key.
    case 'P': return modifier <= 1 ? key::kF1 : std::string();
    case 'Z': return key::kShiftTab;
    default: return {};
  }
}

}  // namespace

std::vector<std::string> KeyDecoder::KeyStrings() const {
  std::vector<std::string> keys;
  for (const Input& e : events_) {
    if (!e.mouse) keys.push_back(e.key);
  }
  return keys;
}

std::vector<MouseChange> KeyDecoder::MouseChanges() const {
  std::vector<MouseChange> changes;
  for (const Input& e : events_) {
    if (e.mouse) changes.push_back(*e.mouse);
  }
  return changes;
}

void KeyDecoder::Clear() {
  events_.clear();
  Ground();
  utf8Left_ = 0;
}

void KeyDecoder::SetDeclared(const std::vector<DeclaredKey>& keys) {
  declared_.clear();
  for (const DeclaredKey& k : keys) {
    if (k.bytes.size() >= 2 && k.bytes[0] == '\x1b') declared_.push_back({k.bytes.substr(1), k.key});
  }
}

void KeyDecoder::Feed(std::string_view bytes, std::int64_t nowMs) {
  // What waited past its time-out is settled first: an Esc typed alone
  // and a key typed after it are two keys.
  Expire(nowMs);
  for (unsigned char b : bytes) {
    if (b == 0x1B && state_ != State::kX10) {
      // A new escape ends whatever came before it: a lone Esc is a key, a
      // broken sequence is dropped.
      if (state_ == State::kEsc && seq_.empty() && !overlong_) PushKey(key::kEsc);
      Ground();
      state_ = State::kEsc;
      utf8Left_ = 0;
      escAt_ = nowMs;
      continue;
    }
    Byte(b);
  }
}

void KeyDecoder::Expire(std::int64_t nowMs) {
  if (state_ == State::kGround || nowMs - escAt_ < kEscTimeoutMs) return;
  const bool lone = state_ == State::kEsc && seq_.empty() && !overlong_;
  Ground();
  if (lone) PushKey(key::kEsc);
}

std::optional<std::int64_t> KeyDecoder::Deadline() const {
  if (state_ == State::kGround) return std::nullopt;
  return escAt_ + kEscTimeoutMs;
}

void KeyDecoder::Ground() {
  state_ = State::kGround;
  seq_.clear();
  overlong_ = false;
}

void KeyDecoder::Byte(unsigned char b) {
  switch (state_) {
    case State::kGround:
      Text(b);
      return;
    case State::kEsc:
      EscByte(b);
      return;
    case State::kX10:
      seq_.push_back(static_cast<char>(b));
      if (seq_.size() == kX10Length) {
        FinishX10Mouse();
        Ground();
      }
      return;
  }
}

void KeyDecoder::EscByte(unsigned char b) {
  if (overlong_) {
    // Too long to be one of ours: swallowed whole, up to its end.
    if (b < 0x20 || (b >= 0x40 && b <= 0x7E)) Ground();
    return;
  }
  seq_.push_back(static_cast<char>(b));
  if (const std::string* key = DeclaredAs(seq_)) {
    PushKey(*key);
    Ground();
    return;
  }
  if (DeclaredBeginsWith(seq_)) return;
  const Reading r = CommonReading(seq_);
  if (r.kind == Reading::kX10) {
    state_ = State::kX10;
  } else if (r.kind == Reading::kEnd) {
    Finish(r.length);
  } else if (seq_.size() > kMaxSequence) {
    overlong_ = true;
    seq_.clear();
  }
}

void KeyDecoder::Finish(std::size_t length) {
  const std::string seq = seq_.substr(0, length);
  const std::string rest = seq_.substr(length);
  Ground();
  if (seq[0] == 'O') {
    FinishSs3(static_cast<unsigned char>(seq[1]));
  } else if (seq[0] == '[') {
    FinishCsi(seq.substr(1));
  }
  // Anything else is an ESC and a byte that begins no sequence we know: no
  // key at all (Alt and a letter, say, or a key of another terminal).
  for (unsigned char b : rest) Byte(b);
}

const std::string* KeyDecoder::DeclaredAs(std::string_view seq) const {
  for (const DeclaredKey& k : declared_) {
    if (k.bytes == seq) return &k.key;
  }
  return nullptr;
}

bool KeyDecoder::DeclaredBeginsWith(std::string_view seq) const {
  for (const DeclaredKey& k : declared_) {
    if (k.bytes.size() > seq.size() && std::string_view(k.bytes).starts_with(seq)) return true;
  }
  return false;
}

// Collects a UTF-8 character over several calls. C3 A9 starts with 3 and one byte to go, then
// gives 3 * 64 + 0x29 = 0xE9, which is looked up in CP437. A character without a match, or whose
// match is a control code, gives no key; a stray continuation byte is ignored.
void KeyDecoder::Text(unsigned char b) {
  if (utf8_ && utf8Left_ > 0) {
    if ((b & 0xC0) == 0x80) {
      codepoint_ = (codepoint_ << 6) | (b & 0x3F);
      if (--utf8Left_ == 0) {
        if (const auto c = UnicodeToCp437(codepoint_); c && *c >= 0x20) {
          PushKey(std::string(1, static_cast<char>(*c)));
        }
      }
      return;
    }
    utf8Left_ = 0;  // malformed: drop the partial character
  }
  if (b == 0x7F || b == 0x08) {
    PushKey(key::kBackspace);
  } else if (b == 0x0A) {
    PushKey(key::kEnter);
  } else if (b == 0x00) {
    // Ctrl+Space: no key of ours, and a lone zero byte is no key string.
  } else if (b < 0x80 || !utf8_) {
    // CR and Tab pass here too and already equal key::kEnter and key::kTab.
    PushKey(std::string(1, static_cast<char>(b)));
  } else if ((b & 0xE0) == 0xC0) {
    codepoint_ = b & 0x1F;
    utf8Left_ = 1;
  } else if ((b & 0xF0) == 0xE0) {
    codepoint_ = b & 0x0F;
    utf8Left_ = 2;
  } else if ((b & 0xF8) == 0xF0) {
    codepoint_ = b & 0x07;
    utf8Left_ = 3;
  }
}

void KeyDecoder::FinishSs3(unsigned char final) {
  if (final == 'M') {
    PushKey(key::kEnter);  // the keypad's
    return;
  }
  const std::string k = FinalKey(static_cast<char>(final), 1);
  if (!k.empty() && final != 'Z') PushKey(k);
}

void KeyDecoder::FinishCsi(const std::string& seq) {
  if (seq.empty()) return;
  const char final = seq.back();
  if (seq.front() == '<' && (final == 'M' || final == 'm')) {
    FinishSgrMouse(std::string_view(seq).substr(1, seq.size() - 2), final == 'm');
    return;
  }
  if (seq.front() == '[' && seq.size() == 2) {
    // The Linux console's F1: ESC [ [ A.
    if (final == 'A') PushKey(key::kF1);
    return;
  }
  const std::string_view body(seq.data(), seq.size() - 1);
  if (body.find_first_not_of("0123456789;") != std::string_view::npos) return;
  const std::vector<int> params = Params(body);
  const int modifier = params.size() > 1 ? params[1] : 1;
  const std::string k = final == '~' ? TildeKey(params[0], modifier) : FinalKey(final, modifier);
  if (!k.empty()) PushKey(k);
}

void KeyDecoder::FinishSgrMouse(std::string_view body, bool release) {
  if (body.find_first_not_of("0123456789;") != std::string_view::npos) return;
  const std::vector<int> p = Params(body);
  if (p.size() != 3) return;
  Button(p[0], release, p[1], p[2]);
}

void KeyDecoder::FinishX10Mouse() {
  const auto code = static_cast<unsigned char>(seq_[2]) - 32;
  const int col = static_cast<unsigned char>(seq_[3]) - 32;
  const int row = static_cast<unsigned char>(seq_[4]) - 32;
  if (code < 0 || col < 1 || row < 1) return;
  // X10 reports a release of any button as button code 3.
  const bool release = (code & 3) == 3 && (code & 64) == 0;
  Button(release ? (pointer_.left ? 0 : 2) | (code & ~3) : code, release, col, row);
}

void KeyDecoder::Button(int code, bool release, int col, int row) {
  if (code & 64) return;  // wheel
  // A report outside any screen is broken; a huge one is kept far off it.
  if (col < 1 || row < 1) return;
  col = std::min(col, kFarCell);
  row = std::min(row, kFarCell);
  MouseChange next = pointer_;
  next.col = col;
  next.row = row;
  // Bit 32 marks motion, which leaves the buttons as they were. The middle button, code 1, changes
  // only the position.
  if ((code & 32) == 0) {
    const int button = code & 3;
    if (button == 0) next.left = !release;
    if (button == 2) next.right = !release;
  }
  // A report that changes nothing, such as motion within one cell, is not queued.
  if (next == pointer_) return;
  pointer_ = next;
  events_.push_back(Input{{}, next});
}

}  // namespace screen
