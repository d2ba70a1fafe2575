// The volume interface over the eight element types: construction, copies,
// bands, comments, voxel access, statistics, the transfer-function list and
// grid geometry.

#include "model_support.h"

#include <cstring>
#include <vector>

namespace {

// Fixture of compile-time facts about T. make always passes T's own type code, and grid downcasts
// to reach members the volume interface lacks; the cast yields null for any volume that is not a
// GridOf<T>.
template<class T>
class VolumeTest : public ::testing::Test {
protected:
  static constexpr gvxDataType code = ElemCode<T>::value;
  static constexpr bool isFloat = std::is_floating_point<T>::value;
  static constexpr bool isSigned = std::is_signed<T>::value;
  static VolPtr make(int x, int y, int z, int nb) { return makeGrid<T>(x, y, z, nb); }
  static GridOf<T>* grid(const VolPtr& v) { return dynamic_cast<GridOf<T>*>(v.get()); }
};

// ElementTypeNames gives each instantiation a suffix such as Int16 instead of a bare index.
TYPED_TEST_SUITE(VolumeTest, ElementTypes, ElementTypeNames);

// Quiet NaN serves both as a stored voxel value and as a coordinate in the death tests.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- construction ------------------------------------------------------------

TYPED_TEST(VolumeTest, NewGridHasZeroBandsOfTheGivenShapeAndTheDefaultTF)
{
  // A 4x3x2 grid with two bands, in which every voxel of each band starts at 0.
  VolPtr v = this->make(4, 3, 2, 2);
  ASSERT_EQ(v->getNBands(), 2);
  for (int b = 0; b < 2; b++) {
    EXPECT_EQ(v->getNX(b), 4);
    EXPECT_EQ(v->getNY(b), 3);
    EXPECT_EQ(v->getNZ(b), 2);
    for (int z = 0; z < 2; z++)
      for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(v->getVal(x, y, z, b), 0.0f);
  }
  // A band at or above the count, or a negative one, has no voxels.
  for (int b : {2, 3, -1, -2}) {
    // The streamed band index names the failing case in the output.
    EXPECT_EQ(v->getNX(b), 0) << b;
    EXPECT_EQ(v->getNY(b), 0) << b;
    EXPECT_EQ(v->getNZ(b), 0) << b;
  }
  // The header record repeats the shape, band count and type code of the grid.
  const gvxHeader h = v->getHeader();
  EXPECT_EQ(h.nx, 4);
  EXPECT_EQ(h.ny, 3);
  EXPECT_EQ(h.nz, 2);
  EXPECT_EQ(h.nbands, 2);
  EXPECT_EQ(h.dtype, this->code);
  EXPECT_EQ(v->getDType(), this->code);
  // A new grid has grid type gvxCubic and units gvxUmm.
  EXPECT_EQ(v->getGType(), gvxCubic);
  EXPECT_EQ(this->grid(v)->getGUnits(), gvxUmm);

  ASSERT_EQ(v->getTFNum(), 1);
  EXPECT_EQ(v->getActiveTF(), 0);
  EXPECT_STREQ(v->getTFTitle(0), "Default TF");
  // The default transfer function ramps over the type code's range.
  const float lo = gvxMinT(this->code), hi = gvxMaxT(this->code);
  // Each of the four channels runs from 0 at the lowest value to 1 at the highest.
  for (int c = 0; c < 4; c++) {
    EXPECT_EQ(v->getActualTFValue(c, lo), 0.0f);
    EXPECT_EQ(v->getActualTFValue(c, hi), 1.0f);
  }
  // Halfway along the range, the linear ramp gives 0.5.
  EXPECT_FLOAT_EQ(v->getActualTFValue(0, lo + (hi - lo) / 2), 0.5f);

  GridOf<TypeParam>* g = this->grid(v);
  // The maximum coordinate of an existing band equals its voxel counts (4, 3, 2). The minimum is
  // taken from band 7, which does not exist, and sums to 0, like the maxima of bands 2 and -1.
  const gvxVector3D<float> mx = g->getMaxCoord(1), mn = g->getMinCoord(7);
  EXPECT_EQ(mx.x, 4.0f);
  EXPECT_EQ(mx.y, 3.0f);
  EXPECT_EQ(mx.z, 2.0f);
  EXPECT_EQ(mn.x + mn.y + mn.z, 0.0f);
  for (int b : {2, -1}) {
    const gvxVector3D<float> m = g->getMaxCoord(b);
    EXPECT_EQ(m.x + m.y + m.z, 0.0f) << b;
  }
}

TYPED_TEST(VolumeTest, GridWithoutBandsAnswersZero)
{
  // A grid with zero bands. Band -1 stands for all bands, and every call below must return 0 or do
  // nothing without failing.
  VolPtr v = this->make(3, 3, 3, 0);
  EXPECT_EQ(v->getNBands(), 0);
  EXPECT_EQ(v->getNX(0), 0);
  EXPECT_EQ(v->getAbsMax(-1), 0.0f);
  EXPECT_EQ(v->getAbsMin(-1), 0.0f);
  EXPECT_EQ(v->getMean(-1), 0.0f);
  v->scale(2.0f, -1);
  v->normalize(-1);
  v->setVal(5.0f);
  v->delBand(-1); // no band to delete
  EXPECT_EQ(v->getNBands(), 0);
  EXPECT_EQ(v->getHeader().nbands, 0);
}

TYPED_TEST(VolumeTest, BandWithoutVoxelsHasZeroExtremaAndMean)
{
  // A band of 0 x 4 x 4 voxels: its extrema and mean are 0, and normalize returns without effect.
  VolPtr v = this->make(0, 4, 4, 1);
  EXPECT_EQ(v->getAbsMax(0), 0.0f);
  EXPECT_EQ(v->getAbsMin(0), 0.0f);
  EXPECT_EQ(v->getMean(0), 0.0f);
  v->normalize(0);
}

TYPED_TEST(VolumeTest, OversizedStoreEndsWithTheAllocationMessage)
{
  // Each EXPECT_EXIT runs the call in a child process, which must exit with status 1 and print
  // exactly this line. A grid of 2^30 voxels per axis cannot be allocated, and a negative extent
  // fails the same way.
  EXPECT_EXIT(this->make(1 << 30, 1 << 30, 1 << 30, 1), ::testing::ExitedWithCode(1),
              "^gvxRawRaster::create - allocation error\n$");
  EXPECT_EXIT(this->make(-1, 2, 2, 1), ::testing::ExitedWithCode(1),
              "^gvxRawRaster::create - allocation error\n$");
}

// ---- voxel access ------------------------------------------------------------

TYPED_TEST(VolumeTest, VoxelAddressingAndRows)
{
  VolPtr v = this->make(4, 3, 2, 1);
  // Voxels are laid out with x fastest, then y, then z, so (1, 2, 1) sits at 1 + 4 * (2 + 3 * 1) =
  // 21 of the 24.
  v->setVal(1, 2, 1, 9.0f, 0);
  TypeParam* data = static_cast<TypeParam*>(v->getStartPtr(0));
  ASSERT_NE(data, nullptr);
  for (int i = 0; i < 24; i++) EXPECT_EQ(data[i], TypeParam(i == 21 ? 9 : 0)) << i;
  EXPECT_EQ(v->getVal(1, 2, 1, 0), 9.0f);

  GridOf<TypeParam>* g = this->grid(v);
  for (int z = 0; z < 2; z++)
    for (int y = 0; y < 3; y++) {
      EXPECT_EQ(v->rowStartX(y, z, 0), 0);
      EXPECT_EQ(v->rowCountX(y, z, 0), 4);
      // Row (y, z) starts 4 * (y + 3 * z) voxels into the band, for example row (2, 1) at 20, and
      // holds all 4 voxels.
      EXPECT_EQ(g->rowStartPtr(y, z, 0), data + 4 * (y + 3 * z));
      EXPECT_EQ(g->rowEndPtr(y, z, 0) - g->rowStartPtr(y, z, 0), 4);
    }
  // Writes through the start pointer are the band's voxels.
  data[0] = TypeParam(5);
  EXPECT_EQ(v->getVal(0, 0, 0, 0), 5.0f);
  // The typed get and set skip the float conversion that getVal and setVal make.
  EXPECT_EQ(g->get(1, 2, 1, 0), TypeParam(9));
  g->set(3, 0, 0, TypeParam(7), 0);
  // This get overload takes a pointer into the band instead of coordinates.
  EXPECT_EQ(g->get(g->rowStartPtr(0, 0, 0) + 3, 0), TypeParam(7));
}

// Out-of-range stores saturate for the integer types; NaN stores 0 there and
// stays NaN in the floating types.
TYPED_TEST(VolumeTest, SetValConvertsTowardZeroAndSaturates)
{
  typedef std::numeric_limits<TypeParam> L;
  VolPtr v = this->make(1, 1, 1, 1);
  struct Case {
    float in;
    double integral; // expected for the integer types
  };
  const double tmax = double(L::max()), tlow = double(L::lowest());
  // Integer types drop the fraction toward zero, so 3.9 becomes 3 and -3.9 becomes -3. An unsigned
  // type clamps -3.9 to its lowest value, 0, and 1e20 and -1e20 clamp to the type's limits.
  const Case cases[] = {
      {3.9f, 3.0},        {-3.9f, this->isSigned ? -3.0 : 0.0},
      {1e20f, tmax},      {-1e20f, tlow},
      {kNaN, 0.0},
  };
  for (const Case& c : cases) {
    v->setVal(0, 0, 0, c.in, 0);
    const float got = v->getVal(0, 0, 0, 0);
    // Floating types keep the stored float exactly, NaN included.
    if (this->isFloat) {
      if (std::isnan(c.in))
        EXPECT_TRUE(std::isnan(got));
      else
        EXPECT_EQ(got, c.in);
    } else {
      // Both sides are floats, so for the 32-bit types a limit such as 2147483647 rounds to
      // 2147483648 on each side and still compares equal.
      EXPECT_EQ(got, float(c.integral)) << c.in;
    }
  }
}

TYPED_TEST(VolumeTest, SetValOnEveryVoxelOfEveryBand)
{
  VolPtr v = this->make(2, 2, 2, 3);
  // Without coordinates, setVal writes every voxel of every band.
  v->setVal(7.5f);
  const float want = this->isFloat ? 7.5f : 7.0f;
  for (int b = 0; b < 3; b++)
    for (int z = 0; z < 2; z++)
      for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) EXPECT_EQ(v->getVal(x, y, z, b), want);
  // The typed overload fills the grid with a T value and makes no float conversion.
  this->grid(v)->set(TypeParam(3));
  EXPECT_EQ(v->getVal(1, 1, 1, 2), 3.0f);
}

// Voxel value = its index x + 4*(y + 3*z) in a 4x3x3 band, so that the voxel a
// mirrored read lands on is visible in the value.
TYPED_TEST(VolumeTest, GetWrapReflectsOnceAboutTheEdgeVoxel)
{
  VolPtr v = this->make(4, 3, 3, 1);
  // The indices run up to 35, which every element type holds exactly.
  fillBand(v.get(), 0, [](int x, int y, int z) { return x + 4 * (y + 3 * z); });
  struct Case {
    int x, y, z, wx, wy, wz;
  };
  // x = -1 reads x = 1, and x = 4 in a row of 4 reads x = 2: the read mirrors about the edge voxel
  // without repeating it. The further cases fix larger offsets, such as x = 6 reading x = 0.
  const Case cases[] = {
      {-1, 0, 0, 1, 0, 0}, {4, 0, 0, 2, 0, 0},  {6, 0, 0, 0, 0, 0},  {-6, 1, 1, 0, 1, 1},
      {0, -2, 2, 0, 2, 2}, {0, 3, 0, 0, 1, 0},  {0, 4, 0, 0, 0, 0},  {2, 1, -1, 2, 1, 1},
      {3, 2, 3, 3, 2, 1},  {-3, -1, 4, 3, 1, 0}, {2, 1, 1, 2, 1, 1},
  };
  // The expected value is the mirrored voxel's index, built the same way as the fill.
  for (const Case& c : cases)
    EXPECT_EQ(v->getWrap(c.x, c.y, c.z, 0), float(c.wx + 4 * (c.wy + 3 * c.wz)))
        << c.x << "," << c.y << "," << c.z;
}

TYPED_TEST(VolumeTest, GetSliceMirrorsZAndSetSliceDoesNot)
{
  VolPtr v = this->make(4, 3, 3, 2);
  // Only band 1 is filled; band 0 stays 0 to show that slice writes touch a single band.
  fillBand(v.get(), 1, [](int x, int y, int z) { return x + 4 * (y + 3 * z); });
  GridOf<TypeParam>* g = this->grid(v);
  // One slice holds 4 x 3 voxels, and slice s holds the values 12 * s to 12 * s + 11.
  std::vector<TypeParam> buf(12);
  // Each z is paired with the slice it reads. With nz = 3, z = -1 reads slice 1, z = 3 reads 1 and
  // z = 4 reads 0, the same mirroring as getWrap.
  const struct {
    int z, slice;
  } cases[] = {{-1, 1}, {-2, 2}, {0, 0}, {3, 1}, {4, 0}};
  for (const auto& c : cases) {
    g->getSlice(buf.data(), c.z, 1);
    for (int i = 0; i < 12; i++) EXPECT_EQ(buf[i], TypeParam(i + 12 * c.slice)) << c.z;
  }
  for (int i = 0; i < 12; i++) buf[i] = TypeParam(100 - i);
  // setSlice writes slice z = 2 of band 1; the checks show that the slice below it and band 0 are
  // unchanged.
  g->setSlice(buf.data(), 2, 1);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) {
      EXPECT_EQ(v->getVal(x, y, 2, 1), float(100 - (x + 4 * y)));
      EXPECT_EQ(v->getVal(x, y, 1, 1), float(x + 4 * (y + 3)));
      EXPECT_EQ(v->getVal(x, y, 2, 0), 0.0f);
    }
}

TYPED_TEST(VolumeTest, StartPointerOnlyForKnownTypeCodes)
{
  VolPtr v = this->make(2, 2, 2, 1);
  GridOf<TypeParam>* g = this->grid(v);
  // For each of these type codes the volume answers null for its start pointer.
  for (int bad : {0, 11, -3}) {
    g->setDType(gvxDataType(bad));
    EXPECT_EQ(v->getStartPtr(0), nullptr) << bad;
  }
  // After the switch to the UChar code, the start pointer is again the band's first row.
  g->setDType(gvxUCharType);
  EXPECT_EQ(v->getDType(), gvxUCharType);
  EXPECT_EQ(v->getStartPtr(0), g->rowStartPtr(0, 0, 0));
  // The band keeps its own type code.
  EXPECT_EQ(g->getTypeMax(-1, 0), g->getBand(0)->getTypeMax(this->code));
}

// ---- bands ---------------------------------------------------------------------

// Band b of the fixture holds the value 10 + b, so each band is recognisable.
template<class T>
VolPtr numberedBands(int n)
{
  // Only voxel (1, 1, 0) of each band carries the mark, and 10 + b fits every element type.
  VolPtr v = makeGrid<T>(2, 2, 1, n);
  for (int b = 0; b < n; b++) v->setVal(1, 1, 0, float(10 + b), b);
  return v;
}

inline std::vector<float> bandMarks(const VolPtr& v)
{
  // A mark of 0 shows a band that was added empty.
  std::vector<float> m;
  for (int b = 0; b < v->getNBands(); b++) m.push_back(v->getVal(1, 1, 0, b));
  return m;
}

TYPED_TEST(VolumeTest, AddDupAndDeleteBandsKeepTheHeaderCount)
{
  typedef std::vector<float> M;
  {
    VolPtr v = numberedBands<TypeParam>(2);
    // addBand returns the index of the last band, not the place it inserted. Inserting at 0 into
    // two bands gives the marks 0, 10, 11 and returns 2.
    EXPECT_EQ(v->addBand(0), 2);
    EXPECT_EQ(bandMarks(v), (M{0, 10, 11}));
    EXPECT_EQ(v->getHeader().nbands, 3);
    EXPECT_EQ(v->getNX(0), 2);
  }
  {
    VolPtr v = numberedBands<TypeParam>(2);
    // -1 appends; inserting at 1 then puts the new band between 10 and 11.
    EXPECT_EQ(v->addBand(-1), 2);
    EXPECT_EQ(bandMarks(v), (M{10, 11, 0}));
    EXPECT_EQ(v->addBand(1), 3);
    EXPECT_EQ(bandMarks(v), (M{10, 0, 11, 0}));
    EXPECT_EQ(v->addBand(99), 4); // beyond the count: appended
    EXPECT_EQ(v->getNBands(), 5);
    EXPECT_EQ(v->getHeader().nbands, 5);
  }
  {
    VolPtr v = numberedBands<TypeParam>(2);
    // dupBand appends a copy of the named band and also returns the last index.
    EXPECT_EQ(v->dupBand(0), 2);
    EXPECT_EQ(bandMarks(v), (M{10, 11, 10}));
    v->setVal(1, 1, 0, 3.0f, 2); // the copy is a band of its own
    EXPECT_EQ(v->getVal(1, 1, 0, 0), 10.0f);
    EXPECT_EQ(v->getHeader().nbands, 3);
  }
  {
    VolPtr v = numberedBands<TypeParam>(3);
    // -1 removes the last band and 0 removes the first.
    v->delBand(-1);
    EXPECT_EQ(bandMarks(v), (M{10, 11}));
    v->delBand(0);
    EXPECT_EQ(bandMarks(v), (M{11}));
    v->delBand(5); // names no band
    EXPECT_EQ(bandMarks(v), (M{11}));
    EXPECT_EQ(v->getHeader().nbands, 1);
  }
}

// ---- copies --------------------------------------------------------------------

TYPED_TEST(VolumeTest, DupIsIndependentAndCarriesNoTransferFunctions)
{
  // The source gets comments, a second transfer function and a regular geometry, so the copy shows
  // which of these carry over.
  VolPtr src = this->make(3, 2, 2, 2);
  fillBand(src.get(), 0, [](int x, int y, int z) { return x + 3 * (y + 2 * z); });
  src->setVal(2, 1, 1, 42.0f, 1);
  src->addComm("first");
  src->addComm("second");
  src->dupTF(0);
  this->grid(src)->setGDim(gvxRegular, gvxUum, 1.0f, 2.0f, 3.0f);

  VolPtr copy(src->Dup());
  ASSERT_NE(dynamic_cast<GridOf<TypeParam>*>(copy.get()), nullptr);
  // Dup leaves the transfer-function list empty, without even the default entry.
  EXPECT_EQ(copy->getTFNum(), 0);
  EXPECT_EQ(copy->getNBands(), 2);
  const gvxHeader hs = src->getHeader(), hc = copy->getHeader();
  EXPECT_EQ(hc.nbands, 2);
  EXPECT_EQ(hc.vtype, gvxRegular);
  EXPECT_EQ(hc.units, gvxUum);
  EXPECT_EQ(hc.py, 2.0f);
  ASSERT_EQ(copy->getNComm(), 2);
  EXPECT_STREQ(copy->getComm(1), "second");
  // Different comment arrays show that the copy holds its own strings.
  EXPECT_NE(hc.comment, hs.comment);
  for (int z = 0; z < 2; z++)
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 3; x++) EXPECT_EQ(copy->getVal(x, y, z, 0), src->getVal(x, y, z, 0));
  EXPECT_EQ(copy->getVal(2, 1, 1, 1), 42.0f);

  // Changes to the copy do not reach the source.
  copy->setVal(0, 0, 0, 99.0f, 0);
  copy->addComm("third");
  EXPECT_EQ(src->getVal(0, 0, 0, 0), 0.0f);
  EXPECT_EQ(src->getNComm(), 2);

  // After the source is released, the copy's voxels, comments and geometry stay usable. The y size
  // is 2 voxels times py 2, which gives 4.
  src.reset();
  EXPECT_EQ(copy->getVal(2, 1, 1, 1), 42.0f);
  EXPECT_STREQ(copy->getComm(0), "first");
  EXPECT_EQ(copy->getGWSizeY(), 4.0f);
}

TYPED_TEST(VolumeTest, CopyOfRectilinearGridOwnsItsCoordinates)
{
  VolPtr src = this->make(2, 2, 3, 1);
  // Rectilinear in z: voxel k is rz[k] thick, so the z extent is 1 + 2 + 3 = 6.
  float rz[3] = {1, 2, 3};
  this->grid(src)->setGDim(gvxRectZ, gvxUmm, 1.0f, 1.0f, rz);
  VolPtr copy(src->Dup());
  // Scaling only the source by 2 in z halves its extent to 3, while the copy keeps 6.
  this->grid(src)->scaleGDim(1.0f, 1.0f, 2.0f);
  EXPECT_EQ(src->getGWSizeZ(), 3.0f);
  EXPECT_EQ(copy->getGWSizeZ(), 6.0f);
  src.reset();
  EXPECT_EQ(copy->getGWSizeZ(), 6.0f);
  // Grid z 1.5 lies halfway between the voxel boundaries at world 1 (grid 1) and world 3 (grid 2),
  // so it maps to world z 2.
  EXPECT_EQ(copy->toVolume(gvxVectorF(0, 0, 1.5f)).z, 2.0f);
  float* out = nullptr;
  float px, py;
  // This overload hands out a new array of the z thicknesses, which the caller frees with
  // delete[]. It still holds the unscaled 3.
  this->grid(copy)->getGDim(&px, &py, &out);
  EXPECT_EQ(out[2], 3.0f);
  delete[] out;
}

TYPED_TEST(VolumeTest, AssignmentKeepsTheTargetsTransferFunctions)
{
  typedef GridOf<TypeParam> G;
  // a starts with the default transfer function, and b differs from it in shape and band count.
  G a(2, 2, 2, this->code, 1), b(3, 1, 1, this->code, 2);
  b.setVal(2, 0, 0, 5.0f, 1);
  b.addComm("from b");
  a.dupTF(0);
  a.dupTF(0);
  a.setActiveTF(2);
  // Assignment takes b's shape, bands and comments, but a keeps its three transfer functions and
  // its active index 2.
  a = b;
  EXPECT_EQ(a.getNBands(), 2);
  EXPECT_EQ(a.getNX(0), 3);
  EXPECT_EQ(a.getVal(2, 0, 0, 1), 5.0f);
  EXPECT_STREQ(a.getComm(0), "from b");
  EXPECT_EQ(a.getTFNum(), 3);
  EXPECT_EQ(a.getActiveTF(), 2);
  // The voxels were copied, so changing b afterwards leaves a as it was.
  b.setVal(2, 0, 0, 1.0f, 1);
  EXPECT_EQ(a.getVal(2, 0, 0, 1), 5.0f);

  G& self = a;
  // Assigning a to itself leaves its voxels and comments intact.
  a = self;
  EXPECT_EQ(a.getVal(2, 0, 0, 1), 5.0f);
  EXPECT_STREQ(a.getComm(0), "from b");

  G c(a); // copy construction: no transfer functions
  EXPECT_EQ(c.getTFNum(), 0);
  EXPECT_EQ(c.getVal(2, 0, 0, 1), 5.0f);
}

// ---- comments and header -------------------------------------------------------

TYPED_TEST(VolumeTest, CommentsAreStoredCopiesSharedWithHeaderRecords)
{
  VolPtr v = this->make(1, 1, 1, 1);
  EXPECT_EQ(v->getNComm(), 0);
  char a[] = "a";
  // addComm keeps its own copy of the text, and the header record hands out that stored pointer
  // itself.
  v->addComm(a);
  ASSERT_EQ(v->getNComm(), 1);
  EXPECT_STREQ(v->getComm(0), "a");
  EXPECT_NE(v->getComm(0), a);
  EXPECT_EQ(v->getComm(0), v->getHeader().comment[0]) << "the stored string, not a copy";

  char l0[] = "x", l1[] = "y";
  char* lines[] = {l0, l1};
  // setComm replaces the whole list with copies of the given lines.
  v->setComm(2, lines);
  ASSERT_EQ(v->getNComm(), 2);
  EXPECT_STREQ(v->getComm(0), "x");
  EXPECT_STREQ(v->getComm(1), "y");
  // Two header records share one comment array, and each entry is the same string that getComm
  // returns.
  const gvxHeader h1 = v->getHeader(), h2 = v->getHeader();
  EXPECT_EQ(h1.comment, h2.comment);
  EXPECT_EQ(h1.commentLines, 2);
  for (int i = 0; i < 2; i++) EXPECT_EQ(h1.comment[i], v->getComm(i));
  // A count of 0 with no array empties the list.
  v->setComm(0, nullptr);
  EXPECT_EQ(v->getNComm(), 0);
}

// ---- statistics ------------------------------------------------------------------

TYPED_TEST(VolumeTest, ExtremaAreComputedOnceAndThenCached)
{
  VolPtr v = this->make(3, 1, 1, 1);
  // The first queries compute 9 and 2 from the voxels.
  setRow(v.get(), 0, {5, 9, 2});
  EXPECT_EQ(v->getAbsMax(0), 9.0f);
  EXPECT_EQ(v->getAbsMin(0), 2.0f);
  // Neither direct stores nor scale refresh the cached extrema. They still read 9 and 2, although
  // the voxels now hold 0.5 (0 for integers), 50 and 1.
  v->setVal(1, 0, 0, 100.0f, 0);
  v->setVal(0, 0, 0, 1.0f, 0);
  v->scale(0.5f, 0);
  EXPECT_EQ(v->getAbsMax(0), 9.0f);
  EXPECT_EQ(v->getAbsMin(0), 2.0f);
  // A copy takes the cache over with the voxels.
  VolPtr copy(v->Dup());
  EXPECT_EQ(copy->getAbsMax(0), 9.0f);
}

TYPED_TEST(VolumeTest, ExtremaOverAllBands)
{
  VolPtr v = this->make(2, 1, 1, 3);
  setRow(v.get(), 0, {5, 4});
  setRow(v.get(), 1, {9, 3});
  setRow(v.get(), 2, {2, 6});
  // Band -1 takes the largest maximum and the smallest minimum over all bands: 9 from band 1 and 2
  // from band 2.
  EXPECT_EQ(v->getAbsMax(-1), 9.0f);
  EXPECT_EQ(v->getAbsMax(2), 6.0f);
  EXPECT_EQ(v->getAbsMin(-1), 2.0f);
  EXPECT_EQ(v->getAbsMin(1), 3.0f);
}

// A NaN voxel fails both comparisons and replaces both extrema.
TYPED_TEST(VolumeTest, ExtremaFollowTheOrderOfNaNVoxels)
{
  if (!this->isFloat) GTEST_SKIP() << "integer voxels hold no NaN";
  struct Case {
    float a, b, c, mn, mx;
  };
  // Trace of {5, NaN, 7}: 5 sets both extrema and NaN replaces both. Any comparison with NaN then
  // fails, so 7 replaces both again, which leaves 7 and 7. A trailing NaN leaves both as NaN.
  const Case cases[] = {
      {5, kNaN, 7, 7, 7},
      {kNaN, 5, 7, 5, 7},
      {7, 5, kNaN, kNaN, kNaN},
      {3, -1, 2, -1, 3},
  };
  for (const Case& c : cases) {
    VolPtr v = this->make(3, 1, 1, 1);
    setRow(v.get(), 0, {c.a, c.b, c.c});
    const float mn = v->getAbsMin(0), mx = v->getAbsMax(0);
    if (std::isnan(c.mn)) {
      EXPECT_TRUE(std::isnan(mn));
      EXPECT_TRUE(std::isnan(mx));
    } else {
      EXPECT_EQ(mn, c.mn);
      EXPECT_EQ(mx, c.mx);
    }
  }
}

TYPED_TEST(VolumeTest, MeanTruncatesForIntegerTypes)
{
  VolPtr v = this->make(2, 1, 1, 2);
  setRow(v.get(), 0, {2, 3});
  setRow(v.get(), 1, {4, 4});
  // Band 0 averages (2 + 3) / 2, which the integer types truncate to 2.
  EXPECT_EQ(v->getMean(0), this->isFloat ? 2.5f : 2.0f);
  // Mean of the band means 2 (or 2.5) and 4.
  EXPECT_EQ(v->getMean(-1), this->isFloat ? 3.25f : 3.0f);
  // (-3 - 4) / 2 = -3.5, which signed integer types truncate toward zero to -3.
  if (this->isSigned) {
    setRow(v.get(), 0, {-3, -4});
    EXPECT_EQ(v->getMean(0), this->isFloat ? -3.5f : -3.0f);
  }
}

// 2^20 voxels of 100: a single-precision running sum rounds every increment
// once it passes 2^24 and ends at a mean of about 98.56.
TYPED_TEST(VolumeTest, MeanOfALargeBandIsExact)
{
  VolPtr v = this->make(128, 128, 64, 1);
  // The band sum reaches 100 * 2^20, about 1.05e8, yet both the band mean and the all-band mean
  // must be exactly 100.
  v->setVal(100.0f);
  EXPECT_EQ(v->getMean(0), 100.0f);
  EXPECT_EQ(v->getMean(-1), 100.0f);
}

TYPED_TEST(VolumeTest, ScaleTruncatesAndSaturates)
{
  VolPtr v = this->make(2, 1, 1, 2);
  setRow(v.get(), 0, {3, 4});
  setRow(v.get(), 1, {3, 4});
  // 3 * 2.5 = 7.5 truncates to 7 for integers, while 4 * 2.5 = 10 is exact.
  v->scale(2.5f, 0);
  EXPECT_EQ(v->getVal(0, 0, 0, 0), this->isFloat ? 7.5f : 7.0f);
  EXPECT_EQ(v->getVal(1, 0, 0, 0), 10.0f);
  EXPECT_EQ(v->getVal(0, 0, 0, 1), 3.0f); // only band 0
  // -1 scales every band: 10 becomes 20 in band 0 and 4 becomes 8 in band 1.
  v->scale(2.0f, -1);
  EXPECT_EQ(v->getVal(1, 0, 0, 0), 20.0f);
  EXPECT_EQ(v->getVal(1, 0, 0, 1), 8.0f);
  if (this->isSigned) {
    v->setVal(0, 0, 0, -3.0f, 0);
    // -3 * 2.5 = -7.5 truncates toward zero to -7.
    v->scale(2.5f, 0);
    EXPECT_EQ(v->getVal(0, 0, 0, 0), this->isFloat ? -7.5f : -7.0f);
  }
  if (!this->isFloat) {
    // Voxel 0 of band 1 holds 6 here. The huge factor clamps it to the type's maximum, and the
    // negative one then clamps that to the lowest value.
    v->scale(1e30f, 1);
    EXPECT_EQ(v->getVal(0, 0, 0, 1), float(std::numeric_limits<TypeParam>::max()));
    v->scale(-1e30f, 1);
    EXPECT_EQ(v->getVal(0, 0, 0, 1), float(std::numeric_limits<TypeParam>::lowest()));
  }
}

TYPED_TEST(VolumeTest, NormalizeDividesByTheVoxelSum)
{
  VolPtr v = this->make(2, 1, 1, 2);
  setRow(v.get(), 0, {8, 0});
  setRow(v.get(), 1, {1, 3});
  // Each band is divided by its own sum: band 0 by 8 gives 1 and 0, and band 1 by 4 gives 1/4 and
  // 3/4.
  v->normalize(-1);
  EXPECT_EQ(v->getVal(0, 0, 0, 0), 1.0f);
  EXPECT_EQ(v->getVal(1, 0, 0, 0), 0.0f);
  // 1/4 and 3/4, truncated to 0 for the integer types.
  EXPECT_EQ(v->getVal(0, 0, 0, 1), this->isFloat ? 0.25f : 0.0f);
  EXPECT_EQ(v->getVal(1, 0, 0, 1), this->isFloat ? 0.75f : 0.0f);

  // A band that sums to 0 becomes 0.
  VolPtr z = this->make(2, 1, 1, 1);
  // Signed types reach a zero sum with 5 and -5; unsigned types reach one only with zeros.
  if (this->isSigned)
    setRow(z.get(), 0, {5, -5});
  else
    setRow(z.get(), 0, {0, 0});
  // A zero sum turns every voxel into 0, the 5 included.
  z->normalize(0);
  EXPECT_EQ(z->getVal(0, 0, 0, 0), 0.0f);
  EXPECT_EQ(z->getVal(1, 0, 0, 0), 0.0f);
}

// Three voxels at the type's largest value: the voxel sum does not fit T, so
// every quotient is 0. Wrapped to T's width the divisor would be just below
// the voxel value and give 1.
TYPED_TEST(VolumeTest, NormalizeWithASumBeyondTheTypeGivesZero)
{
  if (this->isFloat) GTEST_SKIP() << "floating sums do not wrap";
  VolPtr v = this->make(3, 1, 1, 1);
  const float m = float(std::numeric_limits<TypeParam>::max());
  GridOf<TypeParam>* g = this->grid(v);
  // The typed set stores T's exact maximum in each of the three voxels.
  for (int x = 0; x < 3; x++) g->set(x, 0, 0, std::numeric_limits<TypeParam>::max(), 0);
  ASSERT_EQ(v->getVal(0, 0, 0, 0), m);
  v->normalize(0);
  // 3 * max exceeds T, so each quotient max / sum is below 1 and truncates to 0.
  for (int x = 0; x < 3; x++) EXPECT_EQ(v->getVal(x, 0, 0, 0), 0.0f);
}

// ---- transfer-function list ------------------------------------------------------

TYPED_TEST(VolumeTest, TransferFunctionListAddsDuplicatesAndDeletes)
{
  VolPtr v = this->make(2, 2, 2, 1);
  // dupTF returns the index of the new entry, which is 1 after the default.
  EXPECT_EQ(v->dupTF(0), 1);
  EXPECT_EQ(v->getTFNum(), 2);
  // The arguments are entry 1, channel 3, position 100 and value 0.5.
  v->addTFPoint(1, 3, 100, 0.5f);
  v->setActiveTF(1);
  EXPECT_EQ(v->getActualTFValue(3, 100), 0.5f);
  v->setActiveTF(0);
  const float lo = gvxMinT(this->code), hi = gvxMaxT(this->code);
  // Entry 0 is still the default ramp, so channel 3 at 100 reads (100 - lo) / (hi - lo), for
  // example 100 / 255 for a range of 0 to 255.
  EXPECT_FLOAT_EQ(v->getActualTFValue(3, 100), float((100.0 - lo) / (double(hi) - lo)));

  char t[] = "Ramp", r[] = "0 0 255 1";
  // The text gives a title, then one line per channel of position and value pairs. Here position 0
  // maps to 0 and 255 maps to 1 on all four channels.
  char* txt[] = {t, r, r, r, r};
  EXPECT_EQ(v->addTFFromTxt(txt), 2);
  EXPECT_STREQ(v->getTFTitle(2), "Ramp");
  // An index past the end selects the last entry, 2. There, 127.5 is halfway along the text's ramp
  // and reads 0.5.
  v->setActiveTF(10);
  EXPECT_EQ(v->getActiveTF(), 2);
  EXPECT_FLOAT_EQ(v->getActualTFValue(0, 127.5f), 0.5f);
  v->setActiveTF(1);
  EXPECT_EQ(v->getActiveTF(), 1);

  // -1 deletes the last entry, the text ramp, and its title is then gone.
  v->delTF(-1);
  EXPECT_EQ(v->getTFNum(), 2);
  EXPECT_EQ(v->getTFTitle(2), nullptr);
  v->delTF(0); // the former entry 1 moves to 0
  EXPECT_EQ(v->getTFNum(), 1);
  v->setActiveTF(0);
  EXPECT_EQ(v->getActualTFValue(3, 100), 0.5f);
  // addDefaultTF appends an entry, returns its index 1 and leaves the active entry at 0.
  EXPECT_EQ(v->addDefaultTF(), 1);
  EXPECT_EQ(v->getActiveTF(), 0);
}

TYPED_TEST(VolumeTest, TransferFunctionCursorWalksOneChannel)
{
  VolPtr v = this->make(2, 2, 2, 1);
  const float lo = gvxMinT(this->code), hi = gvxMaxT(this->code);
  float pos = -7, val = -7;
  // The cursor walks channel 3 of the active entry. The default has two points, (lo, 0) and then
  // (hi, 1).
  v->setFirstTFPoint(3);
  v->getActualTFPoint(pos, val);
  EXPECT_EQ(pos, lo);
  EXPECT_EQ(val, 0.0f);
  EXPECT_TRUE(v->setNextTFPoint());
  v->getActualTFPoint(pos, val);
  EXPECT_EQ(pos, hi);
  EXPECT_EQ(val, 1.0f);
  // setNextTFPoint returns false once the cursor is on the last point.
  EXPECT_FALSE(v->setNextTFPoint());

  // Setting a point twice keeps one point with the later value.
  v->addTFPoint(0, 3, 100, 0.5f);
  v->addTFPoint(0, 3, 100, 0.7f);
  int points = 0;
  v->setFirstTFPoint(3);
  do {
    v->getActualTFPoint(pos, val);
    if (pos == 100.0f) {
      EXPECT_EQ(val, 0.7f);
    }
    points++;
  } while (v->setNextTFPoint());
  // The points are lo, 100 and hi, so the repeated position added no point.
  EXPECT_EQ(points, 3);

  // Erasing the first point leaves the others.
  v->setFirstTFPoint(3);
  // The erased point is the one at lo, so the walk now starts at 100.
  v->eraseActualTFPoint();
  v->setFirstTFPoint(3);
  v->getActualTFPoint(pos, val);
  EXPECT_EQ(pos, 100.0f);
}

// Indices that name no entry are answered without touching the list.
TYPED_TEST(VolumeTest, TransferFunctionIndicesOutOfRange)
{
  VolPtr v = this->make(2, 2, 2, 1);
  // Out-of-range indices answer null or -1 and leave the single default entry in place.
  EXPECT_EQ(v->getTFTitle(1), nullptr);
  EXPECT_EQ(v->getTFTitle(-1), nullptr);
  EXPECT_EQ(v->dupTF(5), -1);
  EXPECT_EQ(v->dupTF(-1), -1);
  v->delTF(3);
  v->addTFPoint(4, 0, 1, 1);
  v->addTFPoint(-2, 0, 1, 1);
  EXPECT_EQ(v->getTFNum(), 1);

  // A copy does not take over the cursor of its source.
  v->setFirstTFPoint(0);
  // The new entry's cursor is unset. Reading a point leaves pos at -7, stepping fails and erasing
  // removes nothing.
  v->dupTF(0);
  v->setActiveTF(1);
  float pos = -7, val = -7;
  v->getActualTFPoint(pos, val);
  EXPECT_EQ(pos, -7.0f);
  EXPECT_FALSE(v->setNextTFPoint());
  v->eraseActualTFPoint();
  v->setFirstTFPoint(0);
  EXPECT_TRUE(v->setNextTFPoint()); // both points are still there

  // No entry left: no active one either.
  v->delTF(-1);
  v->delTF(-1);
  v->delTF(-1);
  EXPECT_EQ(v->getTFNum(), 0);
  v->setActiveTF(0);
  v->setFirstTFPoint(0);
  EXPECT_FALSE(v->setNextTFPoint());
  v->getActualTFPoint(pos, val);
  EXPECT_EQ(pos, -7.0f);
  v->eraseActualTFPoint();
  // With no entry left, every channel reads 0.
  EXPECT_EQ(v->getActualTFValue(0, 10), 0.0f);
}

TYPED_TEST(VolumeTest, TransferFunctionTextsInTheHeader)
{
  gvxHeader h = gvxDefaultHeader(2, 2, 2, this->code, 1);
  const char* first[] = {"First", "0 0 10 1", "0 0 10 1", "0 0 10 1", "0 1"};
  const char* second[] = {"Second", "0 1", "0 1", "0 1", "5 0.25"};
  // gvxAddHdrTF appends each text to the header's list. The grid builds the default entry first,
  // then one entry per header text.
  gvxAddHdrTF(&h, first);
  gvxAddHdrTF(&h, second);
  VolPtr v(new GridOf<TypeParam>(h));
  // The header is released right after construction, and the grid goes on working without it.
  gvxDelHeader(&h);
  ASSERT_EQ(v->getTFNum(), 3);
  EXPECT_STREQ(v->getTFTitle(0), "Default TF");
  EXPECT_STREQ(v->getTFTitle(1), "First");
  EXPECT_STREQ(v->getTFTitle(2), "Second");
  v->setActiveTF(2);
  // Channel 3 of Second has the single point (5, 0.25), which also gives the value at 1000.
  EXPECT_EQ(v->getActualTFValue(3, 1000), 0.25f);

  const char* third[] = {"Third", "0 0", "0 0", "0 0", "0 0"};
  // addTFtoHdr adds the text to both lists: the header list grows to 3 and the transfer-function
  // list to 4.
  v->addTFtoHdr(third);
  EXPECT_EQ(v->getHeader().tfnum, 3);
  EXPECT_EQ(v->getTFNum(), 4);
  EXPECT_STREQ(v->getTFTitle(3), "Third");
  // delTFinHdr removes only header text 0, First, and the four built entries stay.
  v->delTFinHdr(0);
  EXPECT_EQ(v->getHeader().tfnum, 2);
  EXPECT_STREQ(v->getHeader().tf[0], "Second");
  EXPECT_EQ(v->getTFNum(), 4);

  // A text the function cannot be built from ends the process.
  const char* malformed[] = {"Bad", "0 0 1", "0 0", "0 0", "0 0"};
  // The first channel line holds three numbers where the other lines hold pairs. Building from it
  // ends the process with status 1 and this message.
  EXPECT_EXIT(v->addTFtoHdr(malformed), ::testing::ExitedWithCode(1),
              "^gvxTransFunc::gvxTransFunc -- wrong lookup table format\n$");
}

// ---- geometry -------------------------------------------------------------------

void expectVec(const gvxVectorF& got, float x, float y, float z)
{
  // Each component is compared within a few float rounding steps.
  EXPECT_FLOAT_EQ(got.x, x);
  EXPECT_FLOAT_EQ(got.y, y);
  EXPECT_FLOAT_EQ(got.z, z);
}

TYPED_TEST(VolumeTest, CubicAndRegularGeometry)
{
  VolPtr v = this->make(10, 20, 30, 1);
  GridOf<TypeParam>* g = this->grid(v);
  // The default spacing 1 makes the x size equal the voxel count, 10.
  EXPECT_EQ(v->getGWSizeX(), 10.0f); // the default spacing is 1
  g->setGDim(gvxCubic, gvxUm, 0.5f);
  EXPECT_EQ(v->getGType(), gvxCubic);
  EXPECT_EQ(g->getGUnits(), gvxUm);
  // Cubic spacing 0.5 applies to every axis, so the sizes are 10, 20 and 30 voxels times 0.5.
  EXPECT_EQ(v->getGWSizeX(), 5.0f);
  EXPECT_EQ(v->getGWSizeY(), 10.0f);
  EXPECT_EQ(v->getGWSizeZ(), 15.0f);
  expectVec(v->toGrid(gvxVectorF(1, 1, 1)), 2, 2, 2);
  expectVec(v->toVolume(gvxVectorF(10, 20, 30)), 5, 10, 15);
  // Spacing axes convert outside the grid as well: -1 gives -2 and 100 gives 200.
  expectVec(v->toGrid(gvxVectorF(-1, 0, 100)), -2, 0, 200);
  // A cubic voxel measures 0.5 on every side wherever it is asked, even outside the grid.
  expectVec(g->getVoxelDim(gvxVectorF(3.5f, 100, -4)), 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(g->getGWMinX(), 0.5f);
  EXPECT_EQ(g->getGWMinY(), 0.5f);
  EXPECT_EQ(g->getGWMinZ(), 0.5f);
  float px = 0;
  g->getGDim(&px);
  EXPECT_EQ(px, 0.5f);

  g->setGDim(gvxRegular, gvxUum, 1.0f, 2.0f, 4.0f);
  EXPECT_EQ(v->getGType(), gvxRegular);
  EXPECT_EQ(v->getGWSizeX(), 10.0f);
  EXPECT_EQ(v->getGWSizeY(), 40.0f);
  // Regular spacings 1, 2 and 4 give the sizes 10, 40 and 120.
  EXPECT_EQ(v->getGWSizeZ(), 120.0f);
  expectVec(v->toGrid(gvxVectorF(2, 4, 8)), 2, 2, 2);
  expectVec(v->toVolume(gvxVectorF(0.5f, 1, -1)), 0.5f, 2, -4);
  expectVec(g->getVoxelDim(gvxVectorF(0, 0, 0)), 1, 2, 4);
  EXPECT_EQ(g->getGWMinY(), 2.0f);
  EXPECT_EQ(g->getGWMinZ(), 4.0f);
  float py = 0, pz = 0;
  g->getGDim(&px, &py, &pz);
  // Packing the three spacings as 1 + 10 * 2 + 100 * 4 = 421 checks them all in one comparison.
  EXPECT_EQ(px + 10 * py + 100 * pz, 421.0f);
}

TYPED_TEST(VolumeTest, RectilinearInZGeometry)
{
  VolPtr v = this->make(2, 2, 3, 1);
  GridOf<TypeParam>* g = this->grid(v);
  float rz[3] = {1, 2, 3};
  g->setGDim(gvxRectZ, gvxUmm, 0.5f, 2.0f, rz);
  rz[0] = 50; // the grid keeps its own copy
  EXPECT_EQ(v->getGType(), gvxRectZ);
  // x and y use spacings 0.5 and 2 on two voxels each, and z adds up rz to 6.
  EXPECT_EQ(v->getGWSizeX(), 1.0f);
  EXPECT_EQ(v->getGWSizeY(), 4.0f);
  EXPECT_EQ(v->getGWSizeZ(), 6.0f);
  EXPECT_EQ(g->getGWMinZ(), 1.0f);
  // World z maps to grid z linearly between the cumulative thicknesses 0, 1, 3 and 6. World 4.5
  // lies halfway from 3 to 6, so it maps to grid 2.5.
  const struct {
    float world, grid;
  } zs[] = {{0, 0}, {6, 3}, {3, 2}, {2, 1.5f}, {1, 1}, {4.5f, 2.5f}};
  for (const auto& c : zs) {
    EXPECT_FLOAT_EQ(v->toGrid(gvxVectorF(1, 1, c.world)).z, c.grid) << c.world;
    EXPECT_FLOAT_EQ(v->toVolume(gvxVectorF(1, 1, c.grid)).z, c.world) << c.grid;
  }
  // x is 1 / 0.5 = 2, y is 1 / 2 = 0.5, and world z 3 is the boundary at grid 2.
  expectVec(v->toGrid(gvxVectorF(1, 1, 3)), 2, 0.5f, 2);
  // getVoxelDim uses the thickness of the voxel that holds grid z. Grid z 2.9 is in voxel 2, which
  // is 3 thick, and 0.2 is in voxel 0, which is 1 thick.
  expectVec(g->getVoxelDim(gvxVectorF(0, 0, 2.9f)), 0.5f, 2, 3);
  expectVec(g->getVoxelDim(gvxVectorF(0, 0, 0.2f)), 0.5f, 2, 1);
  float px = 0, py = 0, *out = nullptr;
  g->getGDim(&px, &py, &out);
  ASSERT_NE(out, nullptr);
  // The array handed out is a copy, not the header's own.
  EXPECT_NE(out, v->getHeader().rz);
  EXPECT_EQ(px, 0.5f);
  EXPECT_EQ(py, 2.0f);
  // A packed check of the thicknesses 1, 2 and 3: 1 + 20 + 300 = 321.
  EXPECT_EQ(out[0] + 10 * out[1] + 100 * out[2], 321.0f);
  delete[] out;
  // The grid is rectilinear in z only, so the header holds no x array.
  EXPECT_EQ(v->getHeader().rx, nullptr);
}

TYPED_TEST(VolumeTest, RectilinearInXYZGeometry)
{
  VolPtr v = this->make(2, 1, 3, 1);
  GridOf<TypeParam>* g = this->grid(v);
  float rx[2] = {1, 3}, ry[1] = {4}, rz[3] = {1, 2, 3};
  // The x voxels are 1 and 3 thick, the one y voxel is 4 thick, and the z voxels are 1, 2 and 3
  // thick.
  g->setGDim(gvxRectXYZ, gvxUmm, rx, ry, rz);
  EXPECT_EQ(v->getGType(), gvxRectXYZ);
  EXPECT_EQ(v->getGWSizeX(), 4.0f);
  EXPECT_EQ(v->getGWSizeY(), 4.0f);
  EXPECT_EQ(v->getGWSizeZ(), 6.0f);
  EXPECT_EQ(g->getGWMinX(), 1.0f);
  EXPECT_EQ(g->getGWMinY(), 4.0f);
  EXPECT_EQ(g->getGWMinZ(), 1.0f);
  // World x 2.5 lies halfway from boundary 1 (grid 1) to boundary 4 (grid 2), which gives grid
  // 1.5. World y 2 is half of the single voxel of 4.
  expectVec(v->toGrid(gvxVectorF(2.5f, 2, 3)), 1.5f, 0.5f, 2);
  expectVec(v->toVolume(gvxVectorF(1.5f, 0.5f, 2)), 2.5f, 2, 3);
  expectVec(v->toVolume(gvxVectorF(2, 1, 3)), 4, 4, 6);
  // Grid (1.5, 0.5, 2.9) falls in x voxel 1, y voxel 0 and z voxel 2, whose sizes are 3, 4 and 3.
  expectVec(g->getVoxelDim(gvxVectorF(1.5f, 0.5f, 2.9f)), 3, 4, 3);

  // A second call replaces the arrays; sizes follow it.
  float rx2[2] = {2, 2}, ry2[1] = {1}, rz2[3] = {1, 1, 1};
  g->setGDim(gvxRectXYZ, gvxUmm, rx2, ry2, rz2);
  // The new extents 2 + 2, 1 and 1 + 1 + 1 give the sizes 4, 1 and 3.
  EXPECT_EQ(v->getGWSizeX(), 4.0f);
  EXPECT_EQ(v->getGWSizeY(), 1.0f);
  EXPECT_EQ(v->getGWSizeZ(), 3.0f);
  expectVec(v->toGrid(gvxVectorF(1, 0.5f, 2.5f)), 0.5f, 0.5f, 2.5f);

  float *ox = nullptr, *oy = nullptr, *oz = nullptr;
  // Each returned array is a new one that the caller frees.
  g->getGDim(&ox, &oy, &oz);
  EXPECT_EQ(ox[0] + ox[1], 4.0f);
  EXPECT_EQ(oy[0], 1.0f);
  EXPECT_EQ(oz[2], 1.0f);
  EXPECT_NE(oz, v->getHeader().rz);
  delete[] ox;
  delete[] oy;
  delete[] oz;

  // The arrays of a header record of this grid may be passed back in.
  const gvxHeader h = v->getHeader();
  g->setGDim(gvxRectXYZ, gvxUmm, h.rx, h.ry, h.rz);
  // Sizes 4 and 3 show that the extents are kept when set from the grid's own arrays.
  EXPECT_EQ(v->getGWSizeX(), 4.0f);
  EXPECT_EQ(v->getGWSizeZ(), 3.0f);
}

TYPED_TEST(VolumeTest, ShortAxesOfRectilinearGrids)
{
  VolPtr one = this->make(1, 1, 1, 1);
  float four[1] = {4};
  // One z voxel of 4: the size and the minimum are 4, and world z 2 is halfway through it, at grid
  // 0.5.
  this->grid(one)->setGDim(gvxRectZ, gvxUmm, 1.0f, 1.0f, four);
  EXPECT_EQ(one->getGWSizeZ(), 4.0f);
  EXPECT_EQ(this->grid(one)->getGWMinZ(), 4.0f);
  EXPECT_EQ(one->toGrid(gvxVectorF(0, 0, 2)).z, 0.5f);

  VolPtr none = this->make(2, 2, 0, 1);
  // With no z voxels and no array, the size, the minimum and the converted z are all 0.
  this->grid(none)->setGDim(gvxRectZ, gvxUmm, 1.0f, 1.0f, nullptr);
  EXPECT_EQ(none->getGWSizeZ(), 0.0f);
  EXPECT_EQ(this->grid(none)->getGWMinZ(), 0.0f);
  EXPECT_EQ(none->toGrid(gvxVectorF(0, 0, 0)).z, 0.0f);
}

// Changing the grid type drops the extents the new type does not name, so the
// header never holds arrays that its release would miss.
TYPED_TEST(VolumeTest, ChangingTheGridTypeReleasesUnusedExtents)
{
  VolPtr v = this->make(2, 2, 2, 1);
  GridOf<TypeParam>* g = this->grid(v);
  float r[2] = {1, 2};
  // The same two values serve as the x, y and z extents.
  g->setGDim(gvxRectXYZ, gvxUmm, r, r, r);
  // Switching to rectilinear in z keeps only rz, here 1 + 2 = 3.
  g->setGDim(gvxRectZ, gvxUmm, 1.0f, 1.0f, r);
  gvxHeader h = v->getHeader();
  EXPECT_EQ(h.rx, nullptr);
  EXPECT_EQ(h.ry, nullptr);
  ASSERT_NE(h.rz, nullptr);
  EXPECT_EQ(v->getGWSizeZ(), 3.0f);
  // Cubic spacing 2 on two voxels gives a z size of 4, and rz is dropped.
  g->setGDim(gvxCubic, gvxUmm, 2.0f);
  h = v->getHeader();
  EXPECT_EQ(h.rz, nullptr);
  EXPECT_EQ(v->getGWSizeZ(), 4.0f);
  g->setGDim(gvxRectXYZ, gvxUmm, r, r, r);
  // A regular grid keeps none of the three arrays.
  g->setGDim(gvxRegular, gvxUmm, 1.0f, 1.0f, 1.0f);
  h = v->getHeader();
  EXPECT_EQ(h.rx, nullptr);
  EXPECT_EQ(h.ry, nullptr);
  EXPECT_EQ(h.rz, nullptr);
}

TYPED_TEST(VolumeTest, ScaleGDimDividesSpacingsAndExtents)
{
  VolPtr v = this->make(2, 2, 3, 1);
  GridOf<TypeParam>* g = this->grid(v);
  float px, py, pz;
  // Equal factors keep the grid cubic, with spacing 1 / 2 = 0.5.
  g->scaleGDim(2, 2, 2);
  EXPECT_EQ(v->getGType(), gvxCubic);
  g->getGDim(&px);
  EXPECT_EQ(px, 0.5f);

  g->setGDim(gvxCubic, gvxUmm, 1.0f);
  // Unequal factors turn the grid regular, with spacings 1, 0.5 and 0.25.
  g->scaleGDim(1, 2, 4);
  EXPECT_EQ(v->getGType(), gvxRegular);
  g->getGDim(&px, &py, &pz);
  expectVec(gvxVectorF(px, py, pz), 1, 0.5f, 0.25f);

  g->setGDim(gvxRegular, gvxUmm, 1.0f, 1.0f, 1.0f);
  g->scaleGDim(2, 4, 8);
  g->getGDim(&px, &py, &pz);
  expectVec(gvxVectorF(px, py, pz), 0.5f, 0.25f, 0.125f);

  float rz[3] = {1, 2, 3};
  g->setGDim(gvxRectZ, gvxUmm, 1.0f, 1.0f, rz);
  // The spacings become 1 / 2 and 1 / 1, and the thicknesses {1, 2, 3} / 2 = {0.5, 1, 1.5}, which
  // sum to 3.
  g->scaleGDim(2, 1, 2);
  float* out = nullptr;
  g->getGDim(&px, &py, &out);
  expectVec(gvxVectorF(out[0], out[1], out[2]), 0.5f, 1, 1.5f);
  delete[] out;
  EXPECT_EQ(px, 0.5f);
  EXPECT_EQ(py, 1.0f);
  EXPECT_EQ(v->getGWSizeZ(), 3.0f);
  // Grid z 2 is the boundary after 0.5 + 1 = 1.5, and grid z 1 is the boundary after 0.5.
  EXPECT_EQ(v->toVolume(gvxVectorF(0, 0, 2)).z, 1.5f);
  EXPECT_EQ(v->toVolume(gvxVectorF(0, 0, 1)).z, 0.5f);

  float r[3] = {2, 4, 8};
  g->setGDim(gvxRectXYZ, gvxUmm, r, r, r);
  // Each axis's extents are divided by its factor: x is (2 + 4) / 2 = 3, y is (2 + 4) / 4 = 1.5, z
  // is 14 / 8 = 1.75, and the minimum z is 2 / 8 = 0.25.
  g->scaleGDim(2, 4, 8);
  EXPECT_EQ(v->getGWSizeX(), 3.0f);
  EXPECT_EQ(v->getGWSizeY(), 1.5f);
  EXPECT_EQ(v->getGWSizeZ(), 1.75f);
  EXPECT_EQ(g->getGWMinZ(), 0.25f);
}

TYPED_TEST(VolumeTest, GridFromRectilinearHeaderHasItsCoordinatesAtOnce)
{
  float rx[2] = {1, 1}, ry[2] = {2, 2}, rz[3] = {1, 2, 3};
  gvxHeader h = gvxDefaultHeader(2, 2, 3, this->code, 1);
  h.vtype = gvxRectZ;
  // h points at the local arrays, and the check on the grid's rz pointer shows that the grid does
  // not keep them.
  h.rz = rz;
  {
    // The grid takes rz from the header when it is built, so its z size is 6 at once.
    VolPtr v(new GridOf<TypeParam>(h));
    EXPECT_EQ(v->getGWSizeZ(), 6.0f);
    EXPECT_NE(v->getHeader().rz, rz);
  }
  // The same header is now rectilinear on all axes, which gives the sizes 1 + 1, 2 + 2 and 6.
  h.vtype = gvxRectXYZ;
  h.rx = rx;
  h.ry = ry;
  VolPtr v(new GridOf<TypeParam>(h));
  EXPECT_EQ(v->getGWSizeX(), 2.0f);
  EXPECT_EQ(v->getGWSizeY(), 4.0f);
  EXPECT_EQ(v->getGWSizeZ(), 6.0f);
}

TYPED_TEST(VolumeTest, InvalidGridTypeAnswersNaN)
{
  gvxHeader h = gvxDefaultHeader(2, 2, 2, this->code, 1);
  // With grid-type code 7, every size, minimum, conversion and voxel size below answers NaN.
  h.vtype = gvxGridType(7);
  VolPtr v(new GridOf<TypeParam>(h));
  GridOf<TypeParam>* g = this->grid(v);
  const float answers[] = {v->getGWSizeX(), v->getGWSizeY(), v->getGWSizeZ(), g->getGWMinX(),
                           g->getGWMinY(),  g->getGWMinZ(),  v->toGrid(gvxVectorF(1, 1, 1)).y,
                           v->toVolume(gvxVectorF(1, 1, 1)).z, g->getVoxelDim(gvxVectorF(0, 0, 0)).x};
  for (float a : answers) EXPECT_TRUE(std::isnan(a)) << a;
  // scaleGDim leaves this code as it is.
  g->scaleGDim(2, 3, 4);
  EXPECT_EQ(v->getGType(), gvxGridType(7));
}

TYPED_TEST(VolumeTest, GeometryAssertionsAbort)
{
  VolPtr v = this->make(2, 2, 3, 1);
  GridOf<TypeParam>* g = this->grid(v);
  float r[3] = {1, 2, 3};
  const std::string setGDim = "gvxGrid<T, RASTER>::setGDim";
  // Each setGDim overload asserts the grid type it serves: one spacing for cubic, three for
  // regular, two spacings and an array for rectilinear in z, and three arrays for rectilinear on
  // all axes.
  EXPECT_DEATH(g->setGDim(gvxRegular, gvxUmm, 1.0f), assertionFailure(setGDim, "vtype == gvxCubic"));
  EXPECT_DEATH(g->setGDim(gvxCubic, gvxUmm, 1.0f, 1.0f, 1.0f),
               assertionFailure(setGDim, "vtype == gvxRegular"));
  EXPECT_DEATH(g->setGDim(gvxRectXYZ, gvxUmm, 1.0f, 1.0f, r), assertionFailure(setGDim, "vtype == gvxRectZ"));
  EXPECT_DEATH(g->setGDim(gvxRectZ, gvxUmm, r, r, r), assertionFailure(setGDim, "vtype == gvxRectXYZ"));

  g->setGDim(gvxRectZ, gvxUmm, 1.0f, 1.0f, r);
  const std::string toGrid = "gvxGrid<T, RASTER>::toGridAx", toVolume = "gvxGrid<T, RASTER>::toVolumeAx";
  // On a rectilinear z axis, world z must lie within the extent. -0.1 fails the lower bound, NaN
  // fails it because every comparison with NaN fails, and 6.5 exceeds the total of 6.
  EXPECT_DEATH(v->toGrid(gvxVectorF(0, 0, -0.1f)), assertionFailure(toGrid, "x > 0"));
  EXPECT_DEATH(v->toGrid(gvxVectorF(0, 0, kNaN)), assertionFailure(toGrid, "x > 0"));
  EXPECT_DEATH(v->toGrid(gvxVectorF(0, 0, 6.5f)), assertionFailure(toGrid, "x < r[n]"));
  // Grid z must lie within the 3 voxels, so 3.5 and -1 abort.
  EXPECT_DEATH(v->toVolume(gvxVectorF(0, 0, 3.5f)), assertionFailure(toVolume, "x < n"));
  EXPECT_DEATH(v->toVolume(gvxVectorF(0, 0, -1)), assertionFailure(toVolume, "x > 0"));
  // Spacing axes convert anything.
  expectVec(v->toGrid(gvxVectorF(-5, 50, 0)), -5, 50, 0);
}

}  // namespace
