// Resampling to cubic voxels and subsampling: counts, geometry, the report
// line, hand-worked ramps, agreement with point samples for every element
// type and kernel, single-slice volumes and the refusals.

#include "gvxMatrixF.h"
#include "robust/child.h"
#include "sample/sample_support.h"

namespace {

template<class T>
class ResampleTyped : public ::testing::Test {};
TYPED_TEST_SUITE(ResampleTyped, ElementTypes, ElementTypeNames);

// Linear interpolation of the ramp v = t along an axis of n voxels, the tap n
// read at its mirror n - 2 (or clamped on an axis of one voxel).
double ramp1D(double c, int n)
{
  auto m = [n](long long t) {
    long long a = t < 0 ? -t : t;
    if (a >= n) a = 2LL * n - a - 2;
    return double(a < 0 ? 0 : a);
  };
  const long long b = (long long)std::floor(c);
  const double f = c - double(b);
  return (1 - f) * m(b) + f * m(b + 1);
}

std::string resampleLine(gvxVolume* v, float voxsize, VolPtr* out)
{
  ::testing::internal::CaptureStderr();
  out->reset(v->resampleToIso(voxsize));
  return ::testing::internal::GetCapturedStderr();
}

void expectCubic(gvxVolume* v, float px, gvxUnitType units)
{
  const gvxHeader h = v->getHeader();
  EXPECT_EQ(h.vtype, gvxCubic);
  EXPECT_EQ(h.px, px);
  EXPECT_EQ(h.units, units);
}

} // namespace

// v = x + 2y + 3z on 8x6x4 voxels of 1 um: half the spacing doubles the counts
// and samples (i, j, k) / 2; twice the spacing samples every second voxel.
TEST(Resample, RampAtHalfAndDoubleSpacing)
{
  VolPtr v = makeVol(gvxFloatType, 8, 6, 4);
  static_cast<GridOf<gvxFloat>*>(v.get())->setGDim(gvxCubic, gvxUum, 1.0f);
  fillExact(v.get(), 0, [](int x, int y, int z) { return x + 2 * y + 3 * z; });
  VolPtr r;
  EXPECT_EQ(resampleLine(v.get(), 0.5f, &r), "0.5 16 12 8\n");
  ASSERT_EQ(r->getNX(0), 16);
  ASSERT_EQ(r->getNY(0), 12);
  ASSERT_EQ(r->getNZ(0), 8);
  expectCubic(r.get(), 0.5f, gvxUum);
  for (int k = 0; k < 8; k++)
    for (int j = 0; j < 12; j++)
      for (int i = 0; i < 16; i++) {
        const double want = (i == 0 || j == 0 || k == 0)
                                ? 0.0
                                : ramp1D(i / 2.0, 8) + 2 * ramp1D(j / 2.0, 6) + 3 * ramp1D(k / 2.0, 4);
        EXPECT_NEAR(at(r.get(), i, j, k), want, 1e-4) << i << "," << j << "," << k;
      }
  EXPECT_EQ(at(r.get(), 15, 1, 1), 6.5 + 1 + 1.5); // x = 7.5 reads voxels 7 and its mirror 6

  EXPECT_EQ(resampleLine(v.get(), 2.0f, &r), "2 4 3 2\n");
  ASSERT_EQ(r->getNX(0) * r->getNY(0) * r->getNZ(0), 24);
  for (int k = 1; k < 2; k++)
    for (int j = 1; j < 3; j++)
      for (int i = 1; i < 4; i++) EXPECT_EQ(at(r.get(), i, j, k), 2 * i + 4 * j + 6 * k);
  EXPECT_EQ(at(r.get(), 3, 2, 0), 0.0);
}

TEST(Resample, CountsTruncateAndTheDefaultIsTheSmallestVoxel)
{
  VolPtr v = makeVol(gvxUCharType, 10, 4, 6, 3);
  GridOf<gvxUChar>* g = static_cast<GridOf<gvxUChar>*>(v.get());
  VolPtr r;
  EXPECT_EQ(resampleLine(v.get(), 0.3f, &r), "0.3 33 13 20\n");
  EXPECT_EQ(r->getNBands(), 3);
  g->setGDim(gvxRegular, gvxUm, 0.5f, 0.8f, 1.2f);
  const std::string line = resampleLine(v.get(), -1.0f, &r);
  EXPECT_EQ(line, "0.5 10 6 14\n"); // 5 / 0.5, 3.2 / 0.5, 7.2 / 0.5, each truncated
  expectCubic(r.get(), 0.5f, gvxUm);
  // Larger than the volume along x: no voxels, the line is still written.
  EXPECT_EQ(resampleLine(v.get(), 6.0f, &r), "6 0 0 1\n");
  EXPECT_EQ(r->getNX(0), 0);
}

// The lattice sampler against one point sample per output voxel at the same
// running-sum positions, stored with truncation toward zero and saturation,
// for every kernel; bands other than 0 stay 0.
TYPED_TEST(ResampleTyped, EqualsPointSamplesBitForBit)
{
  const float sizes[] = {0.7f, 1.3f, 0.45f};
  const struct {
    intFilter f;
    float s;
  } kernels[] = {{gvxIntLin, 0}, {gvxIntCub, 0}, {gvxIntNN, 0}, {gvxIntGauss, 0.9f}, {gvxIntGauss, 2.3f}};
  const int shapes[][3] = {{9, 7, 5}, {6, 5, 1}, {1, 1, 1}};
  for (const auto& n : shapes) {
    VolPtr v = makeVol(ElemCode<TypeParam>::value, n[0], n[1], n[2], 2);
    fillExact(v.get(), 0, [](int x, int y, int z) { return pattern(x, y, z) - (x % 3 == 0 ? 40 : 0); });
    fillExact(v.get(), 1, [](int, int, int) { return 9; });
    for (const auto& k : kernels) {
      v->defIntFilter(k.f, k.s);
      for (float vs : sizes) {
        ::testing::internal::CaptureStderr();
        VolPtr r(v->resampleToIso(vs));
        ::testing::internal::GetCapturedStderr();
        const int m[3] = {r->getNX(0), r->getNY(0), r->getNZ(0)};
        const float step[3] = {float(n[0]) / float(m[0]), float(n[1]) / float(m[1]), float(n[2]) / float(m[2])};
        int wrong = 0, nonzero = 0;
        V3 p(0, 0, 0);
        for (int z = 0; z < m[2]; z++, p.z += step[2]) {
          p.y = 0;
          for (int y = 0; y < m[1]; y++, p.y += step[1]) {
            p.x = 0;
            for (int x = 0; x < m[0]; x++, p.x += step[0]) {
              const double d = v->intDens(p, 0);
              double want = d;
              if (std::is_integral<TypeParam>::value) {
                want = std::trunc(d);
                want = std::min(std::max(want, double(std::numeric_limits<TypeParam>::lowest())),
                                double(std::numeric_limits<TypeParam>::max()));
              } else if (std::is_same<TypeParam, float>::value) {
                want = float(d);
              }
              wrong += at(r.get(), x, y, z) != want;
              nonzero += at(r.get(), x, y, z, 1) != 0;
            }
          }
        }
        EXPECT_EQ(wrong, 0) << n[0] << "x" << n[1] << "x" << n[2] << " kernel " << k.f << " size " << vs;
        EXPECT_EQ(nonzero, 0);
      }
    }
  }
}

// Integer voxels take a float result truncated toward zero and saturated: a
// cubic overshoot above 255 stays 255 instead of wrapping.
TEST(Resample, IntegerStoreTruncatesAndSaturates)
{
  VolPtr v = makeVol(gvxUCharType, 6, 2, 2);
  const int row[6] = {0, 0, 255, 255, 0, 0};
  fillExact(v.get(), 0, [&](int x, int, int) { return row[x]; });
  v->defIntFilter(gvxIntCub, 0);
  ::testing::internal::CaptureStderr();
  VolPtr r(v->resampleToIso(0.5f)); // x = 2.5 gives 286.875
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(at(r.get(), 5, 1, 1), 255.0);
  EXPECT_EQ(at(r.get(), 1, 1, 1), 0.0); // x = 0.5 gives -15.9375
  VolPtr s = makeVol(gvxInt16Type, 6, 2, 2);
  fillExact(s.get(), 0, [&](int x, int, int) { return row[x]; });
  s->defIntFilter(gvxIntCub, 0);
  ::testing::internal::CaptureStderr();
  r.reset(s->resampleToIso(0.5f));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(at(r.get(), 5, 1, 1), 286.0);
  EXPECT_EQ(at(r.get(), 1, 1, 1), -15.0);
}

TEST(ResampleDeathTest, InvalidVoxelSizes)
{
  VolPtr v = makeVol(gvxFloatType, 4, 4, 4);
  const char* msg = "^gvxGrid<T, RASTER>::resampleToIso - invalid voxel size\n$";
  for (float s : {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                  1e-30f /* counts beyond int */, 4e-9f /* 1e27 voxels */, 4e-5f /* 4e15 bytes */})
    EXPECT_EXIT(v->resampleToIso(s), ::testing::ExitedWithCode(1), msg) << s;
  VolPtr rect = makeVol(gvxFloatType, 4, 4, 4);
  GridOf<gvxFloat>* g = static_cast<GridOf<gvxFloat>*>(rect.get());
  g->setGDim(gvxRegular, gvxUmm, 1.0f, 0.0f, 1.0f); // the default size becomes 0
  EXPECT_EXIT(rect->resampleToIso(-1), ::testing::ExitedWithCode(1), msg);
}

// The work follows the result, not the input's rows and slices: results
// without voxels whose other axes have millions of rows (an input with an
// empty axis, and one thinner than the output voxel) return at once, and a
// needle of 1 x 1 x 200000 voxels through slices of 512 x 512 costs its
// voxels. The child's CPU limit of a minute is only a safety net for loops
// that walk rows producing nothing.
TEST(Resample, WorkFollowsTheResult)
{
  const robust::ChildResult r = robust::runInChild([] {
    const rlimit cpu = {60, 60};
    setrlimit(RLIMIT_CPU, &cpu);
    VolPtr empty = makeVol(gvxFloatType, 0, 3, 3);
    VolPtr thin = makeVol(gvxFloatType, 1, 3, 3);
    static_cast<GridOf<gvxFloat>*>(thin.get())->setGDim(gvxRegular, gvxUmm, 1e-7f, 1.0f, 1.0f);
    VolPtr wide = makeVol(gvxFloatType, 512, 512, 2);
    static_cast<GridOf<gvxFloat>*>(wide.get())->setGDim(gvxRegular, gvxUmm, 1.5e-5f / 512, 1.5e-5f / 512, 1.0f);
    gvxMatrixF id;
    VolPtr out[5];
    const std::string line = resampleLine(empty.get(), 1e-6f, &out[0]);
    resampleLine(thin.get(), 1e-6f, &out[1]);
    out[2].reset(empty->transform(1e-6f, true, id));
    out[3].reset(thin->transform(1e-6f, false, id));
    resampleLine(wide.get(), 1e-5f, &out[4]);
    const int want[5][3] = {
        {0, 3000000, 3000000}, {0, 3000000, 3000000}, {0, 3, 3}, {0, 3000000, 3000000}, {1, 1, 200000}};
    for (int i = 0; i < 5; i++)
      if (out[i]->getNX(0) != want[i][0] || out[i]->getNY(0) != want[i][1] || out[i]->getNZ(0) != want[i][2])
        return 1 + i;
    return line == "1e-06 0 3000000 3000000\n" ? 0 : 9;
  });
  EXPECT_TRUE(r.exited) << "ended by a signal: the CPU limit";
  EXPECT_EQ(r.status, 0) << "1-5: a result's counts, 9: the report line";
}

TYPED_TEST(ResampleTyped, Subsample)
{
  VolPtr v = makeVol(ElemCode<TypeParam>::value, 6, 6, 6, 3);
  static_cast<GridOf<TypeParam>*>(v.get())->setGDim(gvxRegular, gvxUum, 0.5f, 0.5f, 0.5f);
  fillExact(v.get(), 0, pattern);
  const struct {
    int f[3];
    int n[3];
  } cases[] = {{{2, 2, 2}, {3, 3, 3}}, {{1, 2, 3}, {6, 3, 2}}, {{1, 1, 1}, {6, 6, 6}},
               {{4, 5, 6}, {1, 1, 1}}, {{7, 1, 1}, {0, 6, 6}}};
  for (const auto& c : cases) {
    VolPtr s(v->subsample(c.f[0], c.f[1], c.f[2]));
    ASSERT_EQ(s->getNX(0), c.n[0]);
    ASSERT_EQ(s->getNY(0), c.n[1]);
    ASSERT_EQ(s->getNZ(0), c.n[2]);
    ASSERT_EQ(s->getNBands(), 3);
    expectCubic(s.get(), 1.0f, gvxUmm);
    int wrong = 0;
    for (int z = 0; z < c.n[2]; z++)
      for (int y = 0; y < c.n[1]; y++)
        for (int x = 0; x < c.n[0]; x++) {
          wrong += at(s.get(), x, y, z) != pattern(x * c.f[0], y * c.f[1], z * c.f[2]);
          wrong += at(s.get(), x, y, z, 2) != 0;
        }
    EXPECT_EQ(wrong, 0) << c.f[0] << c.f[1] << c.f[2];
  }
  VolPtr odd = makeVol(ElemCode<TypeParam>::value, 5, 4, 3);
  VolPtr s(odd->subsample(2, 2, 2));
  EXPECT_EQ(s->getNX(0) * 100 + s->getNY(0) * 10 + s->getNZ(0), 221);
}

TEST(SubsampleDeathTest, FactorsBelowOne)
{
  VolPtr v = makeVol(gvxUCharType, 4, 4, 4);
  const char* msg = "^gvxGrid<T, RASTER>::subsample - factors must be at least 1\n$";
  EXPECT_EXIT(v->subsample(0, 1, 1), ::testing::ExitedWithCode(1), msg);
  EXPECT_EXIT(v->subsample(1, -2, 1), ::testing::ExitedWithCode(1), msg);
  EXPECT_EXIT(v->subsample(1, 1, 0), ::testing::ExitedWithCode(1), msg);
}

// The new volumes are made from band 0: a grid without bands has none to read.
TEST(ResampleDeathTest, GridWithoutBands)
{
  VolPtr v = makeVol(gvxFloatType, 4, 4, 4);
  v->delBand(0);
  gvxMatrixF id;
  EXPECT_DEATH(v->resampleToIso(1), assertionFailure("gvxGrid<T, RASTER>::resampleToIso", "validBand(0)"));
  EXPECT_DEATH(v->subsample(1, 1, 1), assertionFailure("gvxGrid<T, RASTER>::subsample", "validBand(0)"));
  EXPECT_DEATH(v->transform(1, true, id), assertionFailure("gvxGrid<T, RASTER>::transform", "validBand(0)"));
}
