// Central-difference vectors of a band at voxel positions.

#include "sample/sample_support.h"

namespace {

template<class T>
class NormalTyped : public ::testing::Test {};
TYPED_TEST_SUITE(NormalTyped, ElementTypes, ElementTypeNames);

} // namespace

// v = 3x + 2y + z + 1 on 5x4x3: interior (6, 4, 2); a border voxel has 0 along
// its own axis (both neighbours mirror onto the same voxel), the others stay.
TYPED_TEST(NormalTyped, RampInteriorAndBorders)
{
  VolPtr v = makeVol(ElemCode<TypeParam>::value, 5, 4, 3, 2);
  fillExact(v.get(), 1, [](int x, int y, int z) { return 3 * x + 2 * y + z + 1; });
  for (int z = 0; z < 3; z++)
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 5; x++) {
        const V3 n = v->getCDNormal(x, y, z, 1);
        EXPECT_EQ(n.x, (x == 0 || x == 4) ? 0.0f : 6.0f) << x << y << z;
        EXPECT_EQ(n.y, (y == 0 || y == 3) ? 0.0f : 4.0f) << x << y << z;
        EXPECT_EQ(n.z, (z == 0 || z == 2) ? 0.0f : 2.0f) << x << y << z;
        const V3 b0 = v->getCDNormal(x, y, z, 0); // band 0 is constant 0
        EXPECT_EQ(b0.x + b0.y + b0.z, 0.0f);
      }
  const V3 d = bandOf<TypeParam>(v.get(), 1)->getCDNormal(2, 1, 1);
  EXPECT_EQ(d.x, 6.0f);
}

// One-voxel axes: the component along such an axis is 0 and nothing outside
// the band is read (the sanitizer build checks the reads).
TYPED_TEST(NormalTyped, SingleVoxelAxes)
{
  const int sizes[][3] = {{4, 3, 1}, {1, 3, 4}, {4, 1, 3}, {1, 1, 1}};
  for (const auto& n : sizes) {
    VolPtr v = makeVol(ElemCode<TypeParam>::value, n[0], n[1], n[2]);
    fillExact(v.get(), 0, [](int x, int y, int z) { return 5 * x + 3 * y + 7 * z; });
    for (int z = 0; z < n[2]; z++)
      for (int y = 0; y < n[1]; y++)
        for (int x = 0; x < n[0]; x++) {
          const V3 g = v->getCDNormal(x, y, z, 0);
          const bool ix = x > 0 && x < n[0] - 1, iy = y > 0 && y < n[1] - 1, iz = z > 0 && z < n[2] - 1;
          EXPECT_EQ(g.x, ix ? 10.0f : 0.0f);
          EXPECT_EQ(g.y, iy ? 6.0f : 0.0f);
          EXPECT_EQ(g.z, iz ? 14.0f : 0.0f);
        }
  }
}

// Neighbours are converted before the subtraction: no unsigned wrap-around,
// and 32-bit values are rounded to float first.
TEST(Normal, ElementConversion)
{
  VolPtr u = rowVol(gvxUCharType, {200, 0, 10});
  EXPECT_EQ(u->getCDNormal(1, 0, 0, 0).x, -190.0f);
  VolPtr w = rowVol(gvxUInt32Type, {4294967295.0, 0, 0});
  EXPECT_EQ(w->getCDNormal(1, 0, 0, 0).x, -4294967296.0f);
  VolPtr d = rowVol(gvxDoubleType, {0.1, 0, 0.3});
  EXPECT_EQ(d->getCDNormal(1, 0, 0, 0).x, 0.3f - 0.1f);
}

TEST(NormalDeathTest, BandIndexMustNameABand)
{
  VolPtr v = makeVol(gvxFloatType, 3, 3, 3, 2);
  const std::string line = assertionFailure("gvxGrid<T, RASTER>::getCDNormal", "validBand(band)");
  EXPECT_DEATH(v->getCDNormal(1, 1, 1, 2), line);
  EXPECT_DEATH(v->getCDNormal(1, 1, 1, -1), line);
}

// Mirrored reads reflect once and then clamp into the axis: a one-slice volume
// and coordinates beyond one reflection read voxels of the band.
TEST(Normal, MirroredReadsStayInsideTheBand)
{
  VolPtr v = makeVol(gvxInt16Type, 3, 2, 1);
  fillExact(v.get(), 0, [](int x, int y, int) { return 1 + x + 3 * y; });
  const struct {
    int x, y, z;
    float want;
  } cases[] = {{1, 1, 1, 5}, {1, 1, -1, 5}, {-1, 0, 0, 2}, {3, 0, 0, 2}, {7, 0, 0, 1},
               {-9, 5, 0, 1}, {2, 2, 0, 3}, {2, -3, 4, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(v->getWrap(c.x, c.y, c.z, 0), c.want) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(float(bandOf<gvxInt16>(v.get())->getWrap(c.x, c.y, c.z)), c.want);
  }
}

// Coordinates at the int limits have neighbours beyond them, which mirror
// (and clamp) back into the band; v = 1 + x + 3y on 3 x 3 x 1. The sanitizer
// build reports any int overflow on the way.
TEST(Normal, CoordinatesAtTheIntLimits)
{
  VolPtr v = makeVol(gvxInt16Type, 3, 3, 1);
  fillExact(v.get(), 0, [](int x, int y, int) { return 1 + x + 3 * y; });
  const int hi = std::numeric_limits<int>::max(), lo = std::numeric_limits<int>::min();
  const struct {
    int x, y, z;
    float gx, gy;
  } cases[] = {{hi, 1, 0, 0, 6}, {lo, 1, 0, 0, 6}, {1, hi, 0, 2, 0},
               {1, lo, 0, 2, 0}, {1, 1, hi, 2, 6}, {hi, lo, lo, 0, 0}};
  for (const auto& c : cases) {
    const V3 n = v->getCDNormal(c.x, c.y, c.z, 0);
    EXPECT_EQ(n.x, c.gx) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(n.y, c.gy) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(n.z, 0.0f) << c.x << "," << c.y << "," << c.z;
  }
}
