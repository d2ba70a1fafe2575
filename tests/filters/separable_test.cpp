// Separable Gaussian and Gabor filters and the gradient magnitude.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "filters/filters_support.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

const char kWarnZ[] =
    "Warning: gvxBand<T, RASTER>::{gauss|gabor} Filter kernel size in the z direction limited to "
    "volume dimension\n";

// The separable filter written out voxel by voxel: per axis the radius search,
// the limit to the axis, then every voxel summed from the lowest tap up over
// the axis' old values. Float rounds each product, double keeps it, the
// integer types truncate each product and wrap the total.
template<class T>
void separated(std::vector<T>& v, const int n[3], const gvxKernelFunc k[3], const float s[3])
{
  for (int a = 0; a < 3; a++) {
    int r = 0;
    while (std::fabs(double(k[a](float(r + 1), s[a]))) > 1e-5) r++;
    if (r > n[a] - 1) r = n[a] - 1;
    const std::vector<T> old = v;
    for (int z = 0; z < n[2]; z++)
      for (int y = 0; y < n[1]; y++)
        for (int x = 0; x < n[0]; x++) {
          int p[3] = {x, y, z};
          const int c = p[a];
          float fsum = 0;
          double dsum = 0;
          long long isum = 0;
          for (int l = -r; l <= r; l++) {
            p[a] = mirror(c + l, n[a]);
            const double w = k[a](float(l), s[a]);
            const double prod = w * double(old[index3(p[0], p[1], p[2], n[0], n[1])]);
            fsum += float(prod);
            dsum += prod;
            isum += static_cast<long long>(std::trunc(prod));
          }
          T& out = v[index3(x, y, z, n[0], n[1])];
          if constexpr (std::is_same<T, float>::value)
            out = fsum;
          else if constexpr (std::is_same<T, double>::value)
            out = dsum;
          else
            out = T(static_cast<typename std::make_unsigned<T>::type>(isum));
        }
  }
}

template<class T>
class SeparableTyped : public ::testing::Test {};
TYPED_TEST_SUITE(SeparableTyped, ElementTypes, ElementTypeNames);

TYPED_TEST(SeparableTyped, MatchesDirectLoopBitForBit)
{
  typedef TypeParam T;
  struct Case {
    void (gvxVolume::*op)(float, float, float, int);
    gvxKernelFunc k[3];
    float s[3];
  };
  // Deviations from 0.5 up keep every weight below 1; 2 on a 5-voxel axis
  // limits the radius.
  const Case cases[] = {
      {&gvxVolume::gaussFilter, {gauss, gauss, gauss}, {1.0f, 0.7f, 1.3f}},
      {&gvxVolume::gaborFilterX, {gabor, gauss, gauss}, {0.8f, 2.0f, 0.5f}},
      {&gvxVolume::gaborFilterY, {gauss, gabor, gauss}, {1.5f, 0.6f, 0.9f}},
      {&gvxVolume::gaborFilterZ, {gauss, gauss, gabor}, {0.5f, 1.0f, 2.0f}},
  };
  const int n[3] = {9, 5, 6};
  unsigned seed = 40;
  for (const Case& c : cases) {
    VolPtr v = makeGrid<T>(n[0], n[1], n[2], 1);
    fillRandom<T>(v.get(), 0, seed++);
    std::vector<T> want = contents<T>(v.get());
    separated(want, n, c.k, c.s);
    CaptureStderr();
    (v.get()->*c.op)(c.s[0], c.s[1], c.s[2], 0);
    GetCapturedStderr();
    EXPECT_EQ(contents<T>(v.get()), want) << "case " << (&c - cases);
  }
}

// The report gives the kernel sizes before any limit: deviation 1 gives
// radius 4, 2 gives 8 on a Gaussian axis and 9 on the Gabor axis, 0.5 gives 2,
// 0.2 gives 0.
TEST(Separable, ReportLine)
{
  struct Case {
    void (gvxVolume::*op)(float, float, float, int);
    float s[3];
    const char* line;
  };
  const Case cases[] = {
      {&gvxVolume::gaussFilter, {1, 1, 1}, "gauss kernel: 9x9x9 (noopt)\n"},
      {&gvxVolume::gaussFilter, {2, 0.5f, 0.2f}, "gauss kernel: 17x5x1 (noopt)\n"},
      {&gvxVolume::gaborFilterX, {2, 2, 2}, "gauss kernel: 19x17x17 (noopt)\n"},
      {&gvxVolume::gaborFilterY, {2, 2, 1}, "gauss kernel: 17x19x9 (noopt)\n"},
      {&gvxVolume::gaborFilterZ, {0.5f, 0.5f, 0.5f}, "gauss kernel: 5x5x5 (noopt)\n"},
  };
  for (const Case& c : cases) {
    VolPtr v = makeGrid<float>(20, 20, 20, 1);
    CaptureStderr();
    (v.get()->*c.op)(c.s[0], c.s[1], c.s[2], 0);
    EXPECT_EQ(GetCapturedStderr(), c.line);
  }
}

// Weights are not normalised and integer terms are truncated one by one:
// unsigned 8-bit 100 goes 97, 94, 91 through the three passes.
TEST(Separable, ConstantBands)
{
  VolPtr u = makeGrid<gvxUChar>(5, 5, 5, 1);
  u->setVal(100.0f);
  VolPtr f = makeGrid<float>(5, 6, 7, 1);
  f->setVal(100.0f);
  CaptureStderr();
  u->gaussFilter(1.0f, 0);
  f->gaussFilter(1.0f, 0);
  GetCapturedStderr();
  for (gvxUChar x : contents<gvxUChar>(u.get())) ASSERT_EQ(x, 91);
  for (float x : contents<float>(f.get())) ASSERT_NEAR(x, 99.99911, 2e-5);
}

// A single-voxel axis: its radius is limited to 0 with the warning, and the
// pass scales by the one unnormalised weight: gauss(0, 1) for a Gaussian axis,
// gabor(0, 1) = 0 for the Gabor axis.
TEST(Separable, ThinBand)
{
  VolPtr v = makeGrid<float>(5, 5, 1, 1);
  v->setVal(100.0f);
  CaptureStderr();
  v->gaussFilter(1.0f, 0);
  EXPECT_EQ(GetCapturedStderr(), std::string("gauss kernel: 9x9x9 (noopt)\n") + kWarnZ);
  for (float x : contents<float>(v.get())) ASSERT_NEAR(x, 39.894, 1e-3);

  v->setVal(100.0f);
  CaptureStderr();
  v->gaborFilterZ(1.0f, 0);
  GetCapturedStderr();
  for (float x : contents<float>(v.get())) ASSERT_EQ(x, 0.0f);
}

// An empty axis: nothing to filter, nothing reported.
TEST(Separable, EmptyAxis)
{
  VolPtr v = makeGrid<float>(4, 0, 4, 1);
  CaptureStderr();
  v->gaussFilter(1.0f, 0);
  v->gradMagFilter(1.0f, 0);
  EXPECT_EQ(GetCapturedStderr(), "");
}

// The Gabor filter is the negative derivative: about -1 along a ramp of slope
// 1, and 0 where the mirror makes the row symmetric. On unsigned 8-bit the
// negative total wraps: at x = 10 the x pass sums 2 - 2 - 1 = -1, stored as
// 255, and the Gaussian passes take 255 to 251, then 248.
TEST(Separable, GaborOnRamp)
{
  VolPtr f = makeGrid<float>(30, 5, 5, 1);
  fillWith<float>(f.get(), 0, [](int x, int, int) { return x; });
  VolPtr u = makeGrid<gvxUChar>(30, 5, 5, 1);
  fillWith<gvxUChar>(u.get(), 0, [](int x, int, int) { return x; });
  CaptureStderr();
  f->gaborFilterX(1.0f, 0);
  u->gaborFilterX(1.0f, 0);
  GetCapturedStderr();
  for (int y = 0; y < 5; y++) {
    EXPECT_NEAR(f->getVal(10, y, 2, 0), -0.99992, 2e-5);
    EXPECT_NEAR(f->getVal(0, y, 2, 0), 0.0, 1e-5);
    EXPECT_EQ(u->getVal(10, y, 2, 0), 248.0f);
  }
}

// The magnitude of the three Gabor responses: exactly 0 on a constant integer
// band (each odd kernel's truncated terms cancel), about 1 on a unit ramp.
TEST(Separable, GradientMagnitude)
{
  VolPtr c = makeGrid<gvxInt32>(6, 6, 6, 1);
  c->setVal(1000.0f);
  VolPtr r = makeGrid<float>(30, 12, 12, 1);
  fillWith<float>(r.get(), 0, [](int, int y, int) { return -y; });
  CaptureStderr();
  c->gradMagFilter(1.0f, 0);
  r->gradMagFilter(1.0f, 0);
  const std::string err = GetCapturedStderr();
  for (gvxInt32 x : contents<gvxInt32>(c.get())) ASSERT_EQ(x, 0);
  EXPECT_NEAR(r->getVal(15, 6, 6, 0), 0.99992, 2e-5);
  EXPECT_NEAR(r->getVal(15, 0, 6, 0), 0.0, 1e-5);
  // Each of the three Gabor filters reports its kernel sizes.
  EXPECT_EQ(err.find("gauss kernel: 9x9x9 (noopt)\n"), 0u);
}

} // namespace
