// The conventional options, answered before the terminal is touched.
#pragma once

#include <optional>
#include <string>

namespace app {

// What --help, -h or --version prints, the first of them that the arguments
// hold; nothing when the program is to run. Every other argument belongs to
// the command tail.
std::optional<std::string> OptionAnswer(int argc, const char* const* argv);

}  // namespace app
