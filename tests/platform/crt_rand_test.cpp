#include "platform/crt_rand.h"

#include <gtest/gtest.h>

namespace lumen {
namespace {

TEST(CrtRand, DefaultSeedSequenceMatchesTheDocumentsRuntime) {
  CrtSrand(1);
  // The first values of the generator documents were authored against, from seed 1.
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int e : expected) EXPECT_EQ(CrtRand(), e);
}

TEST(CrtRand, UnitAndRangeStayInBounds) {
  CrtSrand(12345);
  for (int i = 0; i < 10000; ++i) {
    float u = RandomUnit();
    ASSERT_GE(u, 0.0f);
    ASSERT_LE(u, 1.0f);
    float r = RandomRange(-3.0f, 5.0f);
    ASSERT_GE(r, -3.0f);
    ASSERT_LE(r, 5.0f);
  }
  CrtSrand(7);
  int first = CrtRand();
  CrtSrand(7);
  EXPECT_EQ(CrtRand(), first);
}

}  // namespace
}  // namespace lumen
