/*
 * Checks that GVX_ASSERT passes a true condition. On a false condition it aborts with SIGABRT
 * after writing exactly one line with the source file, the assert's line, the function signature
 * and the failed expression text.
 */
#include "formatTestUtil.h"
#include "gvxAssert.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

// Where checkedHalf asserts and how the compiler names it there.
int assertLine = 0;
const char* checkedHalfSignature = "";

int checkedHalf(int v)
{
  checkedHalfSignature = __PRETTY_FUNCTION__;
  assertLine = __LINE__ + 1;
  GVX_ASSERT(v % 2 == 0);
  return v / 2;
}

TEST(AssertDeathTest, FailedAssertionNamesTheExpressionAndAborts)
{
  EXPECT_EQ(checkedHalf(8), 4);
  EXPECT_EXIT(checkedHalf(7), testing::KilledBySignal(SIGABRT),
              gvxtest::exactly(std::string(__FILE__) + ":" + std::to_string(assertLine) + ": " +
                               checkedHalfSignature + ": Assertion `v % 2 == 0' failed.\n"));
}

}  // namespace
