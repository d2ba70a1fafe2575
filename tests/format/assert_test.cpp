#include "gvxAssert.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

int checkedHalf(int v)
{
  GVX_ASSERT(v % 2 == 0);
  return v / 2;
}

TEST(AssertDeathTest, FailedAssertionNamesTheExpressionAndAborts)
{
  EXPECT_EQ(checkedHalf(8), 4);
  EXPECT_EXIT(checkedHalf(7), testing::KilledBySignal(SIGABRT),
              "assert_test\\.cpp:[0-9]+: .*checkedHalf.*: Assertion `v % 2 == 0' failed\\.");
}

}  // namespace
