#include "window/window.h"

namespace window {
namespace {
WindowTable table;
}  // namespace

const WindowTable& Windows() { return table; }
WindowEntry* WindowEntryFind(int) { return nullptr; }
WindowEntry* CurrentWindowEntry() { return nullptr; }
void WindowImageClear(int) {}
void WindowInitHookRegister(WindowHook) {}
void WindowCloseHookRegister(WindowHook) {}
void WindowSystemInit() {}
int WindowFindFree() { return 0; }
void WindowOpen(int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, const std::string&) {}
void WindowClose(int) {}
void WindowToFront(int) {}
int WindowCurrent() { return table.CurrentWindow; }
int WindowWidth(int) { return 0; }
int WindowHeight(int) { return 0; }
void WindowBackgroundSave(int) {}
void WindowBackgroundRestore(int) {}
void WindowImageSave(int) {}
void WindowImageRestore(int) {}

}  // namespace window
