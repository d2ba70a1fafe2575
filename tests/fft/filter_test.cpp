// Frequency-domain filters: box low-pass and high-pass against a direct DFT
// of the zero-padded volume, the constant term, integer clamping, and
// convolution with a filter volume.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fft/fft_support.h"
#include "voxelops/voxelops_support.h"

namespace {

int extent(int n)
{
  int m = 1;
  while (m < n) m *= 2;
  return m;
}

// The box filter by the formula: zero-pad to powers of two, DFT, keep the
// coefficients in the low band of every axis (low-pass) or the others
// (high-pass), inverse DFT, real part over the volume's voxels. Half-width
// s = floor(m * p / 2) with p clamped to [1/n, 1]; the low band is index 0,
// k < s and k >= m - s.
std::vector<double> boxReference(const std::vector<double>& v, const int n[3], const float p[3],
                                 bool lowpass)
{
  int m[3], s[3];
  for (int a = 0; a < 3; a++) {
    m[a] = extent(n[a]);
    float c = std::min(p[a], 1.0f);
    if (c < float(1.0 / n[a])) c = float(1.0 / n[a]);
    s[a] = int(m[a] * c * 0.5);
  }
  std::vector<cplx> w(size_t(m[0]) * m[1] * m[2]);
  for (int z = 0; z < n[2]; z++)
    for (int y = 0; y < n[1]; y++)
      for (int x = 0; x < n[0]; x++)
        w[x + size_t(m[0]) * (y + size_t(m[1]) * z)] = v[x + size_t(n[0]) * (y + size_t(n[1]) * z)];
  dft3(w, m[0], m[1], m[2], -1);
  const auto low = [&](int a, int k) { return k == 0 || k < s[a] || k >= m[a] - s[a]; };
  for (int z = 0; z < m[2]; z++)
    for (int y = 0; y < m[1]; y++)
      for (int x = 0; x < m[0]; x++)
        if ((low(0, x) && low(1, y) && low(2, z)) != lowpass) w[x + size_t(m[0]) * (y + size_t(m[1]) * z)] = 0;
  dft3(w, m[0], m[1], m[2], 1);
  const double scale = 1.0 / (double(m[0]) * m[1] * m[2]);
  std::vector<double> out(v.size());
  for (int z = 0; z < n[2]; z++)
    for (int y = 0; y < n[1]; y++)
      for (int x = 0; x < n[0]; x++)
        out[x + size_t(n[0]) * (y + size_t(n[1]) * z)] =
            w[x + size_t(m[0]) * (y + size_t(m[1]) * z)].real() * scale;
  return out;
}

std::vector<double> voxels(gvxVolume* v)
{
  std::vector<double> r;
  for (int z = 0; z < v->getNZ(0); z++)
    for (int y = 0; y < v->getNY(0); y++)
      for (int x = 0; x < v->getNX(0); x++) r.push_back(at(v, x, y, z));
  return r;
}

VolPtr floatVolume(const int n[3], const std::vector<double>& vals)
{
  VolPtr v = makeGrid<float>(n[0], n[1], n[2], 1);
  size_t i = 0;
  for (int z = 0; z < n[2]; z++)
    for (int y = 0; y < n[1]; y++)
      for (int x = 0; x < n[0]; x++) put(v.get(), x, y, z, 0, vals[i++]);
  return v;
}

struct BoxCase {
  const char* what;
  int n[3];
  float p[3];
};

// Random float volumes: padding to powers of two and cutting it off again,
// the clamp of the cut-offs with the volume's own sizes, single slices, and
// that the two filters split the spectrum between them.
TEST(FftBox, FloatVolumesFollowTheFormula)
{
  const BoxCase cases[] = {
      {"powers of two, mixed cut-offs", {8, 4, 2}, {0.5f, 0.5f, 1.0f}},
      {"padded on every axis", {6, 3, 5}, {0.5f, 0.7f, 0.9f}},
      {"cut-offs above 1 and at or below 0", {5, 7, 3}, {3.0f, 0.0f, -2.0f}},
      {"one slice, tiny cut-offs: only the mean survives", {4, 4, 1}, {0.01f, 0.01f, 0.01f}},
      {"one slice, whole axes", {7, 4, 1}, {1.0f, 1.0f, 1.0f}},
      {"single voxel", {1, 1, 1}, {0.5f, 0.5f, 0.5f}},
      {"100 voxels: clamp at 1/100, half-width from 128", {100, 1, 1}, {0.5f, 0.005f, 1.0f}},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t count = size_t(c.n[0]) * c.n[1] * c.n[2];
    const std::vector<float> r = randomFloats(count, 3, 0.0f, 10.0f);
    const std::vector<double> vals(r.begin(), r.end());
    VolPtr lo = floatVolume(c.n, vals), hi = floatVolume(c.n, vals);
    lo->fftlowpass(c.p[0], c.p[1], c.p[2]);
    hi->ffthighpass(c.p[0], c.p[1], c.p[2]);
    ASSERT_EQ(lo->getNBands(), 1);
    ASSERT_EQ(hi->getNX(0), c.n[0]);
    const std::vector<double> wantLo = boxReference(vals, c.n, c.p, true);
    const std::vector<double> wantHi = boxReference(vals, c.n, c.p, false);
    const std::vector<double> gotLo = voxels(lo.get()), gotHi = voxels(hi.get());
    for (size_t i = 0; i < count; i++) {
      EXPECT_NEAR(gotLo[i], wantLo[i], 1e-4) << i;
      EXPECT_NEAR(gotHi[i], wantHi[i], 1e-4) << i;
      EXPECT_NEAR(gotLo[i] + gotHi[i], vals[i], 1e-4) << i;
    }
  }
}

TEST(FftBox, MeanOfASingleSliceSurvivesTheLowPass)
{
  const int n[3] = {4, 2, 1};
  VolPtr v = floatVolume(n, {1, 2, 3, 4, 5, 6, 7, 12});
  v->fftlowpass(0, 0, 0);
  for (double d : voxels(v.get())) EXPECT_NEAR(d, 5.0, 1e-6);
}

// A cut-off that is not a number acts as the smallest one, 1/n.
TEST(FftBox, NotANumberCutoffActsAsTheSmallest)
{
  const int n[3] = {6, 4, 2};
  const std::vector<float> r = randomFloats(48, 4, 0.0f, 10.0f);
  const std::vector<double> vals(r.begin(), r.end());
  VolPtr a = floatVolume(n, vals), b = floatVolume(n, vals);
  a->fftlowpass(NAN, 0.5f, NAN);
  b->fftlowpass(0.0f, 0.5f, 0.0f);
  EXPECT_EQ(voxels(a.get()), voxels(b.get()));
  a->ffthighpass(0.5f, NAN, 1.0f);
  b->ffthighpass(0.5f, 0.0f, 1.0f);
  EXPECT_EQ(voxels(a.get()), voxels(b.get()));
}

template<class T>
class FftBoxTyped : public ::testing::Test {};
TYPED_TEST_SUITE(FftBoxTyped, ElementTypes, ElementTypeNames);

// 8 x 8 x 8 of 100 + 20 cos(pi x): the cosine sits at x frequency 4, in the
// high band of px = 0.5 (half-width 2). Results are truncated toward zero, so
// integer types may lie one below; unsigned types clamp -20 to 0.
TYPED_TEST(FftBoxTyped, ConstantAndHighCosineSeparate)
{
  typedef TypeParam T;
  const auto signal = [](int x, int, int) { return 100 + (x % 2 ? -20 : 20); };
  VolPtr lo = makeGrid<T>(8, 8, 8, 1), hi = makeGrid<T>(8, 8, 8, 1);
  fillExact(lo.get(), 0, signal);
  fillExact(hi.get(), 0, signal);
  lo->fftlowpass(0.5f, 1.0f, 1.0f);
  hi->ffthighpass(0.5f, 1.0f, 1.0f);
  const double tol = std::is_floating_point<T>::value ? 1e-4 : 1.0;
  for (int z = 0; z < 8; z++)
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        EXPECT_NEAR(at(lo.get(), x, y, z), 100.0, tol);
        const double cosine = x % 2 ? -20 : 20;
        const double want = std::is_unsigned<T>::value ? std::max(cosine, 0.0) : cosine;
        EXPECT_NEAR(at(hi.get(), x, y, z), want, tol);
      }
}

// Results outside the type's range are limited to it, then truncated. A
// square wave between the type's limits, low-passed to its mean and
// fundamental, overshoots both ends; for codes narrower than the element
// type (12-bit, HU) and for 32-bit limits, which float cannot hold exactly,
// nothing may wrap.
TEST(FftBox, IntegerResultsAreClampedToTheTypeRange)
{
  struct Limit {
    gvxDataType code;
    double top, bottom;
  };
  const Limit limits[] = {{gvxUCharType, 255, 0},
                          {gvxCharType, 127, -128},
                          {gvxUInt12Type, 4095, 0},
                          {gvxIntHUType, 3095, -1000},
                          {gvxInt32Type, 2147483647.0, -2147483648.0},
                          {gvxUInt32Type, 4294967295.0, 0}};
  const int n[3] = {8, 1, 1};
  const float p[3] = {0.5f, 1, 1};
  for (const Limit& l : limits) {
    SCOPED_TRACE(int(l.code));
    const std::vector<double> square = {l.top, l.top, l.top, l.top, l.bottom, l.bottom, l.bottom, l.bottom};
    const std::vector<double> want = boxReference(square, n, p, true);
    VolPtr v = rowVol(l.code, {l.top, l.top, l.top, l.top, l.bottom, l.bottom, l.bottom, l.bottom});
    v->fftlowpass(p[0], p[1], p[2]);
    const double tol = 1.0 + 1e-6 * (l.top - l.bottom);
    int clamped = 0;
    for (int x = 0; x < 8; x++) {
      const double got = at(v.get(), x, 0, 0), w = want[size_t(x)];
      EXPECT_LE(got, l.top) << x;
      EXPECT_GE(got, l.bottom) << x;
      if (w > l.top + tol) {
        EXPECT_EQ(got, l.top) << x;
        clamped++;
      } else if (w < l.bottom - tol) {
        EXPECT_EQ(got, l.bottom) << x;
        clamped++;
      } else {
        EXPECT_NEAR(got, w, tol) << x;
      }
    }
    EXPECT_GE(clamped, 2);
  }
}

TEST(FftBox, VolumesAndFiltersWithoutBandsOrVoxels)
{
  VolPtr none = makeGrid<gvxUChar>(4, 4, 4, 0);
  none->fftlowpass(0.5f, 0.5f, 0.5f);
  none->ffthighpass(0.5f, 0.5f, 0.5f);
  VolPtr filter = makeGrid<float>(1, 1, 1, 1);
  filter->setVal(0, 0, 0, 1, 0);
  none->fftfilter(filter.get());
  EXPECT_EQ(none->getNBands(), 0);
  // A filter without bands is an empty kernel: the convolution is 0.
  VolPtr v = rowVol(gvxInt16Type, {5, -3, 7});
  VolPtr noKernel = makeGrid<float>(2, 2, 2, 0);
  v->fftfilter(noKernel.get());
  EXPECT_EQ(rowOf(v.get()), std::vector<double>({0, 0, 0}));
  VolPtr empty = makeGrid<float>(0, 4, 4, 1);
  empty->fftlowpass(0.5f, 0.5f, 0.5f);
  empty->fftfilter(filter.get());
  EXPECT_EQ(empty->getNBands(), 1);
}

TEST(FftBoxDeathTest, RefusesMoreThanOneBand)
{
  VolPtr two = makeGrid<gvxInt16>(4, 4, 4, 2);
  const char* msg = "^gvxGrid<T, RASTER>::fft3D - Single band data supported only\n$";
  EXPECT_EXIT(two->fftlowpass(0.5f, 0.5f, 0.5f), ::testing::ExitedWithCode(1), msg);
  EXPECT_EXIT(two->ffthighpass(0.5f, 0.5f, 0.5f), ::testing::ExitedWithCode(1), msg);
  VolPtr one = makeGrid<gvxInt16>(4, 4, 4, 1);
  EXPECT_EXIT(two->fftfilter(one.get()), ::testing::ExitedWithCode(1), msg);
  EXPECT_EXIT(one->fftfilter(two.get()), ::testing::ExitedWithCode(1), msg);
}

// ---- filter volume ---------------------------------------------------------------

// The volume convolved circularly over the extended sizes with a kernel of
// one 1 at voxel (r0, r1, r2): voxel v takes the value at v - r (mod m), 0 in
// the padding.
double shifted(const std::vector<double>& vals, const int n[3], const int r[3], int x, int y, int z)
{
  const int c[3] = {x, y, z};
  int s[3];
  for (int a = 0; a < 3; a++) {
    const int m = extent(n[a]);
    s[a] = ((c[a] - r[a]) % m + m) % m;
    if (s[a] >= n[a]) return 0;
  }
  return vals[s[0] + size_t(n[0]) * (s[1] + size_t(n[1]) * s[2])];
}

struct DeltaCase {
  const char* what;
  int n[3];
  int f[3]; // filter volume sizes
  int r[3]; // position of the 1
};

// A delta kernel is the identity; a shifted one shifts circularly. Filters
// smaller and larger than the extended grid; rectilinear volumes whose sizes
// are not powers of two (the work grids must not read their extents).
TEST(FftFilterVolume, DeltaKernelsShift)
{
  const DeltaCase cases[] = {
      {"identity", {5, 4, 3}, {1, 1, 1}, {0, 0, 0}},
      {"shift along x", {5, 4, 3}, {2, 1, 1}, {1, 0, 0}},
      {"shift on every axis", {5, 3, 3}, {3, 3, 3}, {1, 2, 1}},
      {"kernel beyond the extended grid is left out", {5, 4, 3}, {10, 1, 1}, {8, 0, 0}},
      {"single slice", {6, 5, 1}, {4, 4, 4}, {3, 1, 0}},
  };
  for (gvxGridType gt : {gvxCubic, gvxRectXYZ})
    for (const DeltaCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (gt == gvxRectXYZ ? " (rectilinear)" : ""));
      const size_t count = size_t(c.n[0]) * c.n[1] * c.n[2];
      const std::vector<float> r = randomFloats(count, 9, -5.0f, 5.0f);
      const std::vector<double> vals(r.begin(), r.end());
      VolPtr v = floatVolume(c.n, vals);
      auto* g = static_cast<GridOf<float>*>(v.get());
      std::vector<float> ext[3];
      if (gt == gvxRectXYZ) {
        for (int a = 0; a < 3; a++) ext[a].assign(size_t(c.n[a]), 0.5f);
        g->setGDim(gvxRectXYZ, gvxUmm, ext[0].data(), ext[1].data(), ext[2].data());
      }
      VolPtr f = makeGrid<gvxUChar>(c.f[0], c.f[1], c.f[2], 1);
      f->setVal(c.r[0], c.r[1], c.r[2], 1, 0);
      v->fftfilter(f.get());
      ASSERT_EQ(v->getNBands(), 1);
      EXPECT_EQ(v->getGType(), gt);
      const bool outside = c.r[0] >= extent(c.n[0]);
      for (int z = 0; z < c.n[2]; z++)
        for (int y = 0; y < c.n[1]; y++)
          for (int x = 0; x < c.n[0]; x++)
            EXPECT_NEAR(at(v.get(), x, y, z), outside ? 0.0 : shifted(vals, c.n, c.r, x, y, z), 1e-5)
                << x << "," << y << "," << z;
      EXPECT_EQ(f->getVal(c.r[0], c.r[1], c.r[2], 0), 1.0f);
    }
}

// Two-tap kernels on 8-bit data: v + previous / 2 truncates toward zero,
// and v + previous clamps at 255.
TEST(FftFilterVolume, IntegerResultsAreClampedAndTruncated)
{
  VolPtr v = rowVol(gvxUCharType, {200, 10, 0, 3, 100, 0, 0, 0});
  VolPtr f = rowVol(gvxFloatType, {1, 0.5});
  v->fftfilter(f.get());
  const double want[8] = {200, 110, 5, 3, 101, 50, 0, 0};
  for (int x = 0; x < 8; x++) EXPECT_NEAR(at(v.get(), x, 0, 0), want[x], 1.0) << x;
  EXPECT_EQ(at(v.get(), 0, 0, 0), 200);

  VolPtr w = rowVol(gvxUCharType, {200, 200, 0, 0});
  VolPtr g = rowVol(gvxFloatType, {1, 1});
  w->fftfilter(g.get());
  EXPECT_EQ(at(w.get(), 1, 0, 0), 255);
}

std::vector<std::string> entries(const std::string& dir)
{
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  closedir(d);
  return names;
}

TEST(FftFilterVolume, WritesNothingIntoTheWorkingDirectory)
{
  char tmpl[] = "/tmp/gvx-fft-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(tmpl), 0);
  VolPtr v = makeGrid<gvxInt16>(5, 4, 3, 1);
  fillExact(v.get(), 0, [](int x, int y, int z) { return x + 10 * y + 100 * z; });
  VolPtr f = makeGrid<float>(1, 1, 1, 1);
  f->setVal(0, 0, 0, 1, 0);
  v->fftfilter(f.get());
  v->fftlowpass(0.5f, 0.5f, 0.5f);
  const std::vector<std::string> left = entries(".");
  ASSERT_EQ(chdir(old), 0);
  EXPECT_TRUE(left.empty()) << left.size() << " entries, first " << (left.empty() ? "" : left[0]);
  rmdir(tmpl);
}

} // namespace
