// Bounding box of the content, crop with its bound rules and the rectilinear
// extents, and autocrop.

#include <climits>

#include "voxelops/voxelops_support.h"

namespace {

// Holds a bounding box in the z, y, x order that getBBox and crop take their bounds, so one Box
// can be passed straight to either. Equality compares all six fields so that EXPECT_EQ can check a
// Box.
struct Box {
  int zmin, zmax, ymin, ymax, xmin, xmax;
  bool operator==(const Box& o) const
  {
    return zmin == o.zmin && zmax == o.zmax && ymin == o.ymin && ymax == o.ymax && xmin == o.xmin &&
           xmax == o.xmax;
  }
};

// Prints a Box as "z a..b y c..d x e..f". gtest uses it for failing comparisons, and the crop
// cases stream it as their failure message.
std::ostream& operator<<(std::ostream& os, const Box& b)
{
  return os << "z " << b.zmin << ".." << b.zmax << " y " << b.ymin << ".." << b.ymax << " x "
            << b.xmin << ".." << b.xmax;
}

// Starts every field at -7, so a bound that getBBox leaves unwritten shows up as -7 in a failure
// instead of an indeterminate value.
Box bboxOf(gvxVolume* v, int band)
{
  Box b = {-7, -7, -7, -7, -7, -7};
  v->getBBox(&b.zmin, &b.zmax, &b.ymin, &b.ymax, &b.xmin, &b.xmax, band);
  return b;
}

// A value that tells every voxel of a small volume apart in every element type.
int tag(int x, int y, int z)
{
  // For x and y below 5, each (x, y, z) gets its own value. For example, tag(4, 3, 2) = 1 + 4 + 15
  // + 50 = 70, the largest value in the 5 by 4 by 3 crop volume.
  return 1 + x + 5 * y + 25 * z;
}

// ---- bounding box -----------------------------------------------------------

template<class T>
class BoxTyped : public ::testing::Test {};
TYPED_TEST_SUITE(BoxTyped, ElementTypes, ElementTypeNames);

TYPED_TEST(BoxTyped, ContentIsWhatDiffersFromTheFirstVoxel)
{
  VolPtr v = makeVol(ElemCode<TypeParam>::value, 6, 5, 4, 1);
  // The reference is voxel (0, 0, 0). With every voxel 3, nothing differs from it, so the box
  // comes back inverted as n-1..0 per axis (z 3..0 for nz 4). The puts at (4, 1, 2) and (2, 3, 1)
  // then give z 1..2, y 1..3, x 2..4. Once the reference itself is 9, only (4, 1, 2) matches it,
  // and the box spans the whole volume.
  v->setVal(3);
  EXPECT_EQ(bboxOf(v.get(), 0), (Box{3, 0, 4, 0, 5, 0})); // no content: inverted
  put(v.get(), 4, 1, 2, 0, 9);
  put(v.get(), 2, 3, 1, 0, 0);
  EXPECT_EQ(bboxOf(v.get(), 0), (Box{1, 2, 1, 3, 2, 4}));
  put(v.get(), 0, 0, 0, 0, 9); // now the background is 9
  EXPECT_EQ(bboxOf(v.get(), 0), (Box{0, 3, 0, 4, 0, 5}));
}

TEST(BBox, SmallAndSpecialBands)
{
  // A one-voxel volume reports 0..0 on each axis, which is the same box it would have with
  // content.
  VolPtr one = makeVol(gvxUCharType, 1, 1, 1);
  EXPECT_EQ(bboxOf(one.get(), 0), (Box{0, 0, 0, 0, 0, 0}));
  // Every voxel differs from the reference 1.
  VolPtr cube = makeVol(gvxUCharType, 3, 3, 3);
  put(cube.get(), 0, 0, 0, 0, 1);
  EXPECT_EQ(bboxOf(cube.get(), 0), (Box{0, 2, 0, 2, 0, 2}));
  // A NaN reference differs from everything, itself included.
  VolPtr f = makeVol(gvxFloatType, 3, 2, 2);
  put(f.get(), 0, 0, 0, 0, std::nan(""));
  EXPECT_EQ(bboxOf(f.get(), 0), (Box{0, 1, 0, 1, 0, 2}));
  VolPtr g = makeVol(gvxDoubleType, 3, 2, 2);
  put(g.get(), 0, 0, 0, 0, std::nan(""));
  put(g.get(), 1, 1, 1, 0, std::nan(""));
  EXPECT_EQ(bboxOf(g.get(), 0), (Box{0, 1, 0, 1, 0, 2}));
  // Here the reference is a plain 0, so only the NaN at x 2, y 1, z 0 differs from it, and the box
  // is that single voxel.
  VolPtr h = makeVol(gvxDoubleType, 3, 2, 2);
  put(h.get(), 2, 1, 0, 0, std::nan(""));
  EXPECT_EQ(bboxOf(h.get(), 0), (Box{0, 0, 1, 1, 2, 2}));
}

// Band boxes z 1..3 and z 2..5 intersect in z 2..3; any index but -1 reads band 0.
TEST(BBox, GridFormIntersectsOrReadsBandZero)
{
  // Band 0 spans z 1..3, y 2..6, x 2..6; band 1 spans z 2..5, y 1..5, x 3..7; band 2 spans z 1..6,
  // y 1..6, x 1..6. Their intersection is z 2..3, y 2..5, x 3..6. Bands 1 and 2 both return band
  // 0's box.
  VolPtr v = makeVol(gvxInt16Type, 8, 8, 8, 3);
  put(v.get(), 2, 2, 1, 0, 5);
  put(v.get(), 6, 6, 3, 0, 5);
  put(v.get(), 3, 1, 2, 1, 5);
  put(v.get(), 7, 5, 5, 1, 5);
  put(v.get(), 1, 1, 1, 2, 5);
  put(v.get(), 6, 6, 6, 2, 5);
  EXPECT_EQ(bboxOf(v.get(), 0), (Box{1, 3, 2, 6, 2, 6}));
  EXPECT_EQ(bboxOf(v.get(), 2), (Box{1, 3, 2, 6, 2, 6}));
  EXPECT_EQ(bboxOf(v.get(), 1), (Box{1, 3, 2, 6, 2, 6}));
  EXPECT_EQ(bboxOf(v.get(), -1), (Box{2, 3, 2, 5, 3, 6}));
  // With band 2 all 0, its box is empty, which empties the intersection. The result is inverted
  // with 7 = n-1 on every axis of this 8^3 volume.
  put(v.get(), 1, 1, 1, 2, 0); // band 2 without content
  put(v.get(), 6, 6, 6, 2, 0);
  EXPECT_EQ(bboxOf(v.get(), -1), (Box{7, 0, 7, 0, 7, 0}));
}

TEST(BBox, GridWithoutBandsHasNoContent)
{
  VolPtr v = makeVol(gvxUCharType, 4, 5, 6, 1);
  // With no band left, band -1 returns the inverted box of the 4 by 5 by 6 volume: z 5..0, y 4..0,
  // x 3..0. Neither crop nor autocrop then changes its size.
  v->delBand(0);
  ASSERT_EQ(v->getNBands(), 0);
  EXPECT_EQ(bboxOf(v.get(), -1), (Box{5, 0, 4, 0, 3, 0}));
  v->crop(0, 1, 0, 1, 0, 1);
  v->autocrop(0, nullptr);
  EXPECT_EQ(v->getHeader().nx, 4);
  EXPECT_EQ(v->getHeader().nz, 6);
}

// ---- crop -------------------------------------------------------------------

TYPED_TEST(BoxTyped, CropKeepsTheBoxInEveryBand)
{
  VolPtr v = makeVol(ElemCode<TypeParam>::value, 5, 4, 3, 2);
  fillExact(v.get(), 0, tag);
  fillExact(v.get(), 1, [](int x, int y, int z) { return tag(x, y, z) + 1; });
  // Crop bounds go z, y, x: z 1..2, y 1..2, x 2..4 leave 3 by 2 by 2. So kept voxel (x, y, z) must
  // hold the source's (x + 2, y + 1, z + 1), with band 1 one above band 0.
  v->crop(1, 2, 1, 2, 2, 4);
  ASSERT_EQ(v->getNX(1), 3);
  ASSERT_EQ(v->getNY(1), 2);
  ASSERT_EQ(v->getNZ(1), 2);
  const gvxHeader h = v->getHeader();
  EXPECT_EQ(h.nx, 3);
  EXPECT_EQ(h.ny, 2);
  EXPECT_EQ(h.nz, 2);
  for (int b = 0; b < 2; b++)
    for (int z = 0; z < 2; z++)
      for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
          EXPECT_EQ(at(v.get(), x, y, z, b), tag(x + 2, y + 1, z + 1) + b);
}

TEST(Crop, BoundsAreClampedAndNegativeUpperBoundsReachTheEnd)
{
  const struct {
    Box box;
    // The expected kept size and the source coordinates of the kept box's first voxel.
    int nx, ny, nz, x0, y0, z0;
  } cases[] = {
      {{-5, -1, 0, -1, 2, 100}, 18, 8, 10, 2, 0, 0},
      {{100, -1, 0, -1, 0, -1}, 20, 8, 1, 0, 0, 9},  // the lower bound clamps to the last slice
      {{3, 3, 7, 7, 19, 19}, 1, 1, 1, 19, 7, 3},
      {{0, 8, -3, 6, 0, 18}, 19, 7, 9, 0, 0, 0},
      {{2, 9, 1, 7, 0, 19}, 20, 7, 8, 0, 1, 2},
  };
  for (const auto& c : cases) {
    VolPtr v = makeVol(gvxInt16Type, 20, 8, 10, 1);
    // Each voxel holds its linear index, so the first and last kept voxels identify the box. In
    // the first case, z -5..-1 clamps to 0 and reaches the end (10 slices), while x 2..100 becomes
    // 2..19, 18 wide.
    fillExact(v.get(), 0, [](int x, int y, int z) { return x + 20 * y + 160 * z; });
    v->crop(c.box.zmin, c.box.zmax, c.box.ymin, c.box.ymax, c.box.xmin, c.box.xmax);
    ASSERT_EQ(v->getNX(0), c.nx) << c.box;
    ASSERT_EQ(v->getNY(0), c.ny) << c.box;
    ASSERT_EQ(v->getNZ(0), c.nz) << c.box;
    EXPECT_EQ(at(v.get(), 0, 0, 0), c.x0 + 20 * c.y0 + 160 * c.z0) << c.box;
    EXPECT_EQ(at(v.get(), c.nx - 1, c.ny - 1, c.nz - 1),
              (c.x0 + c.nx - 1) + 20 * (c.y0 + c.ny - 1) + 160 * (c.z0 + c.nz - 1))
        << c.box;
  }
}

TEST(Crop, ExtremaAreComputedAfresh)
{
  VolPtr v = rowVol(gvxFloatType, {-4, 1, 2, 9});
  EXPECT_EQ(v->getAbsMax(0), 9.0f);
  EXPECT_EQ(v->getAbsMin(0), -4.0f);
  // Keeping x 1..2 leaves the values 1 and 2. The extrema must follow them even though 9 and -4
  // were read before.
  v->crop(0, 0, 0, 0, 1, 2);
  EXPECT_EQ(v->getAbsMax(0), 2.0f);
  EXPECT_EQ(v->getAbsMin(0), 1.0f);
}

TEST(Crop, EmptyBoxWarnsAndChangesNothing)
{
  // Each box is inverted on one axis only: z 5..2, y 3..1, x 4..0. The other axes use 0..-1, which
  // elsewhere means the whole axis. One inverted axis is enough to leave the volume untouched,
  // band 1 data included.
  const Box boxes[] = {{5, 2, 0, -1, 0, -1}, {0, -1, 3, 1, 0, -1}, {0, -1, 0, -1, 4, 0}};
  for (const Box& b : boxes) {
    VolPtr v = makeVol(gvxUCharType, 6, 6, 6, 2);
    fillExact(v.get(), 1, tag);
    ::testing::internal::CaptureStderr();
    v->crop(b.zmin, b.zmax, b.ymin, b.ymax, b.xmin, b.xmax);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "gvxGrid<T, RASTER>::crop - the crop box holds no voxel, volume left unchanged\n");
    EXPECT_EQ(v->getNX(1), 6);
    EXPECT_EQ(v->getNZ(0), 6);
    EXPECT_EQ(v->getHeader().ny, 6);
    EXPECT_EQ(at(v.get(), 5, 5, 5, 1), tag(5, 5, 5));
  }
}

std::vector<float> extents(float* a, int n)
{
  // Copies the n floats that getGDim handed out, then frees them with delete[], so each array is
  // released once here.
  std::vector<float> r(a, a + n);
  delete[] a;
  return r;
}

TEST(Crop, RectilinearExtentsFollowTheKeptVoxels)
{
  std::unique_ptr<GridOf<gvxUChar>> g(new GridOf<gvxUChar>(3, 5, 4, gvxUCharType, 1));
  float rx[3] = {1, 10, 100};
  float ry[5] = {1, 2, 4, 8, 16};
  float rz[4] = {1, 2, 3, 4};
  g->setGDim(gvxRectXYZ, gvxUmm, rx, ry, rz);
  // Crops z 1..2, y -9..3 (clamped to 0..3), x 1..1. Each per-voxel extent array keeps exactly the
  // entries of the kept voxels.
  g->crop(1, 2, -9, 3, 1, 1);
  float *ox, *oy, *oz;
  g->getGDim(&ox, &oy, &oz);
  EXPECT_EQ(extents(ox, g->getNX(0)), (std::vector<float>{10}));
  EXPECT_EQ(extents(oy, g->getNY(0)), (std::vector<float>{1, 2, 4, 8}));
  EXPECT_EQ(extents(oz, g->getNZ(0)), (std::vector<float>{2, 3}));
  // The cumulative coordinates are rebuilt: 0, 2, 5 along z.
  EXPECT_EQ(g->getGWSizeZ(), 5.0f);
  EXPECT_EQ(g->toVolume(gvxVectorF(1, 4, 1)).z, 2.0f);
  // These are sums of the kept extents: y is 1 + 2 + 4 + 8 = 15, and x is the single 10.
  EXPECT_EQ(g->getGWSizeY(), 15.0f);
  EXPECT_EQ(g->getGWSizeX(), 10.0f);

  std::unique_ptr<GridOf<gvxUChar>> gz(new GridOf<gvxUChar>(3, 5, 4, gvxUCharType, 1));
  gz->setGDim(gvxRectZ, gvxUmm, 0.5f, 0.25f, rz);
  // With gvxRectZ only z has an array. z 2..-1 keeps slices 2..3, with extents 3 and 4 summing to
  // 7. x keeps 2 voxels of the unchanged 0.5 spacing, a width of 1.
  gz->crop(2, -1, 1, 1, 0, 1);
  float px, py, *oz2;
  gz->getGDim(&px, &py, &oz2);
  EXPECT_EQ(extents(oz2, gz->getNZ(0)), (std::vector<float>{3, 4}));
  EXPECT_EQ(px, 0.5f);
  EXPECT_EQ(py, 0.25f);
  EXPECT_EQ(gz->getGWSizeZ(), 7.0f);
  EXPECT_EQ(gz->getGWSizeX(), 1.0f);

  std::unique_ptr<GridOf<gvxUChar>> r(new GridOf<gvxUChar>(3, 5, 4, gvxUCharType, 1));
  r->setGDim(gvxRegular, gvxUmm, 1.0f, 2.0f, 3.0f);
  // A regular grid keeps its spacing, so two slices of pz 3 give a z size of 6.
  r->crop(0, 1, 0, 1, 0, 1);
  float sx, sy, sz;
  r->getGDim(&sx, &sy, &sz);
  EXPECT_EQ(r->getHeader().nz, 2);
  EXPECT_EQ(sz, 3.0f);
  EXPECT_EQ(r->getGWSizeZ(), 6.0f);
}

// ---- autocrop ---------------------------------------------------------------

// Content in x 3..5, y 2..4, z 1 of a 10^3 volume, voxel (0, 0, 0) background.
VolPtr contentVolume(gvxDataType code, int bands = 1)
{
  VolPtr v = makeVol(code, 10, 10, 10, bands);
  // Setting the same two voxels in every band gives each band the same box, whichever band is
  // read.
  for (int b = 0; b < bands; b++) {
    put(v.get(), 3, 2, 1, b, 4);
    put(v.get(), 5, 4, 1, b, 4);
  }
  return v;
}

TEST(Autocrop, CropsToTheContentWidenedByTheThickness)
{
  const struct {
    int thickness;
    int nx, ny, nz;
  } cases[] = {{0, 3, 3, 1}, {2, 7, 7, 4}, {1000, 10, 10, 10}, {INT_MAX, 10, 10, 10}};
  // The thickness widens each side and clamps to the volume. A thickness of 2 gives x 1..7, y
  // 0..6, and z -1..3 clamped to 0..3, so sizes 7, 7 and 4. Both 1000 and INT_MAX must give the
  // full 10.
  for (const auto& c : cases) {
    VolPtr v = contentVolume(gvxFloatType, 2);
    v->autocrop(c.thickness, nullptr);
    EXPECT_EQ(v->getNX(1), c.nx) << c.thickness;
    EXPECT_EQ(v->getNY(1), c.ny) << c.thickness;
    EXPECT_EQ(v->getNZ(1), c.nz) << c.thickness;
    if (c.thickness == 2) {
      EXPECT_EQ(at(v.get(), 2, 2, 1, 1), 4); // x 1..7, y 0..6, z 0..3
    }
  }
}

TEST(Autocrop, NegativeThicknessShrinks)
{
  VolPtr v = makeVol(gvxInt32Type, 10, 10, 10, 1);
  put(v.get(), 1, 1, 0, 0, 6);
  put(v.get(), 9, 9, 1, 0, 6); // content box x 1..9, y 1..9, z 0..1
  v->autocrop(-2, nullptr);
  // x 3..7, y 3..7; the upper z bound 1 - 2 = -1 reaches the last slice: z 2..9.
  EXPECT_EQ(v->getNX(0), 5);
  EXPECT_EQ(v->getNY(0), 5);
  EXPECT_EQ(v->getNZ(0), 8);
}

TEST(Autocrop, BoxOfAnotherVolumeIsAppliedByIndex)
{
  VolPtr v = makeVol(gvxDoubleType, 12, 12, 12, 1);
  fillExact(v.get(), 0, tag);
  VolPtr m = contentVolume(gvxUCharType, 2);
  put(m.get(), 9, 9, 9, 1, 4); // band 1 of the crop volume is not read
  // m's content box (z 1, y 2..4, x 3..5) widened by 1 becomes z 0..2, y 1..5, x 2..6. It is
  // applied to v's voxel indices, so v's new origin is its old (2, 1, 0).
  v->autocrop(1, m.get());
  EXPECT_EQ(v->getNX(0), 5); // x 2..6
  EXPECT_EQ(v->getNY(0), 5); // y 1..5
  EXPECT_EQ(v->getNZ(0), 3); // z 0..2
  EXPECT_EQ(at(v.get(), 0, 0, 0), tag(2, 1, 0));
}

TEST(Autocrop, VolumeWithoutContentWarnsAndStays)
{
  VolPtr v = makeVol(gvxUInt16Type, 7, 8, 9, 1);
  ::testing::internal::CaptureStderr();
  // An all-zero volume has no content, and the warning printed is crop's own message.
  v->autocrop(0, nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "gvxGrid<T, RASTER>::crop - the crop box holds no voxel, volume left unchanged\n");
  EXPECT_EQ(v->getNX(0), 7);
  EXPECT_EQ(v->getNY(0), 8);
  EXPECT_EQ(v->getNZ(0), 9);
}

} // namespace
