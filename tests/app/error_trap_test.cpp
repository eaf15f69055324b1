/*
 * Checks the texts for run-time error numbers and the box that offers to try again. ErrorTrap
 * sounds the alarm, closes the open windows and asks; the first button returns to the caller,
 * while the second button or Esc ends the process.
 */
#include <gtest/gtest.h>

#include "app/internal/error_trap.h"
#include "app/internal/palette.h"
#include "common/vocabulary.h"
#include "tests/app/scripted_screen.h"

namespace app {
namespace {

TEST(DosErrorText, TableAndUnknownNumbers) {
  struct Case {
    int number;
    const char* text;
  };
  const Case cases[] = {
      {5, "Improper File-name"},  {7, "Out Of Memory"},     {14, "Out Of Stringspace"},
      {53, "File not found"},     {57, "Device I/O Error"}, {61, "Disk Full"},
      {64, "Bad File name"},      {67, "Too Many Files"},   {70, "Permission denied, file locked"},
      {71, "Disk not ready"},     {75, "Path/File acces error"}, {76, "Path not found"},
      {62, "Onverwachte fout : Code  62"}, {1028, "Onverwachte fout : Code  1028"}, {0, "Onverwachte fout : Code  0"},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorText(c.number), c.text) << c.number;
}

using Trap = ScriptedScreen;

TEST_F(Trap, ClosesEveryWindowAndAsksInARedBox) {
  window::WindowOpen(1, 5, 5, 20, 70, 15, 1, 15, 1, 15, {.modal = true}, "Busy");
  window::WindowOpen(2, 8, 8, 12, 30, 15, 1, 15, 1, 15, {.modal = true}, "Busier");
  Script({"\r"});
  ErrorTrap(61);
  EXPECT_EQ(ts.terminal.bells, 2);  // the alarm
  EXPECT_EQ(Seen(0, 9, 15, 51), "DOS onderbreekt Wisselmax met een fout-melding :   ");
  EXPECT_EQ(Seen(0, 10, 15, 3), "   ");
  EXPECT_EQ(Seen(0, 11, 15, 9), "Disk Full");
  EXPECT_EQ(Seen(0, 13, 15, 18), "Opnieuw proberen ?");
  EXPECT_EQ(Seen(0, 15, 14, 2), "\xC3\xC4");
  // The interior is 51 wide from column 15, so the two buttons leave 38 for three gaps of 12:
  // interior columns 13 and 31, screen columns 27 and 45.
  EXPECT_EQ(Seen(0, 16, 27, 6), "< Ja >");
  EXPECT_EQ(Seen(0, 16, 45, 7), "< Nee >");
  // Background 4 in the high half, foreground 15 in the low: white on red.
  EXPECT_EQ(SeenAttr(0, 11, 15), 0x4F);
  // "Ja": back to the caller with every window gone.
  EXPECT_EQ(window::Windows().StackCount, 0);
  EXPECT_EQ(screen::Cells(), desktop);
}

TEST_F(Trap, NeeOrEscEndsTheProgramWithItsMessage) {
  for (const char* keys : {"\t\r", "\x1b"}) {
    Script({keys});
    // The trap runs in a child process, so its exit does not end the test program and the loop
    // reaches the second key string.
    EXPECT_EXIT(ErrorTrap(53), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace app
