// Reading a volume beside the window: the value ranges of large bands, found
// by several threads, against extremes placed by hand.
#include <memory>

#include "gvxUtil.h"
#include "viewer_inproc.h"

namespace {

struct RangeCase {
  gvxDataType type;
  float fill, lo, hi;
};

// Every value exactly representable as a float, so that the volume holds
// what is written.
const RangeCase kRangeCases[] = {
  {gvxUCharType, 100, 3, 250},
  {gvxCharType, 7, -100, 90},
  {gvxInt16Type, -5, -30000, 29000},
  {gvxUInt16Type, 1000, 2, 65000},
  {gvxInt32Type, 0, -2000000000, 2000000000},
  {gvxUInt32Type, 77, 1, 4000000000.0f},
  {gvxFloatType, 0.5f, -1.5f, 2.25f},
  {gvxDoubleType, 0.5f, -1.5f, 2.25f},
};

}  // namespace

// A band large enough to be searched in parts by several threads, with its
// largest value in the first voxel of band 1 and its smallest in the very
// last; band 0 holds only the fill and band 1's extremes never leak into it.
TEST(ViewerValueRange, LargeBandsGiveTheirOwnExtremes)
{
  const int nx = 256, ny = 256, nz = 65;  // a little over the threaded size
  for (const RangeCase& c : kRangeCases) {
    SCOPED_TRACE(int(c.type));
    std::unique_ptr<gvxVolume> v(gvxCreateRawVolume(nx, ny, nz, c.type, 2));
    v->setVal(c.fill);  // every voxel of both bands
    v->setVal(0, 0, 0, c.hi, 1);
    v->setVal(nx - 1, ny - 1, nz - 1, c.lo, 1);
    v->setVal(nx / 2, ny / 3, nz / 2, c.hi, 1);  // the largest value twice, in another part
    float lo = 0, hi = 0;
    gvxBandRange(v.get(), 0, &lo, &hi);
    EXPECT_EQ(lo, c.fill);
    EXPECT_EQ(hi, c.fill);
    gvxBandRange(v.get(), 1, &lo, &hi);
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(hi, c.hi);
  }
}

// A load that is never taken gives its volume back (a leak shows in the
// sanitizer build); one of a missing file gives none.
TEST(ViewerValueRange, LoadsBesideTheWindow)
{
  TempDir dir;
  writeVolume(dir.file("v.gvx"), 5, 4, 3, gvxInt16Type, 1, [](int x, int y, int z, int) { return float(x - y * z); });
  { VolumeLoad untaken(dir.file("v.gvx"), false); }
  VolumeLoad load(dir.file("v.gvx"), false);
  std::unique_ptr<gvxVolume> v(load.take());
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(load.taken());
  EXPECT_EQ(v->getVal(4, 3, 2, 0), 4.0f - 6.0f);
  EXPECT_EQ(load.take(), nullptr);  // handed over once
  VolumeLoad missing(dir.file("missing.gvx"), false);
  EXPECT_EQ(missing.take(), nullptr);
}
