// The files that records of interrupted runs name, found by looking only:
// what a start that may write would put right first.
#pragma once

#include <string>
#include <vector>

namespace engine {

// The path of each file an open record names in the journals of the state
// directory; journals that a live run holds, or that are not the user's
// own, are not read. Never raises, and writes nothing.
std::vector<std::string> WaitingRecords();

}  // namespace engine
