// Correlation with a kernel volume or kernel arrays, the separable array
// kernel, the Prewitt derivatives and their magnitude.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filters/filters_support.h"

namespace {

// The correlation written out voxel by voxel: taps x offset outermost, z
// innermost; each product rounded to float (double bands form it in double),
// the sum a float, stored by the saturating conversion. Reads `in` only.
template<class T>
std::vector<T> correlated(const std::vector<T>& in, int nx, int ny, int nz, const std::vector<float>& w,
                          int fx, int fy, int fz)
{
  std::vector<T> out(in.size());
  for (int z = 0; z < nz; z++)
    for (int y = 0; y < ny; y++)
      for (int x = 0; x < nx; x++) {
        float val = 0;
        for (int i = 0; i < fx; i++)
          for (int j = 0; j < fy; j++)
            for (int k = 0; k < fz; k++) {
              const float wt = w[(size_t(k) * fy + j) * fx + i];
              const T v = in[index3(mirror(x + i - fx / 2, nx), mirror(y + j - fy / 2, ny),
                                    mirror(z + k - fz / 2, nz), nx, ny)];
              float p;
              if constexpr (std::is_same<T, double>::value)
                p = float(double(wt) * v);
              else
                p = wt * float(v);
              val = val + p;
            }
        out[index3(x, y, z, nx, ny)] = gvxSaturate<T>(val);
      }
  return out;
}

std::vector<float> randomKernel(size_t n, unsigned seed)
{
  std::mt19937 gen(seed);
  std::vector<float> w(n);
  for (float& f : w) f = float(std::uniform_real_distribution<double>(-1.0, 1.0)(gen));
  return w;
}

template<class T>
class CorrelateTyped : public ::testing::Test {};
TYPED_TEST_SUITE(CorrelateTyped, ElementTypes, ElementTypeNames);

// Band and kernel shapes: interior and borders, kernels longer than the band
// along an axis (taps beyond one reflection), single-voxel axes.
struct Shape {
  int nx, ny, nz, fx, fy, fz;
};
const Shape kShapes[] = {
    {7, 6, 5, 3, 3, 3}, {9, 4, 6, 5, 3, 1}, {5, 5, 8, 1, 1, 5}, {2, 3, 2, 5, 5, 5},
    {6, 1, 1, 3, 3, 3}, {1, 1, 4, 3, 1, 7}, {11, 3, 4, 1, 1, 1},
};

TYPED_TEST(CorrelateTyped, KernelVolumeMatchesDirectLoopBitForBit)
{
  typedef TypeParam T;
  unsigned seed = 1;
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(::testing::Message() << s.nx << "x" << s.ny << "x" << s.nz << " kernel " << s.fx
                                      << "x" << s.fy << "x" << s.fz);
    VolPtr v = makeGrid<T>(s.nx, s.ny, s.nz, 1);
    fillRandom<T>(v.get(), 0, seed++);
    VolPtr k = makeGrid<float>(s.fx, s.fy, s.fz, 1);
    const std::vector<float> w = randomKernel(size_t(s.fx) * s.fy * s.fz, seed++);
    std::copy(w.begin(), w.end(), store<float>(k.get()));
    const std::vector<T> want = correlated(contents<T>(v.get()), s.nx, s.ny, s.nz, w, s.fx, s.fy, s.fz);
    v->generalFilter(k.get(), 0);
    EXPECT_EQ(contents<T>(v.get()), want);
  }
}

TYPED_TEST(CorrelateTyped, ArrayKernelsMatchDirectLoopBitForBit)
{
  typedef TypeParam T;
  const int n[3] = {6, 5, 7};
  VolPtr v = makeGrid<T>(n[0], n[1], n[2], 1);
  GridOf<T>* g = static_cast<GridOf<T>*>(v.get());

  fillRandom<T>(v.get(), 0, 11);
  std::vector<float> w3 = randomKernel(27, 12);
  std::vector<T> want = correlated(contents<T>(v.get()), n[0], n[1], n[2], w3, 3, 3, 3);
  v->general3x3x3Filter(reinterpret_cast<float(*)[3][3]>(w3.data()), 0);
  EXPECT_EQ(contents<T>(v.get()), want) << "general3x3x3Filter";

  std::vector<float> w5 = randomKernel(125, 13);
  want = correlated(contents<T>(v.get()), n[0], n[1], n[2], w5, 5, 5, 5);
  v->general5x5x5Filter(reinterpret_cast<float(*)[5][5]>(w5.data()), 0);
  EXPECT_EQ(contents<T>(v.get()), want) << "general5x5x5Filter";

  std::vector<float> wn = randomKernel(5 * 1 * 3, 14);
  want = correlated(contents<T>(v.get()), n[0], n[1], n[2], wn, 5, 1, 3);
  g->getBand(0)->nonseparableFilter(wn.data(), 5, 1, 3);
  EXPECT_EQ(contents<T>(v.get()), want) << "nonseparableFilter";

  // Three one-dimensional passes, each stored before the next.
  std::vector<float> kx = randomKernel(3, 15), ky = randomKernel(5, 16), kz = randomKernel(1, 17);
  want = correlated(contents<T>(v.get()), n[0], n[1], n[2], kx, 3, 1, 1);
  want = correlated(want, n[0], n[1], n[2], ky, 1, 5, 1);
  want = correlated(want, n[0], n[1], n[2], kz, 1, 1, 1);
  g->getBand(0)->generalSeparableFilter(kx.data(), 3, ky.data(), 5, kz.data(), 1);
  EXPECT_EQ(contents<T>(v.get()), want) << "generalSeparableFilter";
}

// Correlation, not convolution: the weight at offset +1 takes the neighbour
// at +1; the last voxel reads its mirror. Along z the last slice gets the
// unfiltered slice before it, not its already filtered value.
TEST(Correlate, ShiftKernelsAlongXAndZ)
{
  VolPtr v = makeGrid<float>(4, 2, 3, 1);
  fillWith<float>(v.get(), 0, [](int x, int y, int z) { return 100 * z + 10 * y + x; });
  VolPtr kx = makeGrid<float>(3, 1, 1, 1);
  kx->setVal(2, 0, 0, 1.0f, 0);
  v->generalFilter(kx.get(), 0);
  for (int z = 0; z < 3; z++)
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 4; x++)
        EXPECT_EQ(v->getVal(x, y, z, 0), float(100 * z + 10 * y + (x < 3 ? x + 1 : 2)));

  fillWith<float>(v.get(), 0, [](int x, int y, int z) { return 100 * z + 10 * y + x; });
  VolPtr kz = makeGrid<float>(1, 1, 3, 1);
  kz->setVal(0, 0, 2, 1.0f, 0);
  v->generalFilter(kz.get(), 0);
  for (int z = 0; z < 3; z++)
    EXPECT_EQ(v->getVal(1, 1, z, 0), float(100 * (z < 2 ? z + 1 : 1) + 11)) << "z " << z;
}

// The kernel is read whole before the first voxel changes.
TEST(Correlate, KernelVolumeThatIsTheBandItself)
{
  VolPtr v = makeGrid<float>(3, 3, 3, 1);
  fillRandom<float>(v.get(), 0, 5);
  VolPtr copy(v->Dup());
  v->generalFilter(v.get(), 0);
  copy->generalFilter(VolPtr(copy->Dup()).get(), 0);
  EXPECT_EQ(contents<float>(v.get()), contents<float>(copy.get()));
}

// 27 times 200 at every voxel, borders included (a mirrored neighbour counts
// twice); unsigned 8-bit saturates instead of wrapping; a single weight of
// 0.5 truncates toward zero.
TEST(Correlate, SumsAndTheirStore)
{
  VolPtr ones = makeGrid<float>(3, 3, 3, 1);
  ones->setVal(1.0f);
  VolPtr i32 = makeGrid<gvxInt32>(4, 3, 2, 1);
  i32->setVal(200.0f);
  i32->generalFilter(ones.get(), 0);
  for (gvxInt32 v : contents<gvxInt32>(i32.get())) ASSERT_EQ(v, 5400);

  VolPtr u8 = makeGrid<gvxUChar>(3, 3, 3, 1);
  u8->setVal(200.0f);
  u8->generalFilter(ones.get(), 0);
  for (gvxUChar v : contents<gvxUChar>(u8.get())) ASSERT_EQ(v, 255);

  VolPtr half = makeGrid<float>(1, 1, 1, 1);
  half->setVal(0.5f);
  VolPtr s = makeGrid<gvxInt32>(2, 1, 1, 1);
  store<gvxInt32>(s.get())[0] = 5;
  store<gvxInt32>(s.get())[1] = -5;
  s->generalFilter(half.get(), 0);
  EXPECT_EQ(contents<gvxInt32>(s.get()), (std::vector<gvxInt32>{2, -2}));
}

// A kernel without a centre voxel is refused before anything changes.
TEST(CorrelateDeath, KernelsWithoutACentreAreRefused)
{
  VolPtr v = makeGrid<gvxInt16>(4, 4, 4, 1);
  GridOf<gvxInt16>* g = static_cast<GridOf<gvxInt16>*>(v.get());
  const char* msg = "^gvxBand<T, RASTER>::generalFilter: invalid kernel size\n$";
  EXPECT_EXIT(v->generalFilter(nullptr, 0), ::testing::ExitedWithCode(1), msg);
  EXPECT_EXIT(v->generalFilter(makeGrid<float>(3, 3, 3, 0).get(), 0), ::testing::ExitedWithCode(1), msg);
  const int evenSizes[][3] = {{2, 3, 3}, {3, 4, 3}, {3, 3, 0}};
  for (const auto& s : evenSizes) {
    VolPtr k = makeGrid<float>(s[0], s[1], s[2], 1);
    EXPECT_EXIT(v->generalFilter(k.get(), 0), ::testing::ExitedWithCode(1), msg);
  }
  float w[27] = {};
  EXPECT_EXIT(g->getBand(0)->nonseparableFilter(w, 3, 2, 1), ::testing::ExitedWithCode(1),
              "^gvxBand<T, RASTER>::nonseparableFilter: invalid kernel size\n$");
  EXPECT_EXIT(g->getBand(0)->nonseparableFilter(w, -1, 1, 1), ::testing::ExitedWithCode(1),
              "^gvxBand<T, RASTER>::nonseparableFilter: invalid kernel size\n$");
  EXPECT_EXIT(g->getBand(0)->generalSeparableFilter(w, 3, w, 3, w, 0), ::testing::ExitedWithCode(1),
              "^gvxBand<T, RASTER>::generalSeparableFilter: invalid kernel size\n$");
}

// Ramps of slope 1 along each axis: each Prewitt filter gives +18 inside along
// its own axis, 0 on the two mirrored border planes of that axis, and 0 under
// the filters of the other axes.
TEST(Prewitt, RampsAlongEachAxis)
{
  for (int ramp = 0; ramp < 3; ramp++)
    for (int filter = 0; filter < 3; filter++) {
      SCOPED_TRACE(::testing::Message() << "ramp along " << ramp << ", filter of axis " << filter);
      VolPtr v = makeGrid<gvxInt16>(5, 5, 5, 1);
      fillWith<gvxInt16>(v.get(), 0, [&](int x, int y, int z) { return ramp == 0 ? x : ramp == 1 ? y : z; });
      if (filter == 0) v->prewittXFilter(0);
      if (filter == 1) v->prewittYFilter(0);
      if (filter == 2) v->prewittZFilter(0);
      for (int z = 0; z < 5; z++)
        for (int y = 0; y < 5; y++)
          for (int x = 0; x < 5; x++) {
            const int c = ramp == 0 ? x : ramp == 1 ? y : z;
            const float want = (filter == ramp && c > 0 && c < 4) ? 18.0f : 0.0f;
            ASSERT_EQ(v->getVal(x, y, z, 0), want) << x << "," << y << "," << z;
          }
    }
}

// The magnitude combines the three sums before storing: sqrt(3 * 18^2)
// inside a diagonal ramp; an unsigned band falling along x counts its
// negative derivative; a constant band gives 0.
TEST(Prewitt, Magnitude)
{
  VolPtr f = makeGrid<float>(5, 5, 5, 1);
  fillWith<float>(f.get(), 0, [](int x, int y, int z) { return x + y + z; });
  f->prewittMagFilter(0);
  EXPECT_EQ(f->getVal(2, 2, 2, 0), float(std::sqrt(3.0 * 18 * 18)));
  EXPECT_EQ(f->getVal(0, 2, 2, 0), float(std::sqrt(2.0 * 18 * 18)));
  EXPECT_EQ(f->getVal(0, 4, 0, 0), 0.0f);

  VolPtr u = makeGrid<gvxUChar>(5, 3, 3, 1);
  fillWith<gvxUChar>(u.get(), 0, [](int x, int, int) { return 40 - 10 * x; });
  u->prewittMagFilter(0);
  EXPECT_EQ(u->getVal(2, 1, 1, 0), 180.0f);

  VolPtr c = makeGrid<gvxInt32>(4, 4, 4, 1);
  c->setVal(77.0f);
  c->prewittMagFilter(0);
  for (gvxInt32 x : contents<gvxInt32>(c.get())) ASSERT_EQ(x, 0);
}

} // namespace
