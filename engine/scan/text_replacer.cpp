#include "engine/scan/text_replacer.h"

#include <algorithm>

#include "engine/files/name_match.h"
#include "engine/scan/vector_path.h"

namespace engine {
namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

std::vector<int> FallbackTable(const std::string& pattern) {
  std::vector<int> table(pattern.size(), 0);
  for (std::size_t i = 1, k = 0; i < pattern.size(); ++i) {
    while (k > 0 && pattern[i] != pattern[k]) k = static_cast<std::size_t>(table[k - 1]);
    if (pattern[i] == pattern[k]) ++k;
    table[i] = static_cast<int>(k);
  }
  return table;
}

}  // namespace

TextReplacer::TextReplacer(std::string_view search, std::string_view replacement, TextSink* sink)
    : replacement_(replacement), sink_(sink) {
  for (char c : search) pattern_.push_back(static_cast<char>(FoldCase(static_cast<unsigned char>(c))));
  fallback_ = FallbackTable(pattern_);
  // A search with a line end in it is matched a byte at a time: where its
  // hits may lie depends on where the lines end.
  if (!pattern_.empty() && Scannable(search)) {
    probe_ = ProbeFor(pattern_);
    findEvent_ = EventFinderFor(ActiveVectorPath(), sink != nullptr);
    // A search with a NUL or 1Ah in it never matches: the text has neither.
    wholeHits_ = pattern_.find_first_of(std::string_view("\0\x1a", 2)) == std::string::npos;
  }
}

bool TextReplacer::Scannable(std::string_view search) { return search.find_first_of("\r\n") == std::string_view::npos; }

bool TextReplacer::Feed(const char* data, std::size_t size) {
  if (ended_ || found_) return false;
  block_ = reinterpret_cast<const unsigned char*>(data);
  emitFrom_ = 0;
  lineKnownAt_ = 0;
  clearUntil_ = 0;
  // Positions before this may be searched: every test stays inside the block.
  const std::size_t limit = findEvent_ && size > probe_.reach ? size - probe_.reach : 0;
  for (std::size_t at = 0; at < size; ++at) {
    if (at < limit && matched_ == 0 && line_ != Line::AfterCr && WindowClear(at)) {
      const std::size_t event = findEvent_(probe_, block_, at, limit);
      clearUntil_ = std::max(clearUntil_, event + probe_.last.offset);
      SyncLine(event);
      at = event;
      if (TakeWholeHit(at, size)) {
        if (found_) return false;
        at += pattern_.size() - 1;
        continue;
      }
    }
    if (!Step(at)) return false;
  }
  SyncLine(size);
  Emit(size);
  return true;
}

bool TextReplacer::Step(std::size_t at) {
  switch (block_[at]) {
    case kEndOfText:
      Emit(at);
      ended_ = true;
      return false;
    case 0:
      Emit(at);
      emitFrom_ = at + 1;
      lineKnownAt_ = at + 1;
      nulSinceLineEnd_ = true;
      return true;
    default:
      Consume(at);
      return !found_;
  }
}

// A hit that lies whole in the block is taken at once. It holds no NUL or
// 1Ah, as the pattern holds none, and no CR or LF, so its line goes on.
bool TextReplacer::TakeWholeHit(std::size_t at, std::size_t size) {
  if (!wholeHits_ || size - at < pattern_.size()) return false;
  for (std::size_t i = 0; i < pattern_.size(); ++i) {
    if (static_cast<char>(FoldCase(block_[at + i])) != pattern_[i]) return false;
  }
  ++hits_;
  if (!sink_) {
    found_ = true;
    return true;
  }
  Emit(at);
  sink_->Append(replacement_);
  emitFrom_ = lineKnownAt_ = at + pattern_.size();
  line_ = Line::Middle;
  return true;
}

// Whether the bytes that a search from `at` reads before a hit's last byte
// hold no NUL and no 1Ah: the search itself sees those only in that place.
bool TextReplacer::WindowClear(std::size_t at) {
  const std::size_t needed = at + probe_.last.offset;
  std::size_t clear = std::max(clearUntil_, at);
  while (clear < needed && block_[clear] != 0 && block_[clear] != kEndOfText) ++clear;
  clearUntil_ = clear;
  return clear >= needed;
}

void TextReplacer::Consume(std::size_t at) {
  const unsigned char byte = block_[at];
  lineKnownAt_ = at + 1;
  if (!sink_) {
    Match(byte, at);
    return;
  }
  switch (line_) {
    case Line::AfterCr:
      if (byte == kLf) {
        line_ = Line::Start;
        nulSinceLineEnd_ = false;
        return;
      }
      // The line end had no LF of its own.
      Emit(at);
      sink_->Append("\n", 1);
      [[fallthrough]];
    case Line::Start:
    case Line::Middle:
      if (byte == kCr) {
        EndLine();
        return;
      }
      break;
    case Line::AfterLf:
      break;
  }
  line_ = byte == kLf ? Line::AfterLf : Line::Middle;
  Match(byte, at);
}

void TextReplacer::Match(unsigned char byte, std::size_t at) {
  const int size = static_cast<int>(pattern_.size());
  if (size == 0) return;
  const char folded = static_cast<char>(FoldCase(byte));
  int state = matched_;
  while (state > 0 && pattern_[static_cast<std::size_t>(state)] != folded) state = fallback_[state - 1];
  if (pattern_[static_cast<std::size_t>(state)] == folded) ++state;
  if (state == 0 && matched_ == 0) return;  // an ordinary byte: it stays in the span to write
  if (!sink_) {
    if (state == size) {
      ++hits_;
      found_ = true;
      state = 0;
    }
    matched_ = state;
    return;
  }
  if (matched_ == 0) Emit(at);
  held_.push_back(static_cast<char>(byte));
  emitFrom_ = at + 1;
  const std::size_t released = held_.size() - static_cast<std::size_t>(state);
  sink_->Append(held_.data(), released);
  held_.erase(0, released);
  if (state == size) {
    held_.clear();
    sink_->Append(replacement_);
    ++hits_;
    state = 0;
  }
  matched_ = state;
}

void TextReplacer::EndLine() {
  ReleaseHeld();
  line_ = Line::AfterCr;
  nulSinceLineEnd_ = false;
}

// Brings line_ up to `at` over bytes that were passed by without a look:
// they hold no event, so every line-ending CR among them has its LF.
void TextReplacer::SyncLine(std::size_t at) {
  if (!sink_ || lineKnownAt_ >= at) return;
  std::size_t from = at;
  while (from > lineKnownAt_ && (block_[from - 1] == kCr || block_[from - 1] == kLf)) --from;
  Line line = from > lineKnownAt_ ? Line::Middle : line_;
  for (; from < at; ++from) {
    const bool cr = block_[from] == kCr;
    if (line == Line::AfterLf) {
      line = cr ? Line::Middle : Line::AfterLf;
    } else if (cr) {
      line = Line::AfterCr;
      nulSinceLineEnd_ = false;
    } else if (line == Line::AfterCr) {
      line = Line::Start;
      nulSinceLineEnd_ = false;
    } else {
      line = Line::AfterLf;
    }
  }
  line_ = line;
  lineKnownAt_ = at;
}

void TextReplacer::Emit(std::size_t upTo) {
  if (sink_ && upTo > emitFrom_) sink_->Append(reinterpret_cast<const char*>(block_ + emitFrom_), upTo - emitFrom_);
  emitFrom_ = std::max(emitFrom_, upTo);
}

void TextReplacer::ReleaseHeld() {
  if (!held_.empty()) sink_->Append(held_);
  held_.clear();
  matched_ = 0;
}

void TextReplacer::Finish() {
  if (!sink_) return;
  ReleaseHeld();
  switch (line_) {
    case Line::AfterCr:
      sink_->Append("\n", 1);
      if (nulSinceLineEnd_) sink_->Append("\r\n", 2);
      break;
    case Line::Start:
      if (nulSinceLineEnd_) sink_->Append("\r\n", 2);
      break;
    case Line::Middle:
    case Line::AfterLf:
      sink_->Append("\r\n", 2);
      break;
  }
}

}  // namespace engine
