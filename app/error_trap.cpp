/*
 * Turns a run-time error number into a text and a question, then either returns for another try or
 * ends the program. The windows are closed first, because an exception can leave those of the
 * abandoned run open.
 */
#include "app/internal/error_trap.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/internal/alert_box.h"
#include "app/internal/palette.h"
#include "screen/locale_text.h"
#include "screen/mouse.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"
#include "window/window.h"
#include "window/window_output.h"

namespace app {
namespace {

// The size must match the number of rows: spare elements would hold code 0 with a null text, which
// DosErrorText(0) would then try to turn into a string.
constexpr std::array<std::pair<int, const char*>, 22> kDosErrorText = {{
    {5, "Improper File-name"},
    {7, "Out Of Memory"},
    {14, "Out Of Stringspace"},
    {24, "Device Timeout"},
    {25, "Device Fault"},
    {27, "Out of Paper"},
    {51, "Internal Error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O Error"},
    {58, "File already exists"},
    {61, "Disk Full"},
    {64, "Bad File name"},
    {67, "Too Many Files"},
    {68, "Device unavailable"},
    {70, "Permission denied, file locked"},
    {71, "Disk not ready"},
    {72, "Disk media Error"},
    {75, "Path/File acces error"},
    {76, "Path not found"},
}};

const std::string kEndMessage = "Programma be\x89indigd op verzoek gebruiker";

[[noreturn]] void EndOnRequest() {
  screen::ScreenColor(7, 0);
  screen::ScreenCls();
  screen::MouseHide();
  screen::Flush();
  // std::exit does not destroy the local objects of main, so the terminal is restored here by
  // hand, before the message is printed.
  screen::RestoreTerminal();
  // The message belongs on the terminal the user gets back.
  const std::string text = screen::ToLocaleText(kEndMessage);
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
  std::exit(0);
}

}  // namespace

std::string DosErrorText(int number) {
  // A number without a row falls through to the general text: 99 ends in "Code  99" with two
  // blanks, -3 in "Code -3".
  for (const auto& [code, text] : kDosErrorText) {
    if (code == number) return text;
  }
  // A leading blank stands for the sign, as a number is printed.
  return "Onverwachte fout : Code " + std::string(number < 0 ? "" : " ") + std::to_string(number);
}

void ErrorTrap(int number) {
  const std::string text = DosErrorText(number);
  window::WindowClose(window::kAllWindows);
  const Palette p = PaletteRed();
  // Each double bar leaves an empty line, so the box shows five lines, the error text on the
  // third.
  const std::string box = "DOS onderbreekt Wisselmax met een fout-melding :||" + text + "||Opnieuw proberen ?";
  AlarmSound();
  std::string yes = "Ja", no = "Nee", none;
  const int answer =
      AlertBox(window::kPrintCut, box, 9, 15, 16, 65, p.textFg, p.textBg, p.frameFg, p.frameBg, yes, no, none);
  // Not only "Nee" ends the program: 0 does too, whether from Esc or from a box that could not be
  // opened.
  if (answer != 1) EndOnRequest();
}

}  // namespace app
