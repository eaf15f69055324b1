// The sums a text's 4 KiB blocks are known by where the text itself is
// kept nowhere. Without backups a kept copy holds, after the new text, the
// sums of the old text's blocks (their table), so that a later run can
// tell a block of a torn file that is still the old text's from one
// changed since: the table's own sum, in the record, says it is whole.
//
// The table: a 32-bit sum (little-endian) of each block of the old text,
// in order; then the sums of the two parts that the new text's end splits
// its block into, where that block is the old text's: a commit that
// shortens a text leaves that block part new and part old until the cut,
// and a cut whose block was lost leaves the old part alone. Two sums of
// nothing where the new text ends on a block's edge or past the old text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/scan/checksum.h"

namespace engine {

inline constexpr std::size_t kSummedBlock = 4096;

// The sum a block, or part of one, is known by.
std::uint32_t BlockSum(const char* data, std::size_t size);

// How long the table for an old text of `oldSize` bytes is.
std::uint64_t BlockSumsSize(std::uint64_t oldSize);

// The table's entries, read back.
class BlockSumTable {
 public:
  // `bytes`: a whole table for an old text of `oldSize` bytes.
  BlockSumTable(std::string bytes, std::uint64_t oldSize) : bytes_(std::move(bytes)), oldSize_(oldSize) {}
  std::uint32_t Block(std::uint64_t index) const { return At(index); }
  // The parts of the block that `newSize` falls in, before and after it.
  std::uint32_t Head() const { return At(Blocks()); }
  std::uint32_t Tail() const { return At(Blocks() + 1); }

 private:
  std::uint64_t Blocks() const { return (oldSize_ + kSummedBlock - 1) / kSummedBlock; }
  std::uint32_t At(std::uint64_t index) const;

  std::string bytes_;
  std::uint64_t oldSize_;
};

// Sums a text's blocks as its bytes come, in order.
class BlockSums {
 public:
  void Add(const char* data, std::size_t size);
  // The whole table, once the text has ended and the new text's length is
  // known; `sourceFd` gives back the block that length falls in. Null,
  // errno set, when that read fails.
  std::optional<std::string> Table(int sourceFd, std::uint64_t newSize);

 private:
  void Close();

  std::string table_;
  Checksum block_;
  std::size_t held_ = 0;  // bytes of the block in block_
  std::uint64_t size_ = 0;
};

}  // namespace engine
