// The 3-D transform of a complex grid: a case worked by hand, equality with
// the line transform applied line by line (with the element type's conversion
// after every pass), and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "fft/fft_support.h"
#include "gvxFFT.h"
#include "voxelops/voxelops_support.h"

namespace {

template<class T>
class Fft3DTyped : public ::testing::Test {};
TYPED_TEST_SUITE(Fft3DTyped, ElementTypes, ElementTypeNames);

// 4 x 2 x 1, rows (1, 2, 3, 4) and (0, 1, 0, 0). The x pass gives
// (10, -2+2i, -2, -2-2i) and (1, -i, -1, i); the y pass their sum and
// difference. Unsigned grids store every negative part of a pass as 0, and
// the y pass then works on what was stored.
TYPED_TEST(Fft3DTyped, FourByTwoByHand)
{
  typedef TypeParam T;
  VolPtr v = makeGrid<T>(4, 2, 1, 1);
  setRow(v.get(), 0, {1, 2, 3, 4});
  for (int x = 0; x < 4; x++) v->setVal(x, 1, 0, x == 1 ? 1.0f : 0.0f, 0);
  v->fft3D(1);
  ASSERT_EQ(v->getNBands(), 2);
  ASSERT_EQ(v->getHeader().nbands, 2);
  const bool unsignedT = std::is_unsigned<T>::value;
  const double signedRe[2][4] = {{11, -2, -3, -2}, {9, -2, -1, -2}};
  const double signedIm[2][4] = {{0, 1, 0, -1}, {0, 3, 0, -3}};
  const double unsignedRe[2][4] = {{11, 0, 0, 0}, {9, 0, 0, 0}};
  const double unsignedIm[2][4] = {{0, 2, 0, 1}, {0, 2, 0, 0}};
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 4; x++) {
      EXPECT_NEAR(at(v.get(), x, y, 0, 0), unsignedT ? unsignedRe[y][x] : signedRe[y][x], 1e-6)
          << x << "," << y;
      EXPECT_NEAR(at(v.get(), x, y, 0, 1), unsignedT ? unsignedIm[y][x] : signedIm[y][x], 1e-6)
          << x << "," << y;
    }
}

// What setVal stores for a computed float value.
template<class T>
double stored(float v)
{
  if (std::is_floating_point<T>::value) return double(T(v));
  if (std::isnan(v)) return 0;
  const double lo = double(std::numeric_limits<T>::lowest()), hi = double(std::numeric_limits<T>::max());
  return std::trunc(std::min(std::max(double(v), lo), hi));
}

// The reference: every line along x, then y, then z through fft1, each value
// read as float and stored back in the element type.
template<class T>
void lineByLine(std::vector<double>& re, std::vector<double>& im, int nx, int ny, int nz, int dir)
{
  const int n[3] = {nx, ny, nz};
  const size_t step[3] = {1, size_t(nx), size_t(nx) * ny};
  for (int a = 0; a < 3; a++) {
    std::vector<float> lr(size_t(n[a])), li(size_t(n[a]));
    for (int z = 0; z < nz; z++)
      for (int y = 0; y < ny; y++)
        for (int x = 0; x < nx; x++) {
          const int c[3] = {x, y, z};
          if (c[a] != 0) continue; // one line per start on the axis
          const size_t base = x + step[1] * y + step[2] * z;
          for (int k = 0; k < n[a]; k++) {
            lr[size_t(k)] = float(re[base + step[a] * k]);
            li[size_t(k)] = float(im[base + step[a] * k]);
          }
          fft1(lr.data(), li.data(), n[a], dir);
          for (int k = 0; k < n[a]; k++) {
            re[base + step[a] * k] = stored<T>(lr[size_t(k)]);
            im[base + step[a] * k] = stored<T>(li[size_t(k)]);
          }
        }
  }
}

// Sizes that batch lines along every axis, along some, and along none, and
// axes of length 1.
TYPED_TEST(Fft3DTyped, EqualsTheLineTransformLineByLine)
{
  typedef TypeParam T;
  const int sizes[][3] = {{32, 16, 8}, {4, 2, 2}, {16, 1, 32}, {1, 8, 4}, {64, 2, 1}, {1, 1, 1}};
  const double lo = std::is_unsigned<T>::value ? 0 : -60, hi = 60;
  for (const auto& s : sizes)
    for (int dir : {1, -1}) {
      SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]) + "x" + std::to_string(s[2]) +
                   " dir " + std::to_string(dir));
      const size_t count = size_t(s[0]) * s[1] * s[2];
      const std::vector<float> r = randomFloats(count, 5, float(lo), float(hi));
      const std::vector<float> i = randomFloats(count, 6, float(lo), float(hi));
      VolPtr v = makeGrid<T>(s[0], s[1], s[2], 2);
      std::vector<double> re(count), im(count);
      // Double voxels get bits that float does not hold: the passes read
      // them through float.
      const double extra = std::is_same<T, double>::value ? 1e-9 : 0.0;
      for (size_t k = 0; k < count; k++) {
        re[k] = stored<T>(r[k]) + extra;
        im[k] = stored<T>(i[k]) - extra;
        const int x = int(k % s[0]), y = int(k / s[0] % s[1]), z = int(k / s[0] / s[1]);
        put(v.get(), x, y, z, 0, re[k]);
        put(v.get(), x, y, z, 1, im[k]);
      }
      lineByLine<T>(re, im, s[0], s[1], s[2], dir);
      v->fft3D(dir);
      size_t wrong = 0;
      for (size_t k = 0; k < count; k++) {
        const int x = int(k % s[0]), y = int(k / s[0] % s[1]), z = int(k / s[0] / s[1]);
        if (at(v.get(), x, y, z, 0) != re[k] || at(v.get(), x, y, z, 1) != im[k]) wrong++;
      }
      EXPECT_EQ(wrong, 0u);
    }
}

TEST(Fft3D, MatchesDirectTransformAndRoundTrips)
{
  const int nx = 8, ny = 4, nz = 2;
  const size_t count = size_t(nx) * ny * nz;
  const std::vector<float> r = randomFloats(count, 11);
  VolPtr v = makeGrid<float>(nx, ny, nz, 1);
  std::vector<cplx> ref(count);
  for (size_t k = 0; k < count; k++) {
    static_cast<float*>(v->getStartPtr(0))[k] = r[k];
    ref[k] = r[k];
  }
  dft3(ref, nx, ny, nz, -1);
  v->fft3D(1);
  for (size_t k = 0; k < count; k++) {
    EXPECT_NEAR(static_cast<float*>(v->getStartPtr(0))[k], ref[k].real(), 1e-4) << k;
    EXPECT_NEAR(static_cast<float*>(v->getStartPtr(1))[k], ref[k].imag(), 1e-4) << k;
  }
  v->fft3D(-1);
  ASSERT_EQ(v->getNBands(), 2);
  for (size_t k = 0; k < count; k++) {
    EXPECT_NEAR(static_cast<float*>(v->getStartPtr(0))[k], r[k], 1e-6) << k;
    EXPECT_NEAR(static_cast<float*>(v->getStartPtr(1))[k], 0.0f, 1e-6) << k;
  }
}

TEST(Fft3DDeathTest, RefusesBandCountsAndSizes)
{
  VolPtr three = makeGrid<float>(4, 4, 4, 3);
  EXPECT_EXIT(three->fft3D(1), ::testing::ExitedWithCode(1),
              "^gvxGrid<T, RASTER>::fft3D - 1 and 2 band data supported only\n$");
  const int sizes[][3] = {{6, 8, 8}, {8, 3, 8}, {8, 8, 12}};
  for (const auto& s : sizes) {
    VolPtr v = makeGrid<gvxInt16>(s[0], s[1], s[2], 1);
    EXPECT_EXIT(v->fft3D(1), ::testing::ExitedWithCode(1),
                "^gvxGrid<T, RASTER>::fft3D - volume dimensions must be powers of 2\n$");
  }
  VolPtr none = makeGrid<float>(4, 4, 4, 0);
  EXPECT_EXIT(none->fft3D(1), ::testing::ExitedWithCode(1),
              "^gvxGrid<T, RASTER>::fft3D - volume dimensions must be powers of 2\n$");
}

} // namespace
