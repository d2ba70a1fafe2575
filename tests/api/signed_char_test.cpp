// Built with -funsigned-char, as plain char is on AArch64 and other ABIs: the
// signed 8-bit element has to stay signed in a program built that way, or the
// header's inline conversions would clamp every negative voxel to 0 while the
// library and the file format treat the same bytes as signed.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>

#include "gvxGrid.h"
#include "gvxUtil.h"

static_assert(CHAR_MIN == 0, "this test is meant to be built with plain char unsigned");

namespace {

TEST(SignedCharElement, NegativeVoxelsSurviveInAProgramWithUnsignedChar)
{
  gvxGrid<gvxChar, gvxRawRaster<gvxChar>> g(3, 1, 1, gvxCharType, 1);
  g.set(0, 0, 0, gvxSaturate<gvxChar>(-5.0), 0);
  g.setVal(1, 0, 0, -128.0f, 0);
  g.setVal(2, 0, 0, -300.0f, 0);  // saturates at the type's lower limit
  EXPECT_EQ(g.getVal(0, 0, 0, 0), -5.0f);
  EXPECT_EQ(g.get(1, 0, 0, 0), -128);
  EXPECT_EQ(g.getVal(2, 0, 0, 0), -128.0f);
  EXPECT_EQ(g.getAbsMin(0), -128.0f);
  EXPECT_EQ(g.getTypeMin(-1, 0), -128);
}

TEST(SignedCharElement, AFileOfSignedBytesReadsBackNegative)
{
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    gvxGrid<gvxChar, gvxRawRaster<gvxChar>> g(2, 1, 1, gvxCharType, 1);
    g.setVal(0, 0, 0, -7.0f, 0);
    g.setVal(1, 0, 0, 100.0f, 0);
    g.save(f);
  }
  std::rewind(f);
  std::unique_ptr<gvxVolume> v(gvxLoadRawVolume(f));
  std::fclose(f);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->getDType(), gvxCharType);
  EXPECT_EQ(v->getVal(0, 0, 0, 0), -7.0f);
  EXPECT_EQ(v->getVal(1, 0, 0, 0), 100.0f);
}

}  // namespace
