// The Search/Replace window of a run: the list of names, the status texts
// beside them and the hit report.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

inline constexpr int kStatusLastRow = 17;
inline constexpr int kStatusGap = 21;  // the name stands from column 17, four blanks before the status

// Opens the window as the current one, its cursor on line 1.
int SearchReplaceWindowOpen();
// The name as it is shown: in the screen's code page and cut at the width.
std::string ShownName(const std::string& foundName);
// Lists the shown name as the window's next line.
void SearchReplaceWindowList(const std::string& shownName);
// Where the status texts of the name just listed go.
int StatusRow();
int StatusColumn(const std::string& shownName);
// The total, then waits for one key (mouse ignored) and closes the window.
void HitReport(int window, std::int32_t totalHits);

}  // namespace engine
