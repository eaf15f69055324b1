// Turns raw terminal input bytes into key strings and mouse changes: the
// sequences the terminal's entry declares for keys, the common escape
// sequences of xterm, VT terminals, the Linux console and rxvt, SGR and
// X10 mouse reports, and UTF-8 text (or raw bytes outside a UTF-8 locale).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/terminal.h"

namespace screen {

struct MouseChange {
  int row = 1;  // 1-based cell, unclamped
  int col = 1;
  bool left = false;
  bool right = false;
  bool operator==(const MouseChange&) const = default;
};

// One decoded input: a key string, or a mouse change when mouse is set.
struct Input {
  std::string key;
  std::optional<MouseChange> mouse;
};

// A terminal sends a key's sequence in one write, so a lone Esc is taken
// as the key after this long, well inside the 50 ms a user may wait for it
// once tmux or the terminal has had its own share.
inline constexpr int kEscTimeoutMs = 25;

class KeyDecoder {
 public:
  KeyDecoder() = default;
  explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

  // Keys the terminal declares; a sequence of these is read as its key
  // before the common forms are tried. Those not beginning with ESC are
  // left out.
  void SetDeclared(const std::vector<DeclaredKey>& keys);

  // An ESC and what follows it is a key, a mouse report or nothing: never
  // Esc followed by another key.
  void Feed(std::string_view bytes, std::int64_t nowMs);
  // Settles a pending lone Esc (or drops a broken sequence) once it is old.
  void Expire(std::int64_t nowMs);
  // When Expire should next be called; nullopt when nothing is pending.
  std::optional<std::int64_t> Deadline() const;

  // Keys and mouse changes in the order they arrived.
  std::deque<Input>& Events() { return events_; }
  std::vector<std::string> KeyStrings() const;
  std::vector<MouseChange> MouseChanges() const;
  void SetUtf8(bool utf8) { utf8_ = utf8; }
  void Clear();

 private:
  void Byte(unsigned char b);
  void EscByte(unsigned char b);
  void Text(unsigned char b);
  // Ends the sequence as its first `length` bytes of seq_ read; what came
  // after them is input of its own.
  void Finish(std::size_t length);
  void FinishCsi(const std::string& body);
  void FinishSs3(unsigned char final);
  void FinishSgrMouse(std::string_view body, bool release);
  void FinishX10Mouse();
  void Button(int code, bool release, int col, int row);
  void Ground();
  const std::string* DeclaredAs(std::string_view seq) const;
  bool DeclaredBeginsWith(std::string_view seq) const;

  enum class State { kGround, kEsc, kX10 };
  State state_ = State::kGround;
  std::string seq_;  // bytes of the sequence after ESC
  bool overlong_ = false;  // a sequence past kMaxSequence, dropped up to its end
  std::vector<DeclaredKey> declared_;  // bytes after the ESC
  std::int64_t escAt_ = 0;
  bool utf8_ = true;
  char32_t codepoint_ = 0;
  int utf8Left_ = 0;
  MouseChange pointer_;
  void PushKey(std::string key) { events_.push_back(Input{std::move(key), std::nullopt}); }
  std::deque<Input> events_;
};

}  // namespace screen
