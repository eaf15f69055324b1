#include "engine/scan/checksum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/scan/internal/checksum_kernel.h"
#include "engine/scan/vector_path.h"
#include "tests/engine/vector_path_fixture.h"

namespace engine {
namespace {

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// The value of `bytes` added in spans of the given sizes, the last size
// repeating.
std::uint64_t ValueInSpans(const std::string& bytes, const std::vector<std::size_t>& spans) {
  Checksum sum;
  std::size_t at = 0;
  for (std::size_t i = 0; at < bytes.size(); ++i) {
    const std::size_t size = std::min(spans[std::min(i, spans.size() - 1)], bytes.size() - at);
    sum.Add(bytes.data() + at, size);
    at += size;
  }
  return sum.Value();
}

std::uint64_t ValueOf(const std::string& bytes) { return ValueInSpans(bytes, {bytes.size() + 1}); }

// Lengths on both sides of a stripe (64 bytes) and of a block (1 KB).
const std::size_t kLengths[] = {0, 1, 7, 8, 63, 64, 65, 127, 128, 1000, 1023, 1024, 1025, 2047, 2048, 2049, 5000};

class ChecksumTest : public testing::VectorPathTest {};
INSTANTIATE_TEST_SUITE_P(OnPath, ChecksumTest, ::testing::ValuesIn(testing::kEveryVectorPath),
                         testing::VectorPathName);

// The portable path in one span is the reference for every other path and
// every way of splitting the same bytes.
TEST_P(ChecksumTest, SameValueForEverySplit) {
  const std::vector<std::vector<std::size_t>> splits = {
      {1}, {3}, {64}, {1023}, {1024}, {1025}, {0, 3, 5, 0, 1016, 1}, {100, 2000, 7}, {1, 1024, 1}};
  for (const std::size_t length : kLengths) {
    const std::string bytes = RandomBytes(length, static_cast<unsigned>(length));
    UseVectorPath(VectorPath::Portable);
    const std::uint64_t reference = ValueOf(bytes);
    UseVectorPath(GetParam());
    EXPECT_EQ(ValueOf(bytes), reference) << "length " << length;
    for (const auto& spans : splits) {
      EXPECT_EQ(ValueInSpans(bytes, spans), reference)
          << "length " << length << ", spans " << ::testing::PrintToString(spans);
    }
  }
}

TEST_P(ChecksumTest, ValueLeavesTheStreamOpen) {
  const std::string bytes = RandomBytes(3000, 1);
  Checksum sum;
  for (std::size_t at = 0; at < bytes.size(); at += 700) {
    sum.Add(bytes.data() + at, std::min<std::size_t>(700, bytes.size() - at));
    EXPECT_EQ(sum.Value(), ValueOf(bytes.substr(0, at + 700))) << "after " << at + 700;
  }
}

std::size_t DistinctValuesWithOneBitFlipped(std::string bytes) {
  std::set<std::uint64_t> values = {ValueOf(bytes)};
  for (std::size_t bit = 0; bit < 8 * bytes.size(); ++bit) {
    bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << bit % 8));
    values.insert(ValueOf(bytes));
    bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << bit % 8));
  }
  return values.size();
}

// Every one-bit change of texts around the stripe and block sizes gives a
// value of its own, unlike the original and unlike every other change.
TEST(Checksum, EveryFlippedBitGivesAValueOfItsOwn) {
  for (const std::size_t length : {1, 63, 64, 65, 1024, 1025, 2100}) {
    EXPECT_EQ(DistinctValuesWithOneBitFlipped(RandomBytes(length, 7)), 8 * length + 1) << "length " << length;
  }
  // A first stripe equal to its key: every word mixes to zero, so the
  // products see nothing of a flipped bit in a word's upper half.
  const auto* key = reinterpret_cast<const char*>(vector::kKeys.bytes);
  EXPECT_EQ(DistinctValuesWithOneBitFlipped(std::string(key, vector::kStripe)), 8 * vector::kStripe + 1);
}

// Runs of zeros differ by length alone; the last stripe is padded with
// zeros, which must not count as bytes of the stream.
TEST(Checksum, ZerosOfEveryLengthDiffer) {
  std::set<std::uint64_t> values;
  for (std::size_t length = 0; length <= 2100; ++length) values.insert(ValueOf(std::string(length, '\0')));
  EXPECT_EQ(values.size(), 2101u);
}

// Changes that keep every byte but move them: stripes within a block,
// whole blocks, and lines of the same length.
TEST(Checksum, MovedBytesChangeTheValue) {
  const std::string bytes = RandomBytes(4096, 3);
  const auto swapped = [&](std::size_t a, std::size_t b, std::size_t size) {
    std::string moved = bytes;
    moved.replace(a, size, bytes, b, size);
    moved.replace(b, size, bytes, a, size);
    return moved;
  };
  const std::uint64_t original = ValueOf(bytes);
  EXPECT_NE(ValueOf(swapped(0, 64, 64)), original) << "two stripes of a block";
  EXPECT_NE(ValueOf(swapped(0, 1024, 1024)), original) << "two blocks";
  EXPECT_NE(ValueOf(swapped(1024, 3072, 1024)), original) << "two later blocks";
  EXPECT_NE(ValueOf(swapped(8, 16, 8)), original) << "two words of a stripe";

  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "line " + std::to_string(100 + i) + " of the text\r\n";
  std::string reordered = lines;
  std::swap_ranges(reordered.begin(), reordered.begin() + 22, reordered.begin() + 22 * 50);
  EXPECT_NE(ValueOf(reordered), ValueOf(lines)) << "two lines of a text";
}

}  // namespace
}  // namespace engine
