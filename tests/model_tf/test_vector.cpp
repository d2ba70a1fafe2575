// The three-component vector's arithmetic.
#include <gtest/gtest.h>

#include "gvxVector.h"

namespace {

// Checks gvxVectorF sums, differences, scaling by a left-hand scalar, division, dot and cross
// products and length on values whose results are exact, so plain equality holds; the cross
// product is shown orthogonal to both inputs, and a default gvxVectorI sums to zero.
TEST(Vector3D, Arithmetic)
{
  const gvxVectorF a(1, 2, 3), b(-4, 0.5f, 2);
  const gvxVectorF sum = a + b, diff = a - b, scaled = 2.0f * a, halved = a / 2.0f;
  EXPECT_EQ(sum.x, -3);
  EXPECT_EQ(sum.y, 2.5f);
  EXPECT_EQ(sum.z, 5);
  EXPECT_EQ(diff.x, 5);
  EXPECT_EQ(diff.y, 1.5f);
  EXPECT_EQ(diff.z, 1);
  EXPECT_EQ(scaled.z, 6);
  EXPECT_EQ(halved.y, 1);
  EXPECT_EQ(a.dot(b), -4 + 1 + 6);
  // (2*2 - 3*0.5, 3*-4 - 1*2, 1*0.5 - 2*-4)
  const gvxVectorF c = a.cross(b);
  EXPECT_EQ(c.x, 2.5f);
  EXPECT_EQ(c.y, -14);
  EXPECT_EQ(c.z, 8.5f);
  EXPECT_EQ(c.dot(a), 0);
  EXPECT_EQ(c.dot(b), 0);
  EXPECT_EQ(gvxVectorF(3, 4, 12).length(), 13);
  const gvxVectorI zero, seed(7, -1, 2);
  EXPECT_EQ(zero.x + zero.y + zero.z, 0);
  EXPECT_EQ((seed - gvxVectorI(1, 1, 1)).y, -2);
}

} // namespace
