/*
 * Prints one status text while a scoped guard, destroyed after PrintAt returns, keeps the mouse
 * hidden.
 */
#include "engine/status_texts.h"

#include <string>

#include "screen/mouse.h"
#include "screen/text_screen.h"

namespace engine {

void ShowStatus(StatusPosition at, std::string_view text, int attr) {
  const screen::MouseHidden hidden;
  screen::PrintAt(at.row, at.col, std::string(text), attr);
}

}  // namespace engine
