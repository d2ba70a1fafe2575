// Masking band 0 by a second volume, and pasting a band of a second volume at
// an offset with an operation code, clamped to the destination's type range.

#include <climits>

#include "voxelops/voxelops_support.h"

namespace {

// A quiet NaN used both as a mask value and as a paste source.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- mask -------------------------------------------------------------------

TEST(Mask, ZeroesWhereTheMaskIsNotPositive)
{
  for (bool inv : {false, true}) {
    // Mask values by x are 1, 1, 1, 0, -2 and NaN. Without inversion only the positive ones keep
    // band 0; with inversion exactly the other three keep it, the NaN among them.
    VolPtr v = makeVol(gvxInt16Type, 6, 2, 2, 2);
    fillExact(v.get(), 0, [](int x, int, int) { return x + 1; });
    fillExact(v.get(), 1, [](int x, int, int) { return x + 1; });
    VolPtr m = makeVol(gvxFloatType, 6, 2, 2, 1);
    // 1 in the first half; then 0, a negative value and a NaN.
    fillExact(m.get(), 0, [](int x, int, int) {
      return x < 3 ? 1.0 : (x == 3 ? 0.0 : (x == 4 ? -2.0 : kNaN));
    });
    v->mask(m.get(), inv);
    for (int x = 0; x < 6; x++) {
      const bool kept = inv ? x >= 3 : x < 3;
      EXPECT_EQ(at(v.get(), x, 1, 1, 0), kept ? x + 1 : 0) << x << " inv " << inv;
      EXPECT_EQ(at(v.get(), x, 1, 1, 1), x + 1); // other bands never change
    }
  }
}

TEST(Mask, WorksOverTheSharedExtentOnly)
{
  VolPtr v = makeVol(gvxUCharType, 4, 3, 2, 1);
  v->setVal(9);
  // The mask covers x 0..1, every y, and z 0 of v. Voxels outside the shared extent keep 9.
  VolPtr small = makeVol(gvxDoubleType, 2, 5, 1, 1); // all 0: masks everything it covers
  v->mask(small.get(), false);
  for (int z = 0; z < 2; z++)
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 4; x++)
        EXPECT_EQ(at(v.get(), x, y, z), (x < 2 && z < 1) ? 0 : 9) << x << y << z;
  // Voxels of 9 remain, so 9 is correct here. It is read before the next mask, which zeroes every
  // remaining voxel.
  EXPECT_EQ(v->getAbsMax(0), 9.0f);
  VolPtr large = makeVol(gvxUCharType, 8, 8, 8, 1);
  v->mask(large.get(), false);
  EXPECT_EQ(at(v.get(), 3, 2, 1), 0);
  EXPECT_EQ(v->getAbsMax(0), 9.0f); // the cache is not refreshed
}

// ---- paste: offsets ---------------------------------------------------------

template<class T>
class PasteTyped : public ::testing::Test {};
TYPED_TEST_SUITE(PasteTyped, ElementTypes, ElementTypeNames);

// A source 5 wide into a destination 10 wide, along each axis in turn.
TYPED_TEST(PasteTyped, OffsetsBeyondTheEdgesAreCut)
{
  const gvxDataType code = ElemCode<TypeParam>::value;
  const struct {
    int off;
    std::vector<double> want; // destination along the axis, source s is 10 + s
  } cases[] = {
      {-2, {12, 13, 14, 0, 0, 0, 0, 0, 0, 0}},
      {8, {0, 0, 0, 0, 0, 0, 0, 0, 10, 11}},
      {3, {0, 0, 0, 10, 11, 12, 13, 14, 0, 0}},
      {10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {-5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {INT_MIN, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {INT_MAX, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  // Offset -2 drops source 0..1 and puts 12..14 at 0..2. Offset 8 keeps only source 0..1. Offsets
  // 10, -5 and the int extremes leave no overlap and must change nothing.
  for (int axis = 0; axis < 3; axis++)
    for (const auto& c : cases) {
      // Dimensions are x, y, z. Along the tested axis the destination is 10 and the source 5;
      // elsewhere they are 2 and 1.
      const int n[3][3] = {{10, 2, 2}, {2, 10, 2}, {2, 2, 10}};
      const int sn[3][3] = {{5, 1, 1}, {1, 5, 1}, {1, 1, 5}};
      VolPtr d = makeVol(code, n[axis][0], n[axis][1], n[axis][2], 2);
      VolPtr s = makeVol(gvxFloatType, sn[axis][0], sn[axis][1], sn[axis][2], 2);
      fillExact(s.get(), 1, [](int x, int y, int z) { return 10 + x + y + z; });
      int o[3] = {0, 0, 0};
      o[axis] = c.off;
      // The arguments are the source, the operation, the destination band, the source band, then
      // the x, y and z offsets. Here band 1 is pasted to band 1.
      d->pasteBand(s.get(), GVX_OP_REPLACE, 1, 1, o[0], o[1], o[2]);
      for (int i = 0; i < 10; i++) {
        int p[3] = {0, 0, 0};
        p[axis] = i;
        EXPECT_EQ(at(d.get(), p[0], p[1], p[2], 1), c.want[i])
            << "axis " << axis << " offset " << c.off;
        EXPECT_EQ(at(d.get(), 1, 1, 1, 1), 0); // not covered by the one-voxel-thick source
        EXPECT_EQ(at(d.get(), p[0], p[1], p[2], 0), 0); // band 0 untouched
      }
    }
}

// ---- paste: operation codes ---------------------------------------------------

// The destination voxel on the left, the source value on the right.
const OpCase kPasteCases[] = {
    {"uchar add clamps", gvxUCharType, 200, 100, GVX_OP_ADD, 255},
    {"uchar sub clamps", gvxUCharType, 10, 20, GVX_OP_SUB, 0},
    {"uchar absdiff", gvxUCharType, 10, 20, GVX_OP_ABSDIFF, 10},
    {"uchar 7 / 2 truncates", gvxUCharType, 7, 2, GVX_OP_DIV, 3},
    {"uchar 7 / 0 is infinite, clamped", gvxUCharType, 7, 0, GVX_OP_DIV, 255},
    {"uchar 0 / 0 stores 0", gvxUCharType, 0, 0, GVX_OP_DIV, 0},
    {"uchar replace saturates", gvxUCharType, 5, 300, GVX_OP_REPLACE, 255},
    {"uchar replace of NaN stores 0", gvxUCharType, 5, kNaN, GVX_OP_REPLACE, 0},
    {"uchar NaN source under add stores 0", gvxUCharType, 5, kNaN, GVX_OP_ADD, 0},
    {"char -7 / 0 clamps to -128", gvxCharType, -7, 0, GVX_OP_DIV, -128},
    {"char replace -3.7 truncates", gvxCharType, 0, -3.7, GVX_OP_REPLACE, -3},
    {"char replace 17.9 truncates", gvxCharType, 0, 17.9, GVX_OP_REPLACE, 17},
    {"char min", gvxCharType, 4, -6, GVX_OP_MIN, -6},
    {"char max", gvxCharType, 4, -6, GVX_OP_MAX, 4},
    {"uint12 100 * 100 clamps to 4095", gvxUInt12Type, 100, 100, GVX_OP_MUL, 4095},
    {"HU clamps to -1000", gvxIntHUType, -900, 200, GVX_OP_SUB, -1000},
    {"uint32 maximum stays exact", gvxUInt32Type, 4294967295.0, 1, GVX_OP_ADD, 4294967295.0},
    {"int32 destination kept in double", gvxInt32Type, 16777217, 0, GVX_OP_ADD, 16777217},
    {"float add clamps to 1e35", gvxFloatType, 1e35, 1e35, GVX_OP_ADD, double(1e35f)},
    {"float replace is not clamped", gvxFloatType, 0, 3e35, GVX_OP_REPLACE, double(3e35f)},
    {"double destination kept in double", gvxDoubleType, 0.1, 0, GVX_OP_ADD, 0.1},
    {"double -1 / -0 is -infinity, clamped", gvxDoubleType, 1, -0.0, GVX_OP_DIV, -1e35},
    {"AND changes nothing", gvxUCharType, 6, 3, GVX_OP_AND, 6},
    {"OR changes nothing", gvxUCharType, 6, 3, GVX_OP_OR, 6},
    {"code 0 changes nothing", gvxUCharType, 6, 3, 0, 6},
    {"code -1 changes nothing", gvxUCharType, 6, 3, -1, 6},
    {"code 12 changes nothing", gvxUCharType, 6, 3, 12, 6},
};

class PasteOp : public ::testing::TestWithParam<OpCase> {};

TEST_P(PasteOp, CombinesAndClamps)
{
  const OpCase& c = GetParam();
  // A one-voxel destination of the case's element type holding the left value.
  VolPtr d = rowVol(c.code, {c.left});
  // The source is float, so the right value reaches the operation through float. The int32 and
  // double cases therefore put their exact value on the destination side, with a 0 source.
  VolPtr s = rowVol(gvxFloatType, {c.right});
  d->pasteBand(s.get(), c.op, 0, 0, 0, 0, 0);
  // c.what names the case in the failure output.
  EXPECT_EQ(at(d.get(), 0, 0, 0), c.want) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, PasteOp, ::testing::ValuesIn(kPasteCases));

// A NaN on either side of MIN or MAX picks the source value.
TEST(Paste, NaNComparisonsPickTheSource)
{
  for (int op : {GVX_OP_MIN, GVX_OP_MAX}) {
    // For both codes, voxel 0 has a NaN destination and a source of 1 and becomes 1. Voxel 1 has a
    // destination of 2 and a NaN source and becomes NaN.
    VolPtr d = rowVol(gvxFloatType, {kNaN, 2});
    VolPtr s = rowVol(gvxDoubleType, {1, kNaN});
    d->pasteBand(s.get(), op, 0, 0, 0, 0, 0);
    EXPECT_EQ(at(d.get(), 0, 0, 0), 1) << op;
    EXPECT_TRUE(std::isnan(at(d.get(), 1, 0, 0))) << op;
  }
}

// Source and destination are the same band: a voxel read after it was written
// passes its new value on.
TEST(Paste, OverlappingSelfPasteReadsNewValues)
{
  VolPtr v = rowVol(gvxInt16Type, {1, 2, 3, 4});
  // Offset x + 1 writes voxel x + 1 from voxel x in rising x, so each read sees the previous
  // write, and 1 spreads to every voxel.
  v->pasteBand(v.get(), GVX_OP_REPLACE, 0, 0, 1, 0, 0);
  EXPECT_EQ(rowOf(v.get()), (std::vector<double>{1, 1, 1, 1}));
  VolPtr w = rowVol(gvxInt16Type, {1, 2, 3, 4});
  // Offset -1 writes voxel x - 1 from voxel x, reading voxels not yet written: 1 + 2, 2 + 3, 3 +
  // 4. The last voxel has no source.
  w->pasteBand(w.get(), GVX_OP_ADD, 0, 0, -1, 0, 0);
  EXPECT_EQ(rowOf(w.get()), (std::vector<double>{3, 5, 7, 4}));
}

TEST(Paste, ExtremaCachedBeforeStayStale)
{
  VolPtr d = rowVol(gvxUInt16Type, {1, 2});
  EXPECT_EQ(d->getAbsMax(0), 2.0f);
  // Pasting 500 at x 1 adds it to 2, giving 502, after the maximum 2 was read.
  d->pasteBand(rowVol(gvxUInt16Type, {500}).get(), GVX_OP_ADD, 0, 0, 1, 0, 0);
  EXPECT_EQ(rowOf(d.get()), (std::vector<double>{1, 502}));
  EXPECT_EQ(d->getAbsMax(0), 2.0f);
}

TEST(PasteDeath, BandsThatDoNotExist)
{
  // d has bands 0 and 1, and s has only band 0. Destination bands -1 and 2 fail the destination
  // check; source bands 1 and -1 fail the source check.
  VolPtr d = makeVol(gvxUCharType, 2, 2, 2, 2);
  VolPtr s = makeVol(gvxUCharType, 2, 2, 2, 1);
  EXPECT_DEATH(d->pasteBand(s.get(), GVX_OP_ADD, -1, 0, 0, 0, 0),
               assertionFailure("gvxGrid<T, RASTER>::pasteBand", "validBand(b)"));
  EXPECT_DEATH(d->pasteBand(s.get(), GVX_OP_ADD, 2, 0, 0, 0, 0),
               assertionFailure("gvxGrid<T, RASTER>::pasteBand", "validBand(b)"));
  EXPECT_DEATH(d->pasteBand(s.get(), GVX_OP_ADD, 0, 1, 0, 0, 0),
               assertionFailure("gvxGrid<T, RASTER>::pasteBand", "b2 >= 0 && b2 < s2->getNBands()"));
  EXPECT_DEATH(d->pasteBand(s.get(), GVX_OP_ADD, 0, -1, 0, 0, 0),
               assertionFailure("gvxGrid<T, RASTER>::pasteBand", "b2 >= 0 && b2 < s2->getNBands()"));
}

} // namespace
