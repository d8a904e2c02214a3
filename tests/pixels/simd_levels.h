#pragma once
// Runs a check once per instruction-set level this processor offers.
#include <gtest/gtest.h>

#include <vector>

#include "display/pixel_converters.h"

namespace lumi::testing {

inline const char* levelName(SimdLevel level) {
  switch (level) {
    case SimdLevel::Scalar:
      return "scalar";
    case SimdLevel::Sse2:
      return "sse2";
    case SimdLevel::Avx2:
      return "avx2";
    case SimdLevel::Avx512:
      return "avx512";
  }
  return "?";
}

inline std::vector<SimdLevel> availableLevels() {
  std::vector<SimdLevel> levels;
  for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512}) {
    if (static_cast<int>(level) <= static_cast<int>(bestSimdLevel())) levels.push_back(level);
  }
  return levels;
}

// Pins a level for the lifetime of the object and restores the best one.
class PinnedLevel {
 public:
  explicit PinnedLevel(SimdLevel level) : trace_(__FILE__, __LINE__, levelName(level)) {
    EXPECT_EQ(setSimdLevel(level), level);
  }
  ~PinnedLevel() { setSimdLevel(bestSimdLevel()); }
  PinnedLevel(const PinnedLevel&) = delete;
  PinnedLevel& operator=(const PinnedLevel&) = delete;

 private:
  ::testing::ScopedTrace trace_;
};

}  // namespace lumi::testing
