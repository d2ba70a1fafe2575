// Density and gradient interpolation: hand-worked values at voxel centres,
// half-way points and near the upper faces, the inside test, ramps and
// constants, single-slice bands, and a direct reference sum on random points.

#include <random>

#include "sample/sample_support.h"

namespace {

template<class T>
class InterpTyped : public ::testing::Test {};
TYPED_TEST_SUITE(InterpTyped, ElementTypes, ElementTypeNames);

// Mirrored, clamped index, written out independently of the library.
int mirror(long long c, int n)
{
  long long a = c < 0 ? -c : c;
  if (a >= n) a = 2LL * n - a - 2;
  return a < 0 ? 0 : int(a);
}

// The interpolation sum as nested loops over taps, x (or the listed outer
// axis) outermost, each kernel called per tap, each sum in float.
struct AxisK {
  gvxKernelFunc f;
  int w;
  float s;
};
float referenceSum(gvxVolume* v, const V3& p, const int order[3], const AxisK k[3])
{
  const float c[3] = {p.x, p.y, p.z};
  const int n[3] = {v->getNX(0), v->getNY(0), v->getNZ(0)};
  if (!(c[0] > 0 && c[0] < n[0] && c[1] > 0 && c[1] < n[1] && c[2] > 0 && c[2] < n[2])) return 0;
  float sum = 0;
  const int o = order[0], m = order[1], i = order[2];
  const long long bo = (long long)std::floor(c[o]), bm = (long long)std::floor(c[m]),
                  bi = (long long)std::floor(c[i]);
  for (long long a = bo + 1 - k[0].w; a <= bo + k[0].w; a++) {
    float mid = 0;
    for (long long b = bm + 1 - k[1].w; b <= bm + k[1].w; b++) {
      float in = 0;
      for (long long t = bi + 1 - k[2].w; t <= bi + k[2].w; t++) {
        int q[3];
        q[o] = mirror(a, n[o]);
        q[m] = mirror(b, n[m]);
        q[i] = mirror(t, n[i]);
        in += k[2].f(c[i] - float(t), k[2].s) * float(at(v, q[0], q[1], q[2]));
      }
      mid += k[1].f(c[m] - float(b), k[1].s) * in;
    }
    sum += k[0].f(c[o] - float(a), k[0].s) * mid;
  }
  return sum;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

TYPED_TEST(InterpTyped, CentresHalfWayAndUpperFace)
{
  VolPtr v = makeVol(ElemCode<TypeParam>::value, 6, 5, 4);
  fillExact(v.get(), 0, pattern);
  for (intFilter f : {gvxIntLin, gvxIntCub, gvxIntNN}) {
    v->defIntFilter(f, 0);
    for (int z = 1; z < 4; z++)
      for (int y = 1; y < 5; y++)
        for (int x = 1; x < 6; x++)
          EXPECT_EQ(v->intDens(V3(x, y, z), 0), float(pattern(x, y, z))) << f << " " << x << y << z;
  }
  v->defIntFilter(gvxIntLin, 0);
  // Half-way along x: the mean of the two voxels.
  EXPECT_EQ(v->intDens(V3(2.5f, 1, 2), 0), 0.5f * pattern(2, 1, 2) + 0.5f * pattern(3, 1, 2));
  // In (n-1, n) the tap n reads its mirror n-2.
  EXPECT_FLOAT_EQ(v->intDens(V3(5.75f, 2, 3), 0), 0.25f * pattern(5, 2, 3) + 0.75f * pattern(4, 2, 3));
  EXPECT_FLOAT_EQ(v->intDens(V3(2, 4.5f, 1), 0), 0.5f * pattern(2, 4, 1) + 0.5f * pattern(2, 3, 1));
  // Nearest neighbour half-way takes the upper voxel.
  v->defIntFilter(gvxIntNN, 0);
  EXPECT_EQ(v->intDens(V3(2.5f, 1.5f, 2.5f), 0), float(pattern(3, 2, 3)));
  EXPECT_EQ(v->intDens(V3(2.49f, 1.2f, 2.7f), 0), float(pattern(2, 1, 3)));
}

// Only the open box counts as inside; voxel 0 itself lies on the face.
TYPED_TEST(InterpTyped, OutsideGivesZero)
{
  VolPtr v = makeVol(ElemCode<TypeParam>::value, 4, 4, 4);
  fillExact(v.get(), 0, [](int, int, int) { return 9; });
  const V3 pts[] = {V3(0, 1, 1), V3(1, 0, 1), V3(1, 1, 0), V3(4, 1, 1), V3(1, 4, 1), V3(1, 1, 4),
                    V3(-0.5f, 1, 1), V3(kNaN, 1, 1), V3(1, kNaN, 1), V3(1, 1, 1e9f), V3(0, 0, 0)};
  for (const V3& p : pts) {
    EXPECT_EQ(v->intDens(p, 0), 0.0f) << p.x << "," << p.y << "," << p.z;
    const V3 g = v->intGrad(p, 0);
    EXPECT_EQ(g.x, 0.0f);
    EXPECT_EQ(g.y, 0.0f);
    EXPECT_EQ(g.z, 0.0f);
  }
  EXPECT_EQ(v->intDens(V3(3.9f, 0.01f, 2), 0), 9.0f);
}

// v = x: density x away from the mirrored taps, slope 1 along x and 0 across
// with every fixed derivative kernel; a constant has no gradient and is
// reproduced by the linear and cubic kernels everywhere inside.
TEST(Interp, RampsAndConstants)
{
  VolPtr v = makeVol(gvxFloatType, 9, 8, 7);
  fillExact(v.get(), 0, [](int x, int, int) { return x; });
  VolPtr c = makeVol(gvxFloatType, 9, 8, 7);
  fillExact(c.get(), 0, [](int, int, int) { return 37; });
  const V3 inner[] = {V3(3.3f, 3.5f, 3.9f), V3(4.0f, 2.25f, 3.0f), V3(5.7f, 4.1f, 2.6f)};
  for (intFilter f : {gvxIntLin, gvxIntCub}) {
    v->defIntFilter(f, 0);
    c->defIntFilter(f, 0);
    for (const V3& p : inner) EXPECT_NEAR(v->intDens(p, 0), p.x, 1e-5f);
    for (float x : {0.01f, 0.5f, 4.3f, 8.5f, 8.99f})
      EXPECT_NEAR(c->intDens(V3(x, 7.7f, 0.2f), 0), 37.0f, 1e-4f) << f << " " << x;
  }
  for (gradFilter g : {gvxGradLin, gvxGradQuad2EF, gvxGradQuad3EF})
    for (intFilter f : {gvxIntLin, gvxIntCub}) {
      v->defGradFilter(f, g, 0, 0);
      c->defGradFilter(f, g, 0, 0);
      for (const V3& p : inner) {
        EXPECT_NEAR(v->intGradX(p, 0), 1.0f, 1e-5f) << g << " " << f;
        EXPECT_NEAR(v->intGradY(p, 0), 0.0f, 1e-5f);
        EXPECT_NEAR(v->intGradZ(p, 0), 0.0f, 1e-5f);
      }
      for (float x : {0.01f, 0.5f, 4.3f, 8.99f}) {
        const V3 gc = c->intGrad(V3(x, 6.6f, 0.4f), 0);
        EXPECT_NEAR(gc.x, 0.0f, 1e-4f);
        EXPECT_NEAR(gc.y, 0.0f, 1e-4f);
        EXPECT_NEAR(gc.z, 0.0f, 1e-4f);
      }
    }
  VolPtr big = makeVol(gvxFloatType, 14, 14, 14);
  fillExact(big.get(), 0, [](int, int, int) { return 50; });
  big->defIntFilter(gvxIntGauss, 1);
  EXPECT_NEAR(big->intDens(V3(6.3f, 7.5f, 7), 0), 50.0f, 50.0f * 0.0005f);
}

// With dx2 and h02: half the difference of the x neighbours at a centre, and
// the linear interpolation of two such differences between centres.
TEST(Interp, CentralDifferenceGradient)
{
  VolPtr v = rowVol(gvxUCharType, {4, 10, 30, 31, 70, 0});
  v->defGradFilter(gvxIntLin, gvxGradLin, 0, 0);
  VolPtr w = makeVol(gvxUCharType, 6, 3, 3);
  for (int z = 0; z < 3; z++)
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 6; x++) put(w.get(), x, y, z, 0, at(v.get(), x, 0, 0));
  EXPECT_EQ(w->intGradX(V3(2, 1, 1), 0), 10.5f);  // (31 - 10) / 2
  EXPECT_EQ(w->intGradX(V3(3, 1, 1), 0), 20.0f);  // (70 - 30) / 2
  EXPECT_EQ(w->intGradX(V3(2.5f, 1, 1), 0), 15.25f);
  EXPECT_EQ(w->intGradX(V3(4, 1.5f, 2), 0), -15.5f); // (0 - 31) / 2: unsigned values, signed slope
}

// Two bands sample with their own kernels.
TEST(Interp, EachBandItsOwnKernels)
{
  VolPtr v = makeVol(gvxInt32Type, 5, 5, 5, 2);
  v->defIntFilter(gvxIntNN, 0);
  v->addBand(-1);
  for (int b = 0; b < 3; b++) fillExact(v.get(), b, pattern);
  const V3 p(2.3f, 2.2f, 2.1f);
  EXPECT_EQ(v->intDens(p, 1), float(pattern(2, 2, 2)));
  EXPECT_NE(v->intDens(p, 2), float(pattern(2, 2, 2))); // the added band interpolates linearly
  EXPECT_EQ(v->intDens(p, 2), bandOf<gvxInt32>(v.get(), 2)->intDens(p));
}

TEST(InterpDeathTest, BandIndexMustNameABand)
{
  VolPtr v = makeVol(gvxFloatType, 3, 3, 3, 2);
  EXPECT_DEATH(v->intDens(V3(1, 1, 1), 2),
               assertionFailure("gvxGrid<T, RASTER>::intDens", "validBand(band)"));
  EXPECT_DEATH(v->intGrad(V3(1, 1, 1), -1),
               assertionFailure("gvxGrid<T, RASTER>::intGrad", "validBand(band)"));
  EXPECT_DEATH(v->intGradZ(V3(1, 1, 1), 5),
               assertionFailure("gvxGrid<T, RASTER>::intGradZ", "validBand(band)"));
}

// Every sampler on bands with one-voxel axes and on axes shorter than the
// kernel: mirrored taps are clamped into the axis (the sanitizer build checks
// every read), and values match the direct sum with the same rule.
TYPED_TEST(InterpTyped, MatchesTheDirectSumBitForBit)
{
  const int sizes[][3] = {{7, 6, 5}, {5, 4, 1}, {1, 4, 3}, {2, 2, 2}, {1, 1, 1}, {3, 1, 2}};
  const struct {
    intFilter f;
    gradFilter g;
    float si, sg;
  } kernels[] = {{gvxIntLin, gvxGradLin, 0, 0},
                 {gvxIntCub, gvxGradQuad2EF, 0, 0},
                 {gvxIntNN, gvxGradQuad3EF, 0, 0},
                 {gvxIntGauss, gvxGradGabor, 0.8f, 0.6f},
                 {gvxIntGauss, gvxGradGabor, 2.3f, 2.4f}}; // wider than the cached taps
  std::mt19937 rng(14);
  for (const auto& n : sizes) {
    VolPtr v = makeVol(ElemCode<TypeParam>::value, n[0], n[1], n[2]);
    fillExact(v.get(), 0, pattern);
    std::uniform_real_distribution<float> ux(0, float(n[0])), uy(0, float(n[1])), uz(0, float(n[2]));
    for (const auto& k : kernels) {
      v->defIntFilter(k.f, k.si);
      v->defGradFilter(k.f, k.g, k.si, k.sg);
      const KernelState s = kernelsOf<TypeParam>(v.get());
      const AxisK di[3] = {{s.fi, s.wi, s.gss2}, {s.fi, s.wi, s.gss2}, {s.fi, s.wi, s.gss2}};
      const AxisK gr[3] = {{s.fgi, s.wgi, s.gss2g}, {s.fgi, s.wgi, s.gss2g}, {s.fg, s.wg, s.gbs}};
      const int xyz[3] = {0, 1, 2}, yzx[3] = {1, 2, 0}, zxy[3] = {2, 0, 1};
      int wrong = 0;
      for (int i = 0; i < 25; i++) {
        const V3 p(ux(rng), uy(rng), uz(rng));
        wrong += v->intDens(p, 0) != referenceSum(v.get(), p, xyz, di);
        wrong += v->intGradX(p, 0) != referenceSum(v.get(), p, yzx, gr);
        wrong += v->intGradY(p, 0) != referenceSum(v.get(), p, zxy, gr);
        wrong += v->intGradZ(p, 0) != referenceSum(v.get(), p, xyz, gr);
        const V3 g = v->intGrad(p, 0);
        wrong += g.x != v->intGradX(p, 0) || g.y != v->intGradY(p, 0) || g.z != v->intGradZ(p, 0);
      }
      EXPECT_EQ(wrong, 0) << n[0] << "x" << n[1] << "x" << n[2] << " kernel " << k.f;
    }
  }
}

// A single slice interpolates in x and y; along z both taps are that slice,
// with weights summing to 1 for the density and to 0 for the derivative.
TEST(Interp, SingleSliceHandValues)
{
  VolPtr v = makeVol(gvxUInt16Type, 3, 2, 1);
  fillExact(v.get(), 0, [](int x, int y, int) { return 10 * x + 100 * y; });
  EXPECT_FLOAT_EQ(v->intDens(V3(1.5f, 0.5f, 0.5f), 0), 65.0f);
  EXPECT_FLOAT_EQ(v->intDens(V3(1.5f, 0.5f, 0.9f), 0), 65.0f);
  EXPECT_EQ(v->intGradZ(V3(1.5f, 0.5f, 0.5f), 0), 0.0f);
  VolPtr one = makeVol(gvxDoubleType, 1, 1, 1);
  put(one.get(), 0, 0, 0, 0, 42.0);
  EXPECT_EQ(one->intDens(V3(0.5f, 0.5f, 0.5f), 0), 42.0f);
  one->defIntFilter(gvxIntCub, 0);
  EXPECT_EQ(one->intDens(V3(0.25f, 0.5f, 0.75f), 0), 42.0f);
}
