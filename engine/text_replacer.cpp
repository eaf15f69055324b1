/*
 * Replaces a search text, ignoring case, in text that arrives in blocks, and writes lines ended by
 * CR LF to a sink; without a sink it only looks for the first hit. Feed cuts the text at NUL bytes
 * into pieces, and ProcessPiece either skips ahead with NextEvent or takes one byte through
 * Consume. Bytes outside a partial match go out straight from the piece, while those of a partial
 * match wait in held_. Finish must follow the last Feed, to write what is held and the last line
 * end.
 */
#include "engine/internal/text_replacer.h"

#include <algorithm>
#include <cstring>

#include "engine/internal/name_match.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {
namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr std::size_t kGroup = 16;

unsigned char LowerOf(unsigned char upper) { return upper >= 'A' && upper <= 'Z' ? upper + ('a' - 'A') : upper; }

// Entry i is the length of the longest proper prefix of the pattern that also ends at i, so Match
// can fall back without rereading input. ABAC gives 0, 0, 1, 0.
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
    : replacement_(replacement), sink_(sink), lineAware_(!Scannable(search)) {
  for (char c : search) pattern_.push_back(static_cast<char>(FoldCase(static_cast<unsigned char>(c))));
  fallback_ = FallbackTable(pattern_);
  const auto first = pattern_.empty() ? 0 : static_cast<unsigned char>(pattern_.front());
  const auto last = pattern_.empty() ? 0 : static_cast<unsigned char>(pattern_.back());
  firstUpper_ = first;
  firstLower_ = LowerOf(first);
  lastUpper_ = last;
  lastLower_ = LowerOf(last);
}

// A scan follows no lines. That gives the same answer as a rewrite only if the search holds no CR
// or LF, since either byte then breaks a partial match by itself.
bool TextReplacer::Scannable(std::string_view search) { return search.find_first_of("\r\n") == std::string_view::npos; }

bool TextReplacer::Feed(const char* data, std::size_t size) {
  if (ended_ || found_) return false;
  const auto* end = static_cast<const char*>(std::memchr(data, kEndOfText, size));
  const std::size_t textSize = end ? static_cast<std::size_t>(end - data) : size;
  std::size_t at = 0;
  while (at < textSize) {
    const auto* nul = static_cast<const char*>(std::memchr(data + at, 0, textSize - at));
    const std::size_t pieceEnd = nul ? static_cast<std::size_t>(nul - data) : textSize;
    if (pieceEnd > at) {
      ProcessPiece(reinterpret_cast<const unsigned char*>(data + at), pieceEnd - at);
      if (found_) return false;
    }
    if (!nul) break;
    // Offsets count the text without its NULs: in AB, NUL, CD the NUL gets offset 2. A partial
    // match carries on across it.
    lastNulOffset_ = pieceOffset_;
    at = pieceEnd + 1;
  }
  ended_ = end != nullptr;
  return !ended_;
}

void TextReplacer::ProcessPiece(const unsigned char* piece, std::size_t size) {
  piece_ = piece;
  emitFrom_ = 0;
  lineKnownAt_ = 0;
  // NextEvent reads this far past a position: to the pattern's last byte, and at least to the next
  // byte for the CR test. With 40 bytes and a pattern of 5 the limit is 36, so a tail load ends at
  // byte 39 at the latest.
  const std::size_t reach = std::max<std::size_t>(pattern_.size(), 2) - 1;
  // Groups may be tested up to here: every load stays inside the piece.
  const std::size_t groupLimit = !lineAware_ && !pattern_.empty() && size > reach ? size - reach : 0;
  for (std::size_t at = 0; at < size; ++at) {
    // With a partial match or an open CR the very next byte matters, so nothing may be skipped
    // then.
    if (matched_ == 0 && line_ != Line::AfterCr && at + kGroup <= groupLimit) {
      const std::size_t event = NextEvent(at, groupLimit);
      if (event != at) {
        at = event;
        SyncLine(at);
      }
    }
    Consume(at);
    if (found_) return;
  }
  // piece_ points into the caller's block, so the line state and the unwritten bytes are settled
  // before returning.
  SyncLine(size);
  Emit(size);
  pieceOffset_ += static_cast<std::int64_t>(size);
}

// The first position from `from` on where a hit may start, or, when lines
// are kept, where a CR is not followed by an LF; otherwise the first
// position not tested, which lies less than one group before `limit`.
std::size_t TextReplacer::NextEvent(std::size_t from, std::size_t limit) const {
  const unsigned char* p = piece_;
  const std::size_t last = pattern_.size() - 1;
  const bool lines = sink_ != nullptr;
  std::size_t at = from;
#if defined(__SSE2__)
  const __m128i firstUpper = _mm_set1_epi8(static_cast<char>(firstUpper_));
  const __m128i firstLower = _mm_set1_epi8(static_cast<char>(firstLower_));
  const __m128i lastUpper = _mm_set1_epi8(static_cast<char>(lastUpper_));
  const __m128i lastLower = _mm_set1_epi8(static_cast<char>(lastLower_));
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  for (; at + kGroup <= limit; at += kGroup) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + last));
    // Only the first and last bytes are compared, so a candidate may be false; Match still checks
    // each byte.
    __m128i event = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(head, firstUpper), _mm_cmpeq_epi8(head, firstLower)),
                                  _mm_or_si128(_mm_cmpeq_epi8(tail, lastUpper), _mm_cmpeq_epi8(tail, lastLower)));
    if (lines) {
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
      event = _mm_or_si128(event, _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(head, cr)));
    }
    if (const int mask = _mm_movemask_epi8(event)) return at + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#else
  for (; at + kGroup <= limit; ++at) {
    const unsigned char head = p[at], tail = p[at + last];
    if ((head == firstUpper_ || head == firstLower_) && (tail == lastUpper_ || tail == lastLower_)) return at;
    if (lines && head == kCr && p[at + 1] != kLf) return at;
  }
#endif
  return at;
}

void TextReplacer::Consume(std::size_t at) {
  const unsigned char byte = piece_[at];
  lineKnownAt_ = at + 1;
  if (!sink_) {
    Match(byte, at);
    return;
  }
  switch (line_) {
    case Line::AfterCr:
      if (byte == kLf) {
        line_ = Line::Start;
        lineEndOffset_ = OffsetOf(at + 1);
        return;
      }
      // The line end had no LF of its own.
      Emit(at);
      sink_->Append("\n", 1);
      [[fallthrough]];
    case Line::Start:
    case Line::Middle:
      if (byte == kCr) {
        EndLine(at);
        return;
      }
      break;
    case Line::AfterLf:
      break;
  }
  // An LF without a line-ending CR before it is ordinary text, and so is a CR right behind it:
  // only in the other states does a CR end the line.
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
  // Between calls held_ is as long as matched_, so whatever exceeds the new state can no longer
  // begin a hit. With ABAC and the input ABAB the state drops from 3 to 2: the first AB goes out
  // and the second stays held.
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

void TextReplacer::EndLine(std::size_t at) {
  ReleaseHeld();
  line_ = Line::AfterCr;
  lineEndOffset_ = OffsetOf(at + 1);
}

// Brings line_ up to `at` over bytes that were passed by without a look:
// they hold no event, so every line-ending CR among them has its LF.
void TextReplacer::SyncLine(std::size_t at) {
  if (!sink_ || lineKnownAt_ >= at) return;
  std::size_t from = at;
  while (from > lineKnownAt_ && (piece_[from - 1] == kCr || piece_[from - 1] == kLf)) --from;
  // A byte before the run that is neither CR nor LF makes the state Middle, whatever came earlier.
  // Line ends farther back are not recorded in lineEndOffset_, because Finish acts on it only when
  // the text stops at a line end.
  Line line = from > lineKnownAt_ ? Line::Middle : line_;
  for (; from < at; ++from) {
    const bool cr = piece_[from] == kCr;
    if (line == Line::AfterLf) {
      line = cr ? Line::Middle : Line::AfterLf;
    } else if (cr) {
      line = Line::AfterCr;
      lineEndOffset_ = OffsetOf(from + 1);
    } else if (line == Line::AfterCr) {
      line = Line::Start;
      lineEndOffset_ = OffsetOf(from + 1);
    } else {
      line = Line::AfterLf;
    }
  }
  line_ = line;
  lineKnownAt_ = at;
}

void TextReplacer::Emit(std::size_t upTo) {
  if (sink_ && upTo > emitFrom_) sink_->Append(reinterpret_cast<const char*>(piece_ + emitFrom_), upTo - emitFrom_);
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
  // A NUL after the last line end counts as remaining text and makes one more, empty line. In a,
  // CR, NUL, LF the NUL has offset 2 and the line ends at 3, so it adds nothing.
  const bool nulAfterLineEnd = lastNulOffset_ >= lineEndOffset_;
  switch (line_) {
    case Line::AfterCr:
      sink_->Append("\n", 1);
      if (nulAfterLineEnd) sink_->Append("\r\n", 2);
      break;
    case Line::Start:
      if (nulAfterLineEnd) sink_->Append("\r\n", 2);
      break;
    case Line::Middle:
    case Line::AfterLf:
      sink_->Append("\r\n", 2);
      break;
  }
}

}  // namespace engine
