// Axis projections: image geometry, the projection modes and their order,
// masks, the byte scaling and the failures.

#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

#include "render/render_support.h"

namespace {

template<class T>
class AxisTyped : public ::testing::Test {
};
TYPED_TEST_SUITE(AxisTyped, ElementTypes, ElementTypeNames);

// Distinct values 1..24 on 4x3x2, within every element type's range.
int ramp(int x, int y, int z)
{
  return 1 + x + 4 * y + 12 * z;
}

// One ray per pixel, walked voxel by voxel as the direction table lays it
// out, with the mode chosen in the order of the ray's axis.
std::vector<float> walkRays(const std::function<float(int, int, int)>& val,
                            const std::function<bool(int, int, int)>& masked, int nx, int ny,
                            int nz, int dir, int type, int* cols, int* rows)
{
  const int n[3] = {nx, ny, nz};
  const int axis = (dir - 1) / 2, colAxis = axis == 0 ? 1 : 0, rowAxis = axis == 2 ? 1 : 2;
  const bool neg = dir % 2 == 0;
  *cols = n[colAxis];
  *rows = n[rowAxis];
  const int xy[5] = {GVX_RENDER_DEPTH, GVX_RENDER_SURFACE, GVX_RENDER_MIN, GVX_RENDER_MAX,
                     GVX_RENDER_SUM};
  const int z[5] = {GVX_RENDER_MIN, GVX_RENDER_MAX, GVX_RENDER_SUM, GVX_RENDER_SURFACE,
                    GVX_RENDER_DEPTH};
  int mode = 0;
  for (int i = 4; i >= 0; i--)
    if (type & (axis == 2 ? z : xy)[i]) mode = (axis == 2 ? z : xy)[i];
  std::vector<float> img;
  for (int r = 0; r < *rows; r++)
    for (int c = 0; c < *cols; c++) {
      int p[3];
      p[rowAxis] = r;
      p[colAxis] = neg ? *cols - 1 - c : c;
      const int len = n[axis], s = neg ? len - 1 : 0, e = neg ? -1 : len, d = neg ? -1 : 1;
      bool hit = false;
      float f = 0;
      for (int q = s; q != e; q += d) {
        p[axis] = q;
        if (!masked(p[0], p[1], p[2])) continue;
        const float v = val(p[0], p[1], p[2]);
        if (!hit) {
          hit = true;
          if (mode == GVX_RENDER_DEPTH) {
            f = float((e - q) * d);
          } else if (mode == GVX_RENDER_SURFACE) {
            auto w = [&](int a, int off) {
              int o[3] = {p[0], p[1], p[2]};
              o[a] += off;
              if (o[a] < 0) o[a] = -o[a];
              if (o[a] >= n[a]) o[a] = 2 * n[a] - o[a] - 2;
              return val(o[0], o[1], o[2]);
            };
            const float g[3] = {w(0, 1) - w(0, -1), w(1, 1) - w(1, -1), w(2, 1) - w(2, -1)};
            const float len = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
            f = len > 0 ? std::fabs(g[axis]) / len : 0.0f;
          } else {
            f = v;
          }
        } else if (mode == GVX_RENDER_MIN) {
          f = std::min(f, v);
        } else if (mode == GVX_RENDER_MAX) {
          f = std::max(f, v);
        } else if (mode == GVX_RENDER_SUM) {
          f += v;
        }
      }
      img.push_back(f);
    }
  return img;
}

std::vector<unsigned char> bytes(std::initializer_list<int> b)
{
  return std::vector<unsigned char>(b.begin(), b.end());
}

// The scaling with values that are not finite: the range is that of the
// finite values, NaN and -inf give 0, +inf 255.
std::vector<unsigned char> expectedFiniteBytes(const std::vector<float>& f)
{
  std::vector<float> finite;
  for (float v : f)
    if (std::isfinite(v)) finite.push_back(v);
  const std::vector<unsigned char> scaled = expectedBytes(finite);
  std::vector<unsigned char> b;
  size_t k = 0;
  for (float v : f) b.push_back(std::isfinite(v) ? scaled[k++] : v > 0 ? 255 : 0);
  return b;
}

// Voxel values of T for the extremes without a mask: the ends of the type's
// range among small values, and for the floating types NaN, both infinities
// and both zeros.
template<class T>
std::vector<double> extremePool()
{
  typedef std::numeric_limits<T> L;
  std::vector<double> pool = {double(L::lowest()), double(L::max()), 0, 1, 5, 100};
  if (std::is_floating_point<T>::value)
    pool.insert(pool.end(), {std::nan(""), -HUGE_VAL, HUGE_VAL, -0.0, -7.5});
  return pool;
}

} // namespace

// Worked by hand on v = 1 + x + 4y + 12z (4x3x2).
TYPED_TEST(AxisTyped, HandWorkedImages)
{
  VolPtr v = makeVol(ElemCode<TypeParam>::value, 4, 3, 2);
  fillExact(v.get(), 0, ramp);

  // Maxima along +z: the slice z = 1, 13..24, on 4 columns (x) by 3 rows (y).
  Image im = renderImage(v.get(), gvxZPDir, GVX_RENDER_MAX);
  EXPECT_EQ(im.cols, 4);
  EXPECT_EQ(im.rows, 3);
  EXPECT_EQ(im.px, bytes({0, 23, 46, 69, 92, 115, 139, 162, 185, 208, 231, 255}));

  // Minima along -x: 1 + 4y + 12z, columns y = 2, 1, 0, rows z.
  im = renderImage(v.get(), gvxXNDir, GVX_RENDER_MIN);
  EXPECT_EQ(im.cols, 3);
  EXPECT_EQ(im.rows, 2);
  EXPECT_EQ(im.px, bytes({102, 51, 0, 255, 204, 153}));

  // Sums along -y: 15 + 3x + 36z, columns x = 3..0, rows z.
  im = renderImage(v.get(), gvxYNDir, GVX_RENDER_SUM);
  EXPECT_EQ(im.cols, 4);
  EXPECT_EQ(im.rows, 2);
  EXPECT_EQ(im.px, bytes({51, 34, 17, 0, 255, 238, 221, 204}));

  // No mode and no mask along -z: the entry face z = 1, columns mirrored.
  im = renderImage(v.get(), gvxZNDir, 0);
  EXPECT_EQ(im.px, bytes({69, 46, 23, 0, 162, 139, 115, 92, 255, 231, 208, 185}));

  // Depth with a mask holding one voxel (x = y, z = 0) per ray of row 0:
  // n - x along +x, x + 1 along -x; row 1 has no hit.
  VolPtr m = makeMask(4, 3, 2, [](int x, int y, int z) { return z == 0 && x == y; });
  im = renderImage(v.get(), gvxXPDir, GVX_RENDER_DEPTH, m.get());
  EXPECT_EQ(im.px, bytes({255, 191, 127, 0, 0, 0}));
  im = renderImage(v.get(), gvxXNDir, GVX_RENDER_DEPTH, m.get());
  EXPECT_EQ(im.px, bytes({255, 170, 85, 0, 0, 0}));
}

// Every direction against the ray walk, for each mode and the mixtures whose
// order differs between the axes, with and without a mask.
TYPED_TEST(AxisTyped, EveryDirectionAndModeFollowsTheRayWalk)
{
  const int nx = 4, ny = 3, nz = 2;
  VolPtr v = makeVol(ElemCode<TypeParam>::value, nx, ny, nz);
  // Values that differ between neighbours in every direction, so that the
  // surface shading varies.
  auto val = [](int x, int y, int z) { return (7 * x + 5 * y * y + 11 * z + x * y) % 23 + 1; };
  fillExact(v.get(), 0, val);
  auto sparse = [](int x, int y, int z) { return (x + 2 * y + z) % 3 != 0; };
  VolPtr m = makeMask(nx, ny, nz, sparse);
  auto all = [](int, int, int) { return true; };

  const int unmasked[] = {0,
                          GVX_RENDER_MIN,
                          GVX_RENDER_MAX,
                          GVX_RENDER_SUM,
                          GVX_RENDER_MIN | GVX_RENDER_MAX,
                          GVX_RENDER_MAX | GVX_RENDER_SUM};
  const int masked[] = {0,
                        GVX_RENDER_MAX,
                        GVX_RENDER_SUM,
                        GVX_RENDER_DEPTH,
                        GVX_RENDER_SURFACE,
                        GVX_RENDER_MAX | GVX_RENDER_DEPTH,
                        GVX_RENDER_SURFACE | GVX_RENDER_DEPTH,
                        GVX_RENDER_MIN | GVX_RENDER_SURFACE,
                        GVX_RENDER_SUM | GVX_RENDER_SURFACE | GVX_RENDER_SHADE};
  auto check = [&](int dir, int type, gvxVolume* mask,
                   const std::function<bool(int, int, int)>& in) {
    int cols, rows;
    const std::vector<float> f = walkRays([&](int x, int y, int z) { return float(val(x, y, z)); },
                                          in, nx, ny, nz, dir, type, &cols, &rows);
    const Image im = renderImage(v.get(), dir, type, mask);
    EXPECT_EQ(im.cols, cols);
    EXPECT_EQ(im.rows, rows);
    EXPECT_EQ(im.px, expectedBytes(f)) << "direction " << dir << " type " << type;
  };
  for (int dir = 1; dir <= 6; dir++) {
    for (int type : unmasked) check(dir, type, nullptr, all);
    for (int type : masked) check(dir, type, m.get(), sparse);
  }
}

// Minima and maxima without a mask take a road of their own: odd shapes
// around the vector widths, every direction, the ends of each type's range
// and, for floats, values that are not finite and both zeros; then values of
// a narrow range, whose scaling goes through a table of the range.
TYPED_TEST(AxisTyped, ExtremesWithoutMaskFollowTheRayWalk)
{
  typedef TypeParam T;
  const std::vector<double> wide = extremePool<T>();
  const std::vector<double> narrow = {3, 4, 5, 6, 7, 8, 9};
  const int shapes[][3] = {{1, 1, 1}, {1, 7, 3}, {67, 3, 2}, {3, 70, 5}, {2, 3, 131},
                           {65, 1, 9}, {17, 33, 6}};
  for (const std::vector<double>* pool : {&wide, &narrow})
    for (const auto& s : shapes) {
      VolPtr v = makeVol(ElemCode<T>::value, s[0], s[1], s[2]);
      auto value = [&](int x, int y, int z) {
        const unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(z) * 83492791u;
        return (*pool)[(h >> 3) % pool->size()];
      };
      fillExact(v.get(), 0, value);
      for (int dir = 1; dir <= 6; dir++)
        for (int type : {GVX_RENDER_MIN, GVX_RENDER_MAX}) {
          int cols, rows;
          const std::vector<float> f = walkRays(
              [&](int x, int y, int z) { return float(T(value(x, y, z))); },
              [](int, int, int) { return true; }, s[0], s[1], s[2], dir, type, &cols, &rows);
          const Image im = renderImage(v.get(), dir, type);
          EXPECT_EQ(im.cols, cols);
          EXPECT_EQ(im.rows, rows);
          EXPECT_EQ(im.px, expectedFiniteBytes(f))
              << s[0] << "x" << s[1] << "x" << s[2] << " direction " << dir << " type " << type
              << (pool == &wide ? " wide" : " narrow");
        }
    }
}

// The three cases of the scaling: 0, 5, 10 give 0, 127, 255; a single value
// gives 0 everywhere; background rays count as 0 in the range.
TEST(AxisImage, ScalingAndBackground)
{
  VolPtr v = makeGrid<gvxFloat>(3, 1, 1, 1);
  setRow(v.get(), 0, {0, 5, 10});
  EXPECT_EQ(renderImage(v.get(), gvxZPDir, 0).px, bytes({0, 127, 255}));
  v->setVal(7.5f);
  EXPECT_EQ(renderImage(v.get(), gvxZPDir, GVX_RENDER_MAX).px, bytes({0, 0, 0}));

  // Ray maxima 100, 150, 200 with a masked-out fourth ray: 127, 191, 255, 0.
  VolPtr w = makeGrid<gvxInt16>(4, 1, 2, 1);
  fillBand(w.get(), 0, [](int x, int, int z) { return 100 + 50 * x - 60 * z; });
  VolPtr m = makeMask(4, 1, 2, [](int x, int, int) { return x < 3; });
  EXPECT_EQ(renderImage(w.get(), gvxZPDir, GVX_RENDER_MAX, m.get()).px, bytes({127, 191, 255, 0}));
}

// Values that are not finite stay out of the range and never reach a byte
// undefined: NaN and -inf give 0, +inf 255.
TEST(AxisImage, NonFiniteValues)
{
  const float inf = std::numeric_limits<float>::infinity();
  for (int type : std::initializer_list<int>{0, GVX_RENDER_MAX, GVX_RENDER_SUM}) {
    VolPtr v = makeGrid<gvxDouble>(6, 1, 1, 1);
    setRow(v.get(), 0, {std::nanf(""), inf, -inf, 2, 4, 3});
    EXPECT_EQ(renderImage(v.get(), gvxZPDir, type).px, bytes({0, 255, 0, 0, 255, 127})) << type;
  }
  // A range wider than the largest float still scales.
  VolPtr wide = makeGrid<gvxFloat>(3, 1, 1, 1);
  setRow(wide.get(), 0, {-3e38f, 3e38f, 0});
  EXPECT_EQ(renderImage(wide.get(), gvxZPDir, 0).px, bytes({0, 255, 127}));
  // Nothing finite at all.
  VolPtr v = makeGrid<gvxFloat>(2, 1, 1, 1);
  setRow(v.get(), 0, {std::nanf(""), inf});
  EXPECT_EQ(renderImage(v.get(), gvxYPDir, GVX_RENDER_MIN).px, bytes({0, 255}));
}

// A box of 1 in a band of 0, masked by itself: rays entering through a face
// away from its edges shade 1, at an edge 1/sqrt(2), at a corner 1/sqrt(3).
TEST(AxisImage, SurfaceOfABox)
{
  VolPtr v = makeGrid<gvxUChar>(6, 6, 6, 1);
  auto box = [](int x, int y, int z) {
    return x >= 1 && x <= 4 && y >= 1 && y <= 4 && z >= 1 && z <= 4;
  };
  fillExact(v.get(), 0, [&](int x, int y, int z) { return box(x, y, z) ? 1 : 0; });
  VolPtr m = makeMask(6, 6, 6, box);
  for (int dir = 1; dir <= 6; dir++) {
    const Image im = renderImage(v.get(), dir, GVX_RENDER_SURFACE, m.get());
    ASSERT_EQ(im.cols, 6);
    auto at = [&](int r, int c) { return int(im.px[r * 6 + c]); };
    EXPECT_EQ(at(2, 2), 255) << dir;
    EXPECT_EQ(at(3, 3), 255) << dir;
    EXPECT_EQ(at(1, 2), int(255 / std::sqrt(2.0))) << dir;
    EXPECT_EQ(at(1, 1), int(255 / std::sqrt(3.0))) << dir;
    EXPECT_EQ(at(0, 3), 0) << dir;
  }
  // A zero central-difference vector shades 0, not 0/0, and so takes part in
  // the range: hits at x = 1 of v = x (+ y where x = 1) shade 1 on the rows
  // y = 0 and 2 and 1/sqrt(2) on y = 1, the hit (1, 2, 2) between two zeros
  // has no gradient.
  VolPtr c = makeGrid<gvxUChar>(3, 3, 3, 1);
  fillExact(c.get(), 0, [](int x, int y, int z) {
    if (x == 2 && y == 2 && z == 2) return 0;
    return x + (x == 1 ? y : 0);
  });
  VolPtr right = makeMask(3, 3, 3, [](int x, int, int) { return x >= 1; });
  const Image im = renderImage(c.get(), gvxXPDir, GVX_RENDER_SURFACE, right.get());
  EXPECT_EQ(im.px, bytes({255, 180, 255, 255, 180, 255, 255, 180, 0}));
}

// For values that depend on y only, -x is +x with its columns reversed; -z
// never reverses rows.
TEST(AxisImage, NegativeDirectionsMirrorColumnsOnly)
{
  VolPtr v = makeGrid<gvxUInt16>(3, 4, 2, 1);
  fillBand(v.get(), 0, [](int, int y, int z) { return 10 * y + z; });
  const Image p = renderImage(v.get(), gvxXPDir, 0), n = renderImage(v.get(), gvxXNDir, 0);
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(p.px[r * 4 + c], n.px[r * 4 + 3 - c]);
  const Image zp = renderImage(v.get(), gvxZPDir, GVX_RENDER_MAX),
              zn = renderImage(v.get(), gvxZNDir, GVX_RENDER_MAX);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(zp.px[r * 3 + c], zn.px[r * 3 + 2 - c]);
}

// Bands without voxels along an image axis give a zero-pixel image with its
// sizes; along the ray axis only, an image of rays without a hit.
TEST(AxisImage, EmptyBands)
{
  VolPtr v = makeGrid<gvxInt32>(0, 3, 2, 1);
  Image im = renderImage(v.get(), gvxYPDir, GVX_RENDER_MAX);
  EXPECT_EQ(im.cols, 0);
  EXPECT_EQ(im.rows, 2);
  EXPECT_TRUE(im.px.empty());
  im = renderImage(v.get(), gvxXNDir, GVX_RENDER_MAX);
  EXPECT_EQ(im.cols, 3);
  EXPECT_EQ(im.rows, 2);
  EXPECT_EQ(im.px, bytes({0, 0, 0, 0, 0, 0}));
}

TEST(AxisImageDeath, Failures)
{
  VolPtr v = makeGrid<gvxFloat>(4, 3, 2, 1);
  int c, r;
  for (int type : std::initializer_list<int>{GVX_RENDER_SURFACE, GVX_RENDER_DEPTH,
                                             GVX_RENDER_MAX | GVX_RENDER_DEPTH})
    EXPECT_EXIT(v->render(gvxZPDir, type, &c, &r, nullptr, 0), ::testing::ExitedWithCode(1),
                "^gvxBand<T, RASTER>::render - mask must be defined for surface rendering\n$");
  VolPtr m16 = makeGrid<gvxInt16>(4, 3, 2, 1);
  EXPECT_EXIT(v->render(gvxXPDir, 0, &c, &r, m16.get(), 0), ::testing::ExitedWithCode(1),
              "^gvxGrid<T, RASTER>::render - only gvxUcharType allowed for the mask\n$");
  for (auto size : {std::vector<int>{3, 3, 2}, {4, 2, 2}, {4, 3, 1}}) {
    VolPtr small = makeMask(size[0], size[1], size[2], [](int, int, int) { return true; });
    EXPECT_EXIT(v->render(gvxXPDir, 0, &c, &r, small.get(), 0), ::testing::ExitedWithCode(1),
                "^gvxGrid<T, RASTER>::render - mask smaller than the volume\n$");
  }
  VolPtr noBands = makeMask(4, 3, 2, [](int, int, int) { return true; });
  noBands->delBand(0);
  EXPECT_EXIT(v->render(gvxXPDir, 0, &c, &r, noBands.get(), 0), ::testing::ExitedWithCode(1),
              "^gvxGrid<T, RASTER>::render - mask smaller than the volume\n$");
  for (int dir : std::initializer_list<int>{0, 7, gvxDirNone})
    EXPECT_EXIT(v->render(dir, 0, &c, &r, nullptr, 0), ::testing::ExitedWithCode(1),
                "^gvxBand<T, RASTER>::render - invalid projection direction\n$");
}
