// The extremes kernels of the axis projections against the running rule
// written out plainly, bit for bit, for the eight element types, on lengths
// around every vector width, in both marching orders; for the floating types
// with NaN, infinities and both zeros. The unit under test is built once per
// kernel family cap (see tests/render.cmake).
#include "render/gvxProjectKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "gvxTypes.h"

namespace {

template<class T>
class ProjectKernels : public ::testing::Test {
};
typedef ::testing::Types<gvxChar, gvxUChar, gvxInt16, gvxUInt16, gvxInt32, gvxUInt32, gvxFloat,
                         gvxDouble>
    KernelTypes;
TYPED_TEST_SUITE(ProjectKernels, KernelTypes);

// e takes v as v > e ? v : e (maximum) or v < e ? v : e (minimum).
template<class T>
T rule(bool max, T e, T v)
{
  return max ? (v > e ? v : e) : (v < e ? v : e);
}

// Pools of values: for the floating types one with everything, and two where
// the extreme is often a zero, so that which zero stays is tested; for the
// integers the ends of the range among small values.
template<class T>
std::vector<std::vector<T>> pools()
{
  typedef std::numeric_limits<T> L;
  if constexpr (std::is_floating_point<T>::value) {
    const T nan = L::quiet_NaN(), inf = L::infinity();
    return {{nan, -inf, inf, T(-0.0), T(0.0), T(-1), T(1), T(2.5), L::max(), L::lowest()},
            {T(-0.0), T(0.0), T(-0.0), T(0.0), T(-1), -inf, nan},
            {T(0.0), T(-0.0), T(0.0), T(-0.0), T(1), inf, nan}};
  } else {
    return {{L::min(), L::max(), T(0), T(1), T(L::min() + 1), T(L::max() - 1), T(42), T(100)}};
  }
}

template<class T>
std::vector<T> draw(const std::vector<T>& pool, size_t n, uint32_t seed)
{
  std::vector<T> v(n);
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1664525u + 1013904223u;
    v[i] = pool[(seed >> 16) % pool.size()];
  }
  return v;
}

template<class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

const size_t kLengths[] = {1, 2, 3, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 129, 200, 257, 515};

// Rows folded element by element, met in order through a positive or a
// negative step, with a gap between the rows.
TYPED_TEST(ProjectKernels, FoldedRowsFollowTheRule)
{
  typedef TypeParam T;
  uint32_t seed = 1;
  for (const std::vector<T>& pool : pools<T>())
    for (size_t n : kLengths)
      for (size_t rows : {1, 2, 3, 8, 9, 10, 17})
        for (bool down : {false, true})
          for (bool max : {false, true}) {
            const size_t pitch = n + 3;
            const std::vector<T> store = draw(pool, pitch * rows, ++seed);
            const T* first = store.data() + (down ? (rows - 1) * pitch : 0);
            const ptrdiff_t step = down ? -ptrdiff_t(pitch) : ptrdiff_t(pitch);
            std::vector<T> want(n), got(n, T(7));
            for (size_t i = 0; i < n; i++) {
              T e = first[i];
              for (size_t r = 1; r < rows; r++) e = rule(max, e, first[ptrdiff_t(r) * step + ptrdiff_t(i)]);
              want[i] = e;
            }
            gvxFoldRowExtremes(got.data(), first, step, rows, n, max);
            EXPECT_TRUE(sameBits(want, got))
                << "n " << n << " rows " << rows << " down " << down << " max " << max;
          }
}

// Runs reduced one value each, met from either end.
TYPED_TEST(ProjectKernels, RunsFollowTheRule)
{
  typedef TypeParam T;
  uint32_t seed = 1000;
  const size_t runs = 5;
  for (const std::vector<T>& pool : pools<T>())
    for (size_t len : kLengths)
      for (bool down : {false, true})
        for (bool max : {false, true}) {
          const std::vector<T> store = draw(pool, runs * len, ++seed);
          std::vector<T> want(runs), got(runs, T(7));
          for (size_t k = 0; k < runs; k++) {
            const T* p = store.data() + k * len;
            T e = down ? p[len - 1] : p[0];
            for (size_t j = 1; j < len; j++) e = rule(max, e, down ? p[len - 1 - j] : p[j]);
            want[k] = e;
          }
          gvxRunExtremes(got.data(), store.data(), runs, len, max, down);
          EXPECT_TRUE(sameBits(want, got)) << "len " << len << " down " << down << " max " << max;
        }
}

// The cases the rule decides by order, worked by hand: a first NaN stays, a
// later one is passed over, and the first zero met stays, in either order.
TEST(ProjectKernelsFloat, OrderDecidesNaNAndZeros)
{
  const float nan = std::nanf(""), z = 0.0f, nz = -0.0f;
  struct Case {
    std::vector<float> run;
    bool max, down;
    float want;
  } cases[] = {
      {{nan, 3, 5}, true, false, nan},
      {{3, nan, 5}, true, false, 5},
      {{3, 5, nan}, true, true, nan},
      {{nz, -1, z}, true, false, nz},
      {{nz, -1, z}, true, true, z},
      {{-2, z, nz, -1}, true, false, z},
      {{-2, z, nz, -1}, true, true, nz},
      {{z, 1, nz}, false, false, z},
      {{z, 1, nz}, false, true, nz},
  };
  for (const Case& c : cases) {
    // Long enough to fill the widest lanes, with the case's values spread.
    std::vector<float> run;
    for (float v : c.run)
      for (int i = 0; i < 40; i++) run.push_back(v);
    float got = 7;
    gvxRunExtremes(&got, run.data(), 1, run.size(), c.max, c.down);
    uint32_t gotBits, wantBits;
    std::memcpy(&gotBits, &got, 4);
    std::memcpy(&wantBits, &c.want, 4);
    if (std::isnan(c.want))
      EXPECT_TRUE(std::isnan(got));
    else
      EXPECT_EQ(gotBits, wantBits) << c.want;
  }
}

} // namespace
