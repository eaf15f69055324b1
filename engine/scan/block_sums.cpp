#include "engine/scan/block_sums.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "engine/sys/system_calls.h"

namespace engine {
namespace {

constexpr std::size_t kEntry = 4;

void Append(std::string& table, std::uint32_t sum) {
  for (std::size_t i = 0; i < kEntry; ++i) table += static_cast<char>((sum >> (8 * i)) & 0xFF);
}

}  // namespace

std::uint32_t BlockSum(const char* data, std::size_t size) {
  return static_cast<std::uint32_t>(Checksum::Of({data, size}));
}

std::uint64_t BlockSumsSize(std::uint64_t oldSize) { return ((oldSize + kSummedBlock - 1) / kSummedBlock + 2) * kEntry; }

std::uint32_t BlockSumTable::At(std::uint64_t index) const {
  const std::uint64_t at = index * kEntry;
  if (at + kEntry > bytes_.size()) return 0;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < kEntry; ++i) sum |= std::uint32_t{static_cast<unsigned char>(bytes_[at + i])} << (8 * i);
  return sum;
}

void BlockSums::Add(const char* data, std::size_t size) {
  size_ += size;
  while (size > 0) {
    const std::size_t take = std::min(size, kSummedBlock - held_);
    block_.Add(data, take);
    held_ += take;
    data += take;
    size -= take;
    if (held_ == kSummedBlock) Close();
  }
}

void BlockSums::Close() {
  Append(table_, static_cast<std::uint32_t>(block_.Value()));
  block_ = Checksum();
  held_ = 0;
}

std::optional<std::string> BlockSums::Table(int sourceFd, std::uint64_t newSize) {
  if (held_ > 0) Close();
  std::array<char, kSummedBlock> block{};
  std::size_t length = 0, split = 0;
  if (newSize < size_ && newSize % kSummedBlock != 0) {
    // The block is read again from the source: which block it is was
    // known only at the text's end. It is what the overwrite goes over.
    const std::uint64_t start = newSize - newSize % kSummedBlock;
    length = static_cast<std::size_t>(std::min<std::uint64_t>(kSummedBlock, size_ - start));
    split = static_cast<std::size_t>(newSize - start);
    for (std::size_t got = 0; got < length;) {
      const ssize_t n = sys::Pread(sourceFd, block.data() + got, length - got, static_cast<off_t>(start + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        return std::nullopt;
      }
      got += static_cast<std::size_t>(n);
    }
  }
  std::string table = std::move(table_);
  Append(table, BlockSum(block.data(), split));
  Append(table, BlockSum(block.data() + split, length - split));
  return table;
}

}  // namespace engine
