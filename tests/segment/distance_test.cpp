// Distance transforms: values worked out from the chamfer weights by hand, the
// far values of every voxel type code, thin bands and the refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <string>

#include "voxelops/voxelops_support.h"

namespace {

// Expected value of a voxel whose offset from the nearest object voxel is at
// most 1 on each axis, with `steps` the number of axes on which it is 1:
// chessboard 1, city block `steps`, chamfer 3, 4 or 5 divided by 3.
double outward(DistType t, int steps, bool integral)
{
  if (steps == 0) return 0;
  switch (t) {
  case GVX_CDU:
  case GVX_CDS: return 1;
  case GVX_CBU:
  case GVX_CBS: return steps;
  default: {
    const int w = 2 + steps;
    return integral ? double(w / 3) : double(float(w) / 3.0f);
  }
  }
}

bool isSigned(DistType t)
{
  return t == GVX_CDS || t == GVX_CBS || t == GVX_CHS;
}

struct DistCase {
  gvxDataType code;
  DistType type;
};

void PrintTo(const DistCase& c, std::ostream* os)
{
  *os << "code " << int(c.code) << " type " << int(c.type);
}

std::vector<DistCase> allCases()
{
  std::vector<DistCase> r;
  for (gvxDataType code : {gvxFloatType, gvxInt32Type})
    for (DistType t : {GVX_CDU, GVX_CDS, GVX_CBU, GVX_CBS, GVX_CHU, GVX_CHS}) r.push_back({code, t});
  return r;
}

class DistanceValues : public ::testing::TestWithParam<DistCase> {};

// A single object voxel at the centre of 5 x 5 x 5: every inner voxel lies
// within one step on each axis, the border copies the layer inside it. In the
// signed forms the object voxel gets minus its one step to the background.
TEST_P(DistanceValues, SingleVoxel)
{
  const DistCase c = GetParam();
  VolPtr v = makeVol(c.code, 5, 5, 5);
  put(v.get(), 2, 2, 2, 0, 1);
  v->distTransform(c.type, 0);
  const bool integral = c.code == gvxInt32Type;
  for (int z = 0; z < 5; z++)
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 5; x++) {
        auto in = [](int a) { return std::abs(std::min(std::max(a, 1), 3) - 2); };
        const int steps = in(x) + in(y) + in(z);
        double want = outward(c.type, steps, integral);
        if (steps == 0 && isSigned(c.type)) want = -1;
        ASSERT_EQ(at(v.get(), x, y, z), want) << x << "," << y << "," << z;
      }
}

// The block 2..4 of a 7 x 7 x 7 band: background within one step on each axis
// of the block, the block's shell at -1 and its centre at -2 when signed.
TEST_P(DistanceValues, Block)
{
  const DistCase c = GetParam();
  VolPtr v = makeVol(c.code, 7, 7, 7);
  auto inBlock = [](int a) { return a >= 2 && a <= 4; };
  fillExact(v.get(), 0, [&](int x, int y, int z) { return inBlock(x) && inBlock(y) && inBlock(z) ? 5 : 0; });
  v->distTransform(c.type, 0);
  const bool integral = c.code == gvxInt32Type;
  for (int z = 0; z < 7; z++)
    for (int y = 0; y < 7; y++)
      for (int x = 0; x < 7; x++) {
        double want;
        if (inBlock(x) && inBlock(y) && inBlock(z)) {
          const bool centre = x == 3 && y == 3 && z == 3;
          want = isSigned(c.type) ? (centre ? -2 : -1) : 0;
        } else {
          auto out = [](int a) {
            const int inner = std::min(std::max(a, 1), 5);
            return inner < 2 || inner > 4 ? 1 : 0;
          };
          want = outward(c.type, out(x) + out(y) + out(z), integral);
        }
        ASSERT_EQ(at(v.get(), x, y, z), want) << x << "," << y << "," << z;
      }
}

INSTANTIATE_TEST_SUITE_P(FloatAndInt, DistanceValues, ::testing::ValuesIn(allCases()));

// Random objects away from the border layer: every inner voxel holds the
// exact distance of its metric to the nearest object voxel, found by brute
// force (the 3-4-5 chamfer of offsets a <= b <= c is 5a + 4(b - a) + 3(c - b)).
TEST(DistanceValuesRandom, AgreeWithBruteForce)
{
  const int n = 11;
  std::vector<std::array<int, 3>> objects;
  unsigned s = 99;
  for (int z = 1; z < n - 1; z++)
    for (int y = 1; y < n - 1; y++)
      for (int x = 1; x < n - 1; x++) {
        s = s * 1103515245u + 12345u;
        if ((s >> 16) % 100 < 3) objects.push_back({x, y, z});
      }
  ASSERT_FALSE(objects.empty());
  for (DistType t : {GVX_CDU, GVX_CBU, GVX_CHU}) {
    SCOPED_TRACE(int(t));
    VolPtr v = makeVol(gvxInt32Type, n, n, n);
    for (const auto& o : objects) put(v.get(), o[0], o[1], o[2], 0, 1);
    v->distTransform(t, 0);
    for (int z = 1; z < n - 1; z++)
      for (int y = 1; y < n - 1; y++)
        for (int x = 1; x < n - 1; x++) {
          int best = 1 << 30;
          for (const auto& o : objects) {
            int d[3] = {std::abs(o[0] - x), std::abs(o[1] - y), std::abs(o[2] - z)};
            std::sort(d, d + 3);
            const int chamfer = (5 * d[0] + 4 * (d[1] - d[0]) + 3 * (d[2] - d[1])) / 3;
            const int w = t == GVX_CDU ? d[2] : t == GVX_CBU ? d[0] + d[1] + d[2] : chamfer;
            best = std::min(best, w);
          }
          ASSERT_EQ(at(v.get(), x, y, z), best) << x << "," << y << "," << z;
        }
  }
}

// The far values follow the band's type code: a band without object keeps the
// far value (a third of it after the chamfer division), a band all object
// keeps the far negative value in the signed form (10 for unsigned codes,
// where nothing is propagated inward).
TEST(DistanceRanges, FarValuesOfEveryTypeCode)
{
  struct Case {
    gvxDataType code;
    double far, farThird, farNeg;
  } cases[] = {
      {gvxUCharType, 245, 81, 10},
      {gvxCharType, 117, 39, -118},
      {gvxUInt12Type, 4085, 1361, 10},
      {gvxUInt16Type, 65525, 21841, 10},
      {gvxInt16Type, 32757, 10919, -32758},
      {gvxIntHUType, 3085, 1028, -990},
      {gvxUInt32Type, 4294967285.0, 1431655761, 10},
      {gvxInt32Type, 2147483637, 715827879, -2147483638.0},
      {gvxFloatType, double(1e35f), double(1e35f / 3.0f), double(-1e35f)},
      {gvxDoubleType, 1e35, 1e35 / 3.0, -1e35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    VolPtr empty = makeVol(c.code, 4, 4, 4), third = makeVol(c.code, 4, 4, 4),
           full = makeVol(c.code, 4, 4, 4);
    fillExact(full.get(), 0, [](int, int, int) { return 1; });
    empty->distTransform(GVX_CDU, 0);
    third->distTransform(GVX_CHU, 0);
    full->distTransform(GVX_CDS, 0);
    for (int i = 0; i < 64; i++) {
      const int x = i % 4, y = i / 4 % 4, z = i / 16;
      ASSERT_EQ(at(empty.get(), x, y, z), c.far);
      ASSERT_EQ(at(third.get(), x, y, z), c.farThird);
      ASSERT_EQ(at(full.get(), x, y, z), c.farNeg);
    }
  }
}

// The signed form on an unsigned band: the object voxel ends at 10, the rest
// as in the unsigned form. NaN counts as object.
TEST(DistanceRanges, UnsignedSignedFormAndNaN)
{
  VolPtr u = makeVol(gvxUCharType, 5, 5, 5);
  put(u.get(), 2, 2, 2, 0, 200);
  u->distTransform(GVX_CDS, 0);
  EXPECT_EQ(at(u.get(), 2, 2, 2), 10);
  EXPECT_EQ(at(u.get(), 0, 0, 0), 1);
  EXPECT_EQ(at(u.get(), 1, 2, 3), 1);

  VolPtr f = makeVol(gvxFloatType, 5, 5, 5);
  fillExact(f.get(), 0, [](int, int, int) { return -2; });
  put(f.get(), 2, 2, 2, 0, std::nan(""));
  f->distTransform(GVX_CBU, 0);
  EXPECT_EQ(at(f.get(), 2, 2, 2), 0);
  EXPECT_EQ(at(f.get(), 0, 0, 0), 3);
}

// Bands too thin to hold an inner voxel: the initial values spread by the
// border copy, which skips an axis of one voxel.
TEST(DistanceThin, NoInnerVoxel)
{
  VolPtr cube = makeVol(gvxFloatType, 2, 2, 2);
  put(cube.get(), 1, 1, 1, 0, 1);
  cube->distTransform(GVX_CDU, 0);
  for (int i = 0; i < 8; i++) EXPECT_EQ(at(cube.get(), i % 2, i / 2 % 2, i / 4), 0);

  VolPtr flat = makeVol(gvxUCharType, 4, 3, 1);
  put(flat.get(), 1, 1, 0, 0, 9);
  flat->distTransform(GVX_CBU, 0);
  // Row 1 after the x copy: 0 0 245 245; rows 0 and 2 copy row 1.
  for (int y = 0; y < 3; y++) {
    SCOPED_TRACE(y);
    EXPECT_EQ(at(flat.get(), 0, y, 0), 0);
    EXPECT_EQ(at(flat.get(), 1, y, 0), 0);
    EXPECT_EQ(at(flat.get(), 2, y, 0), 245);
    EXPECT_EQ(at(flat.get(), 3, y, 0), 245);
  }

  VolPtr line = makeVol(gvxInt16Type, 1, 1, 6);
  put(line.get(), 0, 0, 2, 0, 1);
  line->distTransform(GVX_CHS, 0);
  const double want[6] = {32757 / 3, 32757 / 3, -32758 / 3, 32757 / 3, 32757 / 3, 32757 / 3};
  for (int z = 0; z < 6; z++) EXPECT_EQ(at(line.get(), 0, 0, z), want[z]) << z;

  VolPtr one = makeVol(gvxDoubleType, 1, 1, 1);
  one->distTransform(GVX_CDS, 0);
  EXPECT_EQ(at(one.get(), 0, 0, 0), 1e35);
}

// Band -1 transforms every band on its own content.
TEST(DistanceGrid, EveryBand)
{
  VolPtr v = makeVol(gvxInt32Type, 5, 5, 5, 3);
  put(v.get(), 2, 2, 2, 0, 1);
  put(v.get(), 1, 1, 1, 1, 1);
  v->distTransform(GVX_CBU, -1);
  EXPECT_EQ(at(v.get(), 3, 3, 3, 0), 3);
  EXPECT_EQ(at(v.get(), 3, 3, 3, 1), 6);
  EXPECT_EQ(at(v.get(), 1, 1, 1, 1), 0);
  EXPECT_EQ(at(v.get(), 2, 2, 2, 2), 2147483637);
}

// Codes beyond the enumeration's own range, as a cast of a caller's input
// gives them, reach the same refusal: nothing else is printed first.
TEST(DistanceDeath, CodesFarOutsideTheList)
{
  for (int t : {-1, 8, 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
    EXPECT_EXIT(makeVol(gvxUCharType, 4, 4, 4)->distTransform(DistType(t), -1), ::testing::ExitedWithCode(1),
                "^gvxBand < T, RASTER >::distTransform: unkdown transform type\n$")
        << t;
}

TEST(DistanceDeath, UnknownTypeAndBadBand)
{
  for (int t : {0, 7})
    EXPECT_EXIT(makeVol(gvxFloatType, 3, 3, 3)->distTransform(DistType(t), 0), ::testing::ExitedWithCode(1),
                "^gvxBand < T, RASTER >::distTransform: unkdown transform type\n$");
  EXPECT_DEATH(makeVol(gvxFloatType, 3, 3, 3)->distTransform(GVX_CDU, 1),
               assertionFailure("gvxGrid<T, RASTER>::distTransform", "band == -1 || validBand(band)"));
}

} // namespace
