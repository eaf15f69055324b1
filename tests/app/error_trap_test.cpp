#include <gtest/gtest.h>

#include "app/error_trap.h"
#include "app/palette.h"
#include "screen/memory_terminal.h"
#include "window/window.h"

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

class Trap : public ::testing::Test {
 protected:
  Trap() {
    window::WindowSystemInit();
    screen::PrintAt(1, 1, std::string(2000, '.'), 0x17);
    desktop = screen::Cells();
    ColourDisplay = screen::kTrue;
  }
  void Answer(const std::string& keys) {
    ts.terminal.onIdle = [this, keys] {
      if (shown) throw screen::ScriptExhausted{};
      shown = screen::Cells();
      ts.terminal.PushKeys(keys);
    };
  }
  std::string Shown(int row, int col, int length) const {
    std::string out;
    for (int i = 0; i < length; ++i) out.push_back(static_cast<char>((*shown)[(row - 1) * 80 + col - 1 + i].ch));
    return out;
  }
  screen::TestScreen ts;
  screen::TextScreen desktop;
  std::optional<screen::TextScreen> shown;
};

TEST_F(Trap, ClosesEveryWindowAndAsksInARedBox) {
  window::WindowOpen(1, 5, 5, 20, 70, 15, 1, 15, 1, 15, 0, 0, 0, -1, 1, "Busy");
  window::WindowOpen(2, 8, 8, 12, 30, 15, 1, 15, 1, 15, 0, 0, 0, -1, 1, "Busier");
  Answer("\r");
  ErrorTrap(61);
  EXPECT_EQ(ts.terminal.bells, 2);  // the alarm
  EXPECT_EQ(Shown(9, 15, 51), "DOS onderbreekt Wisselmax met een fout-melding :   ");
  EXPECT_EQ(Shown(10, 15, 3), "   ");
  EXPECT_EQ(Shown(11, 15, 9), "Disk Full");
  EXPECT_EQ(Shown(13, 15, 18), "Opnieuw proberen ?");
  EXPECT_EQ(Shown(15, 14, 2), "\xC3\xC4");
  EXPECT_EQ(Shown(16, 27, 6), "< Ja >");
  EXPECT_EQ(Shown(16, 45, 7), "< Nee >");
  EXPECT_EQ((*shown)[(11 - 1) * 80 + 15 - 1].attr, 0x4F);
  // "Ja": back to the caller with every window gone.
  EXPECT_EQ(window::Windows().StackCount, 0);
  EXPECT_EQ(screen::Cells(), desktop);
}

TEST_F(Trap, NeeOrEscEndsTheProgramWithItsMessage) {
  for (const char* keys : {"\t\r", "\x1b"}) {
    shown.reset();
    Answer(keys);
    EXPECT_EXIT(ErrorTrap(53), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace app
