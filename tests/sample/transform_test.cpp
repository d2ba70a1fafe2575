// The affine transform: identity, scaling of the output box, a quarter turn
// against the library's own quarter turns, a translation, single slices, the
// refusals, and the thin-plate-spline entry point.

#include "gvxMatrixF.h"
#include "sample/sample_support.h"

namespace {

template<class T>
class TransformTyped : public ::testing::Test {};
TYPED_TEST_SUITE(TransformTyped, ElementTypes, ElementTypeNames);

const float kPi = 3.14159265358979f;

} // namespace

// Identity at the input's own spacing: output voxels off the low faces are the
// input voxels; the low faces lie on the box and are 0. Three bands in, three
// out, bands 1 and 2 zero.
TYPED_TEST(TransformTyped, IdentityAtTheInputSpacing)
{
  VolPtr v = makeVol(ElemCode<TypeParam>::value, 6, 5, 4, 3);
  static_cast<GridOf<TypeParam>*>(v.get())->setGDim(gvxCubic, gvxUum, 0.5f);
  fillExact(v.get(), 0, pattern);
  fillExact(v.get(), 2, pattern);
  gvxMatrixF id;
  VolPtr r(v->transform(0.5f, true, id));
  ASSERT_EQ(r->getNX(0), 6);
  ASSERT_EQ(r->getNY(0), 5);
  ASSERT_EQ(r->getNZ(0), 4);
  ASSERT_EQ(r->getNBands(), 3);
  const gvxHeader h = r->getHeader();
  EXPECT_EQ(h.px, 0.5f);
  EXPECT_EQ(h.units, gvxUum);
  int wrong = 0;
  for (int z = 0; z < 4; z++)
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 6; x++) {
        const bool face = x == 0 || y == 0 || z == 0;
        wrong += at(r.get(), x, y, z) != (face ? 0 : pattern(x, y, z));
        wrong += at(r.get(), x, y, z, 2) != 0;
      }
  EXPECT_EQ(wrong, 0);
  VolPtr same(v->transform(0.5f, false, id)); // the box's own extents give the same counts
  EXPECT_EQ(same->getNX(0) * 100 + same->getNY(0) * 10 + same->getNZ(0), 654);
}

// Twice the voxel size with the counts kept: the input fills the central half,
// output voxel i sampling input 2i - n/2.
TEST(Transform, DoubleVoxelKeepsCountsAndCentres)
{
  VolPtr v = makeVol(gvxFloatType, 8, 8, 4);
  fillExact(v.get(), 0, [](int x, int y, int z) { return 1 + x + 10 * y + 100 * z; });
  gvxMatrixF id;
  VolPtr r(v->transform(2.0f, true, id));
  ASSERT_EQ(r->getNX(0), 8);
  EXPECT_EQ(r->getHeader().px, 2.0f);
  for (int z = 0; z < 4; z++)
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        const int qx = 2 * x - 4, qy = 2 * y - 4, qz = 2 * z - 2;
        const bool in = qx > 0 && qx < 8 && qy > 0 && qy < 8 && qz > 0 && qz < 4;
        EXPECT_EQ(at(r.get(), x, y, z), in ? 1 + qx + 10 * qy + 100 * qz : 0) << x << y << z;
      }
}

// A quarter turn about z with the box refitted: counts swap, and the interior
// equals the library's quarter turn the other way, shifted by one voxel since
// the output samples voxel corners.
TEST(Transform, QuarterTurnMatchesRotZ90)
{
  const int nx = 7, ny = 5, nz = 4;
  VolPtr v = makeVol(gvxFloatType, nx, ny, nz);
  fillExact(v.get(), 0, pattern);
  gvxMatrixF rot = RotationZMatrixF(kPi / 2);
  VolPtr r(v->transform(1.0f, false, rot));
  ASSERT_EQ(r->getNX(0), ny);
  ASSERT_EQ(r->getNY(0), nx);
  ASSERT_EQ(r->getNZ(0), nz);
  VolPtr turned(v->Dup());
  for (int i = 0; i < 3; i++) turned->rotZ90();
  ASSERT_EQ(turned->getNX(0), ny);
  for (int z = 1; z < nz; z++)
    for (int y = 1; y < nx; y++)
      for (int x = 1; x < ny; x++)
        EXPECT_NEAR(at(r.get(), x, y, z), at(turned.get(), x - 1, y, z), 1e-3) << x << y << z;
}

// A translation moves the content without changing the counts; what leaves
// the box is lost and what it uncovers is 0.
TEST(Transform, TranslationMovesTheContent)
{
  VolPtr v = makeVol(gvxInt16Type, 8, 4, 4);
  static_cast<GridOf<gvxInt16>*>(v.get())->setGDim(gvxCubic, gvxUmm, 0.5f);
  fillExact(v.get(), 0, [](int x, int y, int z) { return 1 + x + 10 * y + 100 * z; });
  gvxMatrixF t = TranslationMatrixF(V3(1.5f, -0.5f, 0)); // 3 voxels along x, -1 along y
  VolPtr r(v->transform(0.5f, false, t));
  ASSERT_EQ(r->getNX(0), 8);
  ASSERT_EQ(r->getNY(0), 4);
  for (int z = 0; z < 4; z++)
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 8; x++) {
        const int qx = x - 3, qy = y + 1;
        const bool in = qx > 0 && qy < 4 && z > 0;
        EXPECT_EQ(at(r.get(), x, y, z), in ? 1 + qx + 10 * qy + 100 * z : 0) << x << y << z;
      }
}

// Spacing comes in as the mean voxel size per axis and a negative size takes
// the smallest voxel; an extent of 9.99 voxels gives 9.
TEST(Transform, CountsFromTheTransformedBox)
{
  VolPtr v = makeVol(gvxUCharType, 10, 6, 4, 2);
  static_cast<GridOf<gvxUChar>*>(v.get())->setGDim(gvxRegular, gvxUm, 0.5f, 0.8f, 1.2f);
  gvxMatrixF id;
  VolPtr r(v->transform(-1, false, id));
  EXPECT_EQ(r->getHeader().px, 0.5f);
  EXPECT_EQ(r->getNX(0) * 10000 + r->getNY(0) * 100 + r->getNZ(0), 10 * 10000 + 9 * 100 + 9);
  gvxMatrixF s = ScaleMatrixF(0.999f, 1, 1);
  r.reset(v->transform(0.5f, false, s));
  EXPECT_EQ(r->getNX(0), 9);
  EXPECT_EQ(r->getNBands(), 2);
  // A 45-degree turn about z: the x extent covers both diagonals' ends.
  gvxMatrixF d = RotationZMatrixF(kPi / 4);
  r.reset(v->transform(0.5f, false, d));
  EXPECT_EQ(r->getNX(0), int((5 + 4.8f) * std::sqrt(0.5f) / 0.5f));
  EXPECT_EQ(r->getNY(0), int((5 + 4.8f) * std::sqrt(0.5f) / 0.5f));
}

// One slice through a rotation: reads stay inside the band.
TEST(Transform, SingleSliceVolume)
{
  VolPtr v = makeVol(gvxDoubleType, 5, 4, 1);
  fillExact(v.get(), 0, [](int x, int y, int) { return x + 10 * y; });
  gvxMatrixF id;
  VolPtr r(v->transform(1.0f, true, id));
  EXPECT_EQ(at(r.get(), 3, 2, 0), 0.0); // z = 0 lies on the face
  gvxMatrixF rot = RotationXMatrixF(0.3f);
  r.reset(v->transform(0.25f, false, rot));
  EXPECT_GT(r->getNZ(0), 1);
  double sum = 0;
  for (int z = 0; z < r->getNZ(0); z++)
    for (int y = 0; y < r->getNY(0); y++)
      for (int x = 0; x < r->getNX(0); x++) sum += at(r.get(), x, y, z);
  EXPECT_GT(sum, 0.0);
}

TEST(TransformDeathTest, Refusals)
{
  VolPtr v = makeVol(gvxFloatType, 4, 4, 4);
  gvxMatrixF id;
  const char* msg = "^gvxGrid<T, RASTER>::transform - invalid voxel size\n$";
  for (float s : {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 4e-9f})
    EXPECT_EXIT(v->transform(s, false, id), ::testing::ExitedWithCode(1), msg) << s;
  EXPECT_EXIT(v->transform(0.0f, true, id), ::testing::ExitedWithCode(1), msg);
  gvxMatrixF zero = ZeroMatrixF();
  EXPECT_EXIT(v->transform(1.0f, true, zero), ::testing::ExitedWithCode(1),
              "^gvxMatrix::Invert - singular matrix, no inverse!\n$");
}

// A matrix with an entry that is not a number is refused whether or not the
// output counts come from the transformed box.
TEST(TransformDeathTest, MatrixEntriesMustBeFinite)
{
  VolPtr v = makeVol(gvxFloatType, 4, 4, 4);
  const char* msg = "^gvxGrid<T, RASTER>::transform - matrix entries must be finite\n$";
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float e;
    int row, col;
  } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0, 0}, // linear part
               {inf, 3, 1},                                     // translation
               {-inf, 2, 3}};                                   // last column
  for (bool keepdim : {false, true})
    for (const auto& c : cases) {
      gvxMatrixF m;
      m.x[c.row][c.col] = c.e;
      EXPECT_EXIT(v->transform(1.0f, keepdim, m), ::testing::ExitedWithCode(1), msg)
          << keepdim << " " << c.e << " at " << c.row << c.col;
    }
}

TEST(Transform, TPSWarpReportsAndCopies)
{
  VolPtr v = makeVol(gvxUInt32Type, 3, 2, 2, 2);
  fillExact(v.get(), 1, pattern);
  ::testing::internal::CaptureStderr();
  VolPtr r(v->TPSWarp(nullptr, nullptr, 0, 9, 9, 9));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "gvxGrid<T, RASTER>::TPSWarp: No Numerical Recipes library, noTPS warp. \n"
            "Output data is identical to input.\n");
  ASSERT_NE(r.get(), v.get());
  ASSERT_EQ(r->getNBands(), 2);
  for (int z = 0; z < 2; z++)
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 3; x++) EXPECT_EQ(at(r.get(), x, y, z, 1), pattern(x, y, z));
}
