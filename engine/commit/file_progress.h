// What the handling of one file tells the one who shows the run, while it
// works.
#pragma once

namespace engine {

class FileProgress {
 public:
  virtual ~FileProgress() = default;
  // A block of the file was read: the spinner turns.
  virtual void Turn() = 0;
  // The commit begins: the user sees that the file is written, at once.
  virtual void Writing() = 0;
  // Long work goes on: the terminal catches up at its pace.
  virtual void Tick() = 0;
};

}  // namespace engine
