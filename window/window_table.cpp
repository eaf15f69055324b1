/*
 * Holds the single window table and the two hook lists, and gives the other window code checked
 * access to them. Lookups go through IsOpen, so slot numbers out of range and free slots yield
 * nullptr, zero or no action. The save and restore functions copy a window's frame rectangle
 * between the screen and its background or image store; the order in which they are called is up
 * to the caller.
 */
#include <algorithm>
#include <vector>

#include "screen/mouse.h"
#include "window/internal/window_state.h"
#include "window/window.h"
#include "window/window_output.h"

namespace window {
namespace {

// Function-local so that a hook registered during static start-up finds it.
std::vector<WindowHook>& InitHooks() {
  static std::vector<WindowHook> hooks;
  return hooks;
}

std::vector<WindowHook>& CloseHooks() {
  static std::vector<WindowHook> hooks;
  return hooks;
}

void HookAdd(std::vector<WindowHook>& hooks, WindowHook hook) {
  // Hooks run in the order they were first registered; null and repeated ones are ignored.
  if (hook != nullptr && std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

}  // namespace

namespace detail {

WindowTable& Table() {
  static WindowTable table;
  return table;
}

bool IsSlot(int window) { return window >= 1 && window <= kWindowCount; }

// Indexes without a check, so a number outside 1..10 would reach beyond the array.
WindowEntry& Entry(int window) { return Table().Entries[window - 1]; }

bool IsOpen(int window) { return IsSlot(window) && Entry(window).Id >= 1; }

bool CurrentHasShadow() {
  const WindowEntry* entry = CurrentWindowEntry();
  return entry != nullptr && BorderHas(entry->Style, kBorderShadow, kShadowMark);
}

void CloseHooksRun() {
  // A hook must not register another close hook from here, as growing the vector would invalidate
  // this loop.
  for (WindowHook hook : CloseHooks()) hook();
}

}  // namespace detail

namespace {

using detail::Entry;
using detail::IsOpen;
using detail::Table;

// The frame rectangle of an open window, into or out of one of its strings.
void FrameSave(const WindowEntry& e, screen::SavedRect& destination) {
  screen::MouseHidden hidden;
  screen::RectSave(e.Top - 1, e.Left - 1, e.Bottom + 1, e.Right + 1, destination);
}

void FrameRestore(const WindowEntry& e, const screen::SavedRect& saved) {
  screen::MouseHidden hidden;
  // Only the top left corner is passed, taken from the entry as it is now, so changing Top or Left
  // between save and restore paints the cells somewhere else.
  screen::RectRestore(e.Top - 1, e.Left - 1, saved);
}

}  // namespace

const WindowTable& Windows() { return Table(); }

WindowEntry* WindowEntryFind(int window) { return IsOpen(window) ? &Entry(window) : nullptr; }

// Both values that mean no current window, -1 and 0, fail the slot test and so give nullptr.
WindowEntry* CurrentWindowEntry() { return WindowEntryFind(Table().CurrentWindow); }

void WindowImageClear(int window) {
  if (detail::IsSlot(window)) Table().Image[window - 1].clear();
}

void WindowInitHookRegister(WindowHook hook) { HookAdd(InitHooks(), hook); }

void WindowCloseHookRegister(WindowHook hook) { HookAdd(CloseHooks(), hook); }

void WindowSystemInit() {
  WindowTable& table = Table();
  // Forgets every window without repainting the screen or running the close hooks. The hook lists
  // live outside the table and survive, and the init hooks run last so that they see it empty.
  table = WindowTable{};
  table.WindowStack.fill(kFreeSlot);
  for (WindowHook hook : InitHooks()) hook();
}

int WindowFindFree() {
  for (int window = 1; window <= kWindowCount; ++window) {
    if (Entry(window).Id == kFreeSlot) return window;
  }
  // Callers must test for this 0 before closing anything with it, since WindowClose takes 0 as
  // every window; WindowOpen ignores it.
  return 0;
}

int WindowCurrent() { return Table().CurrentWindow; }

int WindowWidth(int window) { return IsOpen(window) ? detail::InteriorWidth(Entry(window)) : 0; }

int WindowHeight(int window) { return IsOpen(window) ? detail::InteriorHeight(Entry(window)) : 0; }

void WindowBackgroundSave(int window) {
  if (IsOpen(window)) FrameSave(Entry(window), Table().Background[window - 1]);
}

void WindowBackgroundRestore(int window) {
  if (IsOpen(window)) FrameRestore(Entry(window), Table().Background[window - 1]);
}

void WindowImageSave(int window) {
  if (IsOpen(window)) FrameSave(Entry(window), Table().Image[window - 1]);
}

void WindowImageRestore(int window) {
  if (IsOpen(window)) FrameRestore(Entry(window), Table().Image[window - 1]);
}

}  // namespace window
