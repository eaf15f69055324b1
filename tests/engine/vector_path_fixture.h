// Runs a test once on every vector path, skipping those this CPU cannot
// take, and leaves the best path in place afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/scan/vector_path.h"

namespace engine::testing {

inline constexpr VectorPath kEveryVectorPath[] = {VectorPath::Portable, VectorPath::Sse2, VectorPath::Avx2};

inline std::string VectorPathName(const ::testing::TestParamInfo<VectorPath>& info) {
  switch (info.param) {
    case VectorPath::Portable:
      return "Portable";
    case VectorPath::Sse2:
      return "Sse2";
    case VectorPath::Avx2:
      return "Avx2";
  }
  return "Unknown";
}

class VectorPathTest : public ::testing::TestWithParam<VectorPath> {
 protected:
  void SetUp() override {
    if (UseVectorPath(GetParam()) != GetParam()) GTEST_SKIP() << "this CPU cannot take that path";
  }
  void TearDown() override { UseVectorPath(BestVectorPath()); }
};

}  // namespace engine::testing
