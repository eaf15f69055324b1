// A run-window-like setting for ProcessFile: an in-memory screen with the
// cursor behind a listed name, and LETTER.TXT in a temporary directory
// that is the current one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/vocabulary.h"
#include "engine/file_selection.h"
#include "engine/process_file.h"
#include "engine_test_support.h"
#include "screen/text_screen.h"
#include "tests/support/test_screen.h"

namespace engine::testing {

class ProcessFixture : public ::testing::Test {
 protected:
  static constexpr const char* kOldText = "Dear abc,\r\nabc and ABC\r\n";
  static constexpr const char* kNewText = "Dear xyz,\r\nxyz and xyz\r\n";
  static constexpr int kRow = 6;
  static constexpr int kCol = 21 + 10;  // beside "LETTER.TXT"

  void SetUp() override {
    StartAgain();
    screen::ScreenLocate(kRow, 27);
  }

  // A new run over the old LETTER.TXT, without a backup, status erased.
  void StartAgain() {
    WriteFile(letter, kOldText, 0640);
    AgeFile(letter);
    unlink(backup.c_str());
    RunFileNames("*.*");
    hits = 0;
    screen::PrintAt(kRow, kCol, std::string(50, ' '), 0x70);
  }

  void Process(const std::string& name = "LETTER.TXT", int makeBackups = common::kTrue,
               const std::string& replacement = "xyz") {
    ProcessFile("abc", replacement, name, name, hits, makeBackups);
  }
  std::string Status(int length) const { return ts.terminal.ModelText(kRow, kCol, length); }
  int StatusAttr() const { return ts.terminal.ModelAttr(kRow, kCol); }

  screen::TestScreen ts;
  TempDir dir;
  std::string letter = dir.Path("LETTER.TXT");
  std::string backup = dir.Path("LETTER.BAK");
  std::int32_t hits = 0;
};

}  // namespace engine::testing
