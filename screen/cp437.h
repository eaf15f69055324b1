// Code page 437 and Unicode: the glyph of each byte (the graphic variant,
// so 01h-1Fh are symbols) and conversions at the locale boundary.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace screen {

char32_t Cp437Glyph(unsigned char byte);
std::optional<unsigned char> UnicodeToCp437(char32_t codepoint);

std::string Cp437ToUtf8(std::string_view text);
// A character that CP437 lacks, or a malformed sequence, becomes "?".
std::string Utf8ToCp437(std::string_view text);
void AppendUtf8(std::string& out, char32_t codepoint);

}  // namespace screen
