/*
 * Converts between CP437 and UTF-8 as the current terminal says at each call; with none attached,
 * bytes pass unchanged.
 */
#include "screen/locale_text.h"

#include "screen/cp437.h"
#include "screen/terminal.h"

namespace screen {

std::string ToScreenText(std::string_view localeText) {
  return CurrentTerminal().Utf8() ? Utf8ToCp437(localeText) : std::string(localeText);
}

std::string ToLocaleText(std::string_view screenText) {
  return CurrentTerminal().Utf8() ? Cp437ToUtf8(screenText) : std::string(screenText);
}

}  // namespace screen
