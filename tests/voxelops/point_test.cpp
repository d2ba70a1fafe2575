// Point operations: inversion, thresholding into a new unsigned 8-bit volume,
// Gaussian noise from the library's own generator, the no-op noise and the
// central test box.

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "voxelops/voxelops_support.h"

namespace {

// ---- inversion --------------------------------------------------------------

TEST(Invert, UnsignedCodeInvertsAgainstTheCachedMaximum)
{
  VolPtr v = rowVol(gvxUCharType, {10, 200, 55});
  v->invert(0);
  EXPECT_EQ(rowOf(v.get()), (std::vector<double>{190, 0, 145}));
  EXPECT_EQ(v->getAbsMax(0), 190.0f);
  EXPECT_EQ(v->getAbsMin(0), 0.0f);
  // The maximum is now 190, so the second inversion does not restore the band.
  v->invert(0);
  EXPECT_EQ(rowOf(v.get()), (std::vector<double>{0, 190, 45}));
}

TEST(Invert, TwelveBitCodeCountsAsUnsigned)
{
  VolPtr v = rowVol(gvxUInt12Type, {100, 4000});
  v->invert(0);
  EXPECT_EQ(rowOf(v.get()), (std::vector<double>{3900, 0}));
}

TEST(Invert, SignedCodesNegate)
{
  VolPtr v = rowVol(gvxInt16Type, {-5, 7, 0});
  v->invert(-1);
  EXPECT_EQ(rowOf(v.get()), (std::vector<double>{5, -7, 0}));
  EXPECT_EQ(v->getAbsMax(0), 5.0f);
  EXPECT_EQ(v->getAbsMin(0), -7.0f);
  VolPtr hu = rowVol(gvxIntHUType, {-1000, 3095});
  hu->invert(0);
  EXPECT_EQ(rowOf(hu.get()), (std::vector<double>{1000, -3095}));
}

TEST(Invert, SmallestSignedValueNegatesToItself)
{
  VolPtr c = rowVol(gvxCharType, {-128, 3});
  c->invert(0);
  EXPECT_EQ(rowOf(c.get()), (std::vector<double>{-128, -3}));
  VolPtr i = rowVol(gvxInt32Type, {-2147483648.0, 2147483647.0});
  i->invert(0);
  EXPECT_EQ(rowOf(i.get()), (std::vector<double>{-2147483648.0, -2147483647.0}));
}

TEST(Invert, FloatingCodesFlipTheSign)
{
  VolPtr d = rowVol(gvxDoubleType, {1.5, -2.25, 0.0});
  d->invert(0);
  EXPECT_EQ(at(d.get(), 0, 0, 0), -1.5);
  EXPECT_EQ(at(d.get(), 1, 0, 0), 2.25);
  EXPECT_TRUE(std::signbit(at(d.get(), 2, 0, 0))); // 0 becomes -0
  EXPECT_EQ(d->getAbsMax(0), 2.25f);
  EXPECT_EQ(d->getAbsMin(0), -1.5f);
}

TEST(Invert, StaleMaximumIsUsed)
{
  VolPtr v = rowVol(gvxUCharType, {10, 20});
  EXPECT_EQ(v->getAbsMax(0), 20.0f);
  v->arithF(5, GVX_OP_ADD, 0); // 15 25, the cache still says 20
  v->invert(0);
  EXPECT_EQ(rowOf(v.get()), (std::vector<double>{5, 251})); // 20 - 25 wraps
}

// ---- threshold --------------------------------------------------------------

template<class T>
class PointTyped : public ::testing::Test {};
TYPED_TEST_SUITE(PointTyped, ElementTypes, ElementTypeNames);

TYPED_TEST(PointTyped, ThresholdMarksTheInclusiveRange)
{
  const gvxDataType code = ElemCode<TypeParam>::value;
  VolPtr v = makeVol(code, 10, 2, 2, 2);
  fillExact(v.get(), 0, [](int x, int, int) { return x; });
  fillExact(v.get(), 1, [](int x, int, int) { return 9 - x; });
  std::unique_ptr<gvxVolume> m(v->threshold(2, 5, -1));
  ASSERT_EQ(m->getDType(), gvxUCharType);
  ASSERT_EQ(m->getNBands(), 2);
  EXPECT_EQ(m->getNX(0), 10);
  EXPECT_EQ(m->getNY(1), 2);
  EXPECT_EQ(m->getNZ(1), 2);
  for (int x = 0; x < 10; x++) {
    EXPECT_EQ(at(m.get(), x, 1, 1, 0), (x >= 2 && x <= 5) ? 1 : 0) << x;
    EXPECT_EQ(at(m.get(), x, 1, 0, 1), (9 - x >= 2 && 9 - x <= 5) ? 1 : 0) << x;
  }
  EXPECT_EQ(at(v.get(), 3, 1, 1, 0), 3); // the source is unchanged

  std::unique_ptr<gvxVolume> one(v->threshold(0, 0, 1));
  ASSERT_EQ(one->getNBands(), 1);
  EXPECT_EQ(at(one.get(), 9, 0, 0, 0), 1);
  EXPECT_EQ(at(one.get(), 8, 0, 0, 0), 0);

  std::unique_ptr<gvxVolume> none(v->threshold(5, 2, 0));
  for (int x = 0; x < 10; x++) EXPECT_EQ(at(none.get(), x, 0, 0, 0), 0);
}

// Integer bounds are truncated first: 0.5 .. 2.5 marks 0, 1 and 2 there, and
// 1 and 2 on the floating types.
TEST(Threshold, BoundsAreConvertedToTheElementType)
{
  const struct {
    gvxDataType code;
    float lo, hi;
    std::vector<double> want;
  } cases[] = {
      {gvxInt16Type, 0.5f, 2.5f, {1, 1, 1, 0}},
      {gvxFloatType, 0.5f, 2.5f, {0, 1, 1, 0}},
      {gvxUCharType, -10.0f, 300.0f, {1, 1, 1, 1}}, // saturated to 0 .. 255
      {gvxUCharType, 256.0f, 1000.0f, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    VolPtr v = rowVol(c.code, {0, 1, 2, 3});
    std::unique_ptr<gvxVolume> m(v->threshold(c.lo, c.hi, 0));
    EXPECT_EQ(rowOf(m.get()), c.want) << c.code << " " << c.lo << " " << c.hi;
  }
  VolPtr f = rowVol(gvxFloatType, {5, std::nan(""), 5.0000005, 4.9999995});
  std::unique_ptr<gvxVolume> m(f->threshold(5, 5, 0));
  EXPECT_EQ(rowOf(m.get()), (std::vector<double>{1, 0, 0, 0}));
}

TEST(Threshold, ResultKeepsTheSourceHeader)
{
  std::unique_ptr<GridOf<gvxFloat>> g(new GridOf<gvxFloat>(3, 4, 5, gvxFloatType, 3));
  g->setGDim(gvxRegular, gvxUmm, 1.0f, 2.0f, 3.0f);
  g->addComm("kept comment");
  std::unique_ptr<gvxVolume> m(g->threshold(0, 0, -1));
  const gvxHeader h = m->getHeader();
  EXPECT_EQ(h.dtype, gvxUCharType);
  EXPECT_EQ(h.nbands, 3);
  EXPECT_EQ(h.vtype, gvxRegular);
  EXPECT_EQ(h.units, gvxUmm);
  EXPECT_EQ(h.py, 2.0f);
  EXPECT_EQ(h.pz, 3.0f);
  ASSERT_EQ(m->getNComm(), g->getNComm());
  EXPECT_STREQ(m->getComm(m->getNComm() - 1), "kept comment");
  EXPECT_EQ(at(m.get(), 2, 3, 4, 2), 1);
  EXPECT_EQ(g->getHeader().dtype, gvxFloatType);
}

TEST(ThresholdDeath, BandThatDoesNotExist)
{
  EXPECT_DEATH(rowVol(gvxUCharType, {1})->threshold(0, 1, 1),
               assertionFailure("gvxGrid<T, RASTER>::threshold", "band == -1 || validBand(band)"));
}

// ---- noise ------------------------------------------------------------------

// The library's generator written out: x = x * 1103515245 + 12345 modulo 2^32
// from x = 1, each draw (x / 65536) mod 32768.
struct Rand15 {
  uint32_t x = 1;
  int next()
  {
    x = x * 1103515245u + 12345u;
    return int((x / 65536u) % 32768u);
  }
};

// One Gaussian sample: Box-Muller, cosine branch, the first draw raised to 1.
float gauss(int u1, int u2, float s)
{
  const float r1 = float(double(u1 < 1 ? 1 : u1) / 32767.0);
  const float r2 = float(double(u2) / 32767.0);
  const float q = float(std::sqrt(-2.0 * std::log(double(r1))));
  const double twoPi = 2.0 * 3.14159265358979323846;
  return float(std::cos(twoPi * double(r2)) * double(q) * double(s));
}

// Compares band 0 of v with f(i, noise_i) for the next voxel count samples of
// g; writes the first difference and gives false.
template<class F>
bool followsNoise(gvxVolume* v, Rand15& g, float sigma, F want)
{
  const int n = v->getNX(0) * v->getNY(0) * v->getNZ(0);
  for (int i = 0; i < n; i++) {
    const int u1 = g.next(), u2 = g.next();
    const double w = want(i, gauss(u1, u2, sigma));
    const double got = at(v, i % v->getNX(0), (i / v->getNX(0)) % v->getNY(0),
                          i / (v->getNX(0) * v->getNY(0)));
    if (!(got == w)) {
      std::cerr << "voxel " << i << ": " << got << " != " << w << "\n";
      return false;
    }
  }
  return true;
}

// The first use of the generator in a process: three float samples, then an
// operation on another volume that continues the sequence (integer voxels
// truncate and saturate). Ends the process with 0 when every voxel matches.
void noiseSequenceOfAFreshProcess()
{
  Rand15 g;
  // The first draws of this generator, as published with it.
  const int first[6] = {16838, 5758, 10113, 17515, 31051, 5627};
  bool ok = true;
  for (int d : first) ok = ok && g.next() == d;
  g = Rand15();
  VolPtr f = makeVol(gvxFloatType, 3, 1, 1, 1);
  f->addGNoise(2.5f, 0);
  ok = ok && followsNoise(f.get(), g, 2.5f, [](int, float n) { return double(n); });
  VolPtr u = rowVol(gvxUCharType, {100, 100, 100, 100});
  u->addGNoise(40.0f, -1);
  ok = ok && followsNoise(u.get(), g, 40.0f, [](int, float n) {
    return std::max(0.0, std::min(255.0, std::trunc(100.0 + n)));
  });
  std::exit(ok ? 0 : 1);
}

// Voxel `voxels`-1 takes the first sample whose first draw is 0.
void zeroDrawOnDouble(int voxels)
{
  Rand15 g;
  VolPtr d = makeVol(gvxDoubleType, voxels, 1, 1, 1);
  d->addGNoise(1.0f, 0);
  const bool ok = followsNoise(d.get(), g, 1.0f, [](int, float n) { return double(n); }) &&
                  std::isfinite(at(d.get(), voxels - 1, 0, 0));
  std::exit(ok ? 0 : 1);
}

// Without the raised draw, sigma 0 would meet 0 * infinity there.
void zeroDrawOnInt32WithoutNoise(int voxels)
{
  VolPtr i = makeVol(gvxInt32Type, voxels, 1, 1, 1);
  i->setVal(7);
  i->addGNoise(0.0f, 0);
  bool ok = true;
  for (int x = 0; x < voxels; x++) ok = ok && at(i.get(), x, 0, 0) == 7;
  std::exit(ok ? 0 : 1);
}

// Each check runs in a new process, where the generator has not been used.
class GaussNoiseDeathTest : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GaussNoiseDeathTest, SequenceOfAFreshProcess)
{
  EXPECT_EXIT(noiseSequenceOfAFreshProcess(), ::testing::ExitedWithCode(0), "");
}

TEST_F(GaussNoiseDeathTest, ZeroDrawGivesAFiniteSample)
{
  Rand15 probe;
  int zeroAt = 0;
  while (probe.next() != 0 || zeroAt % 2 != 0) zeroAt++;
  ASSERT_EQ(zeroAt, 124070);
  EXPECT_EXIT(zeroDrawOnDouble(zeroAt / 2 + 1), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(zeroDrawOnInt32WithoutNoise(zeroAt / 2 + 1), ::testing::ExitedWithCode(0), "");
}

TYPED_TEST(PointTyped, NoiseOfZeroSigmaAndTheSecondNoiseChangeNothing)
{
  const gvxDataType code = ElemCode<TypeParam>::value;
  VolPtr v = rowVol(code, {0, 1, 100, 17}, 2);
  if (sizeof(TypeParam) == 4) put(v.get(), 3, 0, 0, 1, 16777217); // beyond float precision
  v->addGNoise(0.0f, -1);
  v->addPNoise(-1);
  v->addPNoise(1);
  EXPECT_EQ(rowOf(v.get(), 0), (std::vector<double>{0, 1, 100, 17}));
  EXPECT_EQ(at(v.get(), 3, 0, 0, 1), sizeof(TypeParam) == 4 ? double(TypeParam(16777217)) : 17.0);
}

TEST(GaussNoise, HeldInDoubleAndSaturated)
{
  VolPtr d = rowVol(gvxDoubleType, {0.1});
  d->addGNoise(0.0f, 0);
  EXPECT_EQ(at(d.get(), 0, 0, 0), 0.1);
  // Noise far beyond the type's range saturates; a sample of 0 (first draw
  // 32767) leaves the voxel.
  VolPtr i = makeVol(gvxInt32Type, 64, 1, 1, 1);
  i->setVal(5);
  i->addGNoise(1e30f, 0);
  int low = 0, high = 0;
  for (int x = 0; x < 64; x++) {
    const double v = at(i.get(), x, 0, 0);
    low += v == INT_MIN;
    high += v == INT_MAX;
    EXPECT_TRUE(v == INT_MIN || v == INT_MAX || v == 5) << v;
  }
  EXPECT_GT(low, 0);
  EXPECT_GT(high, 0);
}

TEST(NoiseDeath, BandThatDoesNotExist)
{
  EXPECT_DEATH(rowVol(gvxUCharType, {1})->addGNoise(1, 1),
               assertionFailure("gvxGrid<T, RASTER>::addGNoise", "band == -1 || validBand(band)"));
  EXPECT_DEATH(rowVol(gvxUCharType, {1})->addPNoise(3),
               assertionFailure("gvxGrid<T, RASTER>::addPNoise", "band == -1 || validBand(band)"));
  EXPECT_DEATH(rowVol(gvxUCharType, {1})->invert(-7),
               assertionFailure("gvxGrid<T, RASTER>::invert", "band == -1 || validBand(band)"));
}

// ---- central box ------------------------------------------------------------

TYPED_TEST(PointTyped, CentralBoxCoversTwoFifthsToThreeFifths)
{
  const gvxDataType code = ElemCode<TypeParam>::value;
  VolPtr v = makeVol(code, 10, 10, 10, 2);
  v->classexample(7.9f, -1);
  const double seven = std::is_integral<TypeParam>::value ? 7.0 : double(TypeParam(7.9f));
  for (int b = 0; b < 2; b++) {
    int set = 0;
    for (int z = 0; z < 10; z++)
      for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) {
          const bool inside = x >= 4 && x <= 5 && y >= 4 && y <= 5 && z >= 4 && z <= 5;
          EXPECT_EQ(at(v.get(), x, y, z, b), inside ? seven : 0.0);
          set += inside;
        }
    EXPECT_EQ(set, 8);
  }
}

// n = 5 covers index 2, n = 2 index 0, n = 10 indices 4 and 5; n = 3 and
// n = 1 cover nothing.
TEST(ClassExample, SmallAxes)
{
  VolPtr v = makeVol(gvxInt16Type, 5, 2, 10, 1);
  v->classexample(-3, 0);
  for (int z = 0; z < 10; z++)
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 5; x++)
        EXPECT_EQ(at(v.get(), x, y, z), (x == 2 && y == 0 && (z == 4 || z == 5)) ? -3 : 0)
            << x << y << z;
  VolPtr three = makeVol(gvxInt16Type, 3, 10, 10, 1);
  three->classexample(9, -1);
  EXPECT_EQ(three->getAbsMax(0), 0.0f);
  VolPtr flat = makeVol(gvxInt16Type, 10, 10, 1, 1);
  flat->classexample(9, -1);
  EXPECT_EQ(flat->getAbsMax(0), 0.0f);
  VolPtr u = makeVol(gvxUCharType, 5, 5, 5, 1);
  u->classexample(-20, 0); // saturated to 0
  u->classexample(999, 0); // saturated to 255
  EXPECT_EQ(at(u.get(), 2, 2, 2), 255);
}

} // namespace
