// Texts at the locale boundary. The screen's strings are CP437; under a
// UTF-8 locale files, names and what is printed after the end are UTF-8
// and are converted, under any other locale the bytes pass unchanged.
#pragma once

#include <string>
#include <string_view>

namespace screen {

// A character that CP437 lacks becomes "?".
std::string ToScreenText(std::string_view localeText);
std::string ToLocaleText(std::string_view screenText);

}  // namespace screen
