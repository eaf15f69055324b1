// The DOS text model and the search and replace of every line, over a file
// handed in as blocks of any size, in bounded memory.
//
// Text model: the text ends at the first 1Ah; NUL bytes are dropped; a CR
// ends a line unless it follows an LF inside the line, and an LF right
// after a line-ending CR belongs to the line end; every line is written
// with CR LF; the NUL bytes left after the last line end make one more,
// empty, line. In each line every occurrence of the search text, found
// left to right without overlap and comparing a-z as A-Z, is replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scan/text_events.h"
#include "engine/scan/text_sink.h"

namespace engine {

// The byte that ends a DOS text; nothing after it is ever read.
inline constexpr char kEndOfText = 0x1A;

class TextReplacer {
 public:
  // Without a sink the replacer only scans: it stops at the first hit.
  // A scan is only meaningful when Scannable(search).
  TextReplacer(std::string_view search, std::string_view replacement, TextSink* sink);

  // Takes the next bytes of the file. False once no more are wanted: the
  // text has ended, or a scan has found its hit.
  bool Feed(const char* data, std::size_t size);
  // The end of the file, or of the text: ends the last line.
  void Finish();

  std::int64_t Hits() const { return hits_; }

  // Whether the search text can match without regard to line ends (it holds
  // no CR or LF), so that a scan gives the same answer as a rewrite.
  static bool Scannable(std::string_view search);

 private:
  enum class Line : std::uint8_t {
    Start,    // nothing of the line read yet
    Middle,   // its last byte is not an LF
    AfterLf,  // its last byte is an LF, so a CR now is an ordinary byte
    AfterCr,  // a CR has just ended it; an LF may follow
  };

  // One byte the careful way; false once no more text is wanted.
  bool Step(std::size_t at);
  bool TakeWholeHit(std::size_t at, std::size_t size);
  bool WindowClear(std::size_t at);
  void Consume(std::size_t at);
  void Match(unsigned char byte, std::size_t at);
  void EndLine();
  void SyncLine(std::size_t at);
  void Emit(std::size_t upTo);
  void ReleaseHeld();

  std::string pattern_;  // the search text with a-z as A-Z
  std::string replacement_;
  std::vector<int> fallback_;
  TextSink* sink_;
  EventProbe probe_;
  EventFinder findEvent_ = nullptr;  // without one, every byte is looked at
  bool wholeHits_ = false;           // whether a hit seen whole may be taken at once

  int matched_ = 0;   // bytes of the pattern matched so far
  std::string held_;  // those bytes, as they stand in the text
  Line line_ = Line::Start;
  std::int64_t hits_ = 0;
  bool ended_ = false;
  bool found_ = false;
  bool nulSinceLineEnd_ = false;  // if no line follows, the text ends with an empty one

  const unsigned char* block_ = nullptr;
  std::size_t emitFrom_ = 0;     // the block's bytes before this are written or held
  std::size_t lineKnownAt_ = 0;  // line_ holds for this position of the block
  std::size_t clearUntil_ = 0;   // from the current byte up to here, no NUL and no 1Ah
};

}  // namespace engine
