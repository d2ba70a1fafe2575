// Ray casting in an arbitrary direction: the lines on stderr, the view
// geometry, the projection modes against the axis projection, and rays that
// must end.

#include <cmath>

#include "render/render_support.h"

namespace {

VolPtr zeroMask(int nx, int ny, int nz)
{
  return makeMask(nx, ny, nz, [](int, int, int) { return false; });
}

std::string progressOf(int rows)
{
  VolPtr v = makeGrid<gvxUChar>(2, 2, 2, 1);
  std::string err;
  arbitraryImage(v.get(), 0, 0, 1, rows, 0.1f, 1.0f, GVX_RENDER_MAX, nullptr, &err);
  return err;
}

} // namespace

// 64^3 voxels: rw2norm = 1/sqrt(3 * 64^2); a 256-pixel side gives the ray
// width 0.8 / 256 / rw2norm and the step 1/512 / rw2norm.
TEST(Arbitrary, DefaultLines)
{
  VolPtr v = makeGrid<gvxUChar>(64, 64, 64, 1);
  VolPtr m = zeroMask(64, 64, 64);
  std::string err;
  Image im = arbitraryImage(v.get(), 0, 0, 256, 1, 0, -1, 0, m.get(), &err);
  EXPECT_EQ(err, "ray width (-pw): default 0.34641 used\n"
                 "ray sampling distance (-ds): default 0.216506 used\n"
                 "progress: ... done\n");
  EXPECT_EQ(im.px, std::vector<unsigned char>(256 * 3, 0));
  arbitraryImage(v.get(), 30, 20, 4, 1, 2.5f, 3.0f, 0, m.get(), &err);
  EXPECT_EQ(err, "progress: ... done\n");
}

TEST(Arbitrary, Progress)
{
  EXPECT_EQ(progressOf(200), "progress: 1% 10% 20% 30% 40% 50% 60% 70% 80% 90% ... done\n");
  EXPECT_EQ(progressOf(10), "progress: 10% 20% 30% 40% 50% 60% 70% 80% 90% ... done\n");
  EXPECT_EQ(progressOf(4), "progress: 50% ... done\n");
  EXPECT_EQ(progressOf(1), "progress: ... done\n");
}

// Images without pixels come back empty; the light direction is still set.
TEST(Arbitrary, ZeroSizeImages)
{
  VolPtr v = makeGrid<gvxInt16>(3, 3, 3, 1);
  for (auto size : {std::pair<int, int>{0, 3}, {3, 0}, {-2, 4}}) {
    std::string err;
    const Image im = arbitraryImage(v.get(), 0, 0, size.first, size.second, 0, 0, 0, nullptr, &err);
    EXPECT_TRUE(im.px.empty());
    EXPECT_EQ(err, "");
  }
  const V3 l = static_cast<GridOf<gvxInt16>*>(v.get())->getBand(0)->getLightDirection();
  EXPECT_FLOAT_EQ(l.y, 1.0f);

  // A volume without voxels has no box to meet: its image is black.
  VolPtr none = makeGrid<gvxInt16>(0, 0, 0, 1);
  for (int type : std::initializer_list<int>{0, GVX_RENDER_MAX, GVX_RENDER_SURFACE})
    EXPECT_EQ(arbitraryImage(none.get(), 10, 20, 2, 3, 0, 0, type).px,
              std::vector<unsigned char>(18, 0));
}

// At phi = psi = 0 the rays run along -y, rows along +z and columns along
// +x. On 4x8x8 voxels (diagonal 12) a pixel and a step of one voxel put the
// samples on the voxel centres, so the maximum and the sum of an opaque grey
// ramp are the axis projections along y. The lower faces hold 0 (the inside
// test leaves them out), and so do the layers y = 6 and 7: a sample that
// rounding puts just inside the face y = 8 reads layer 6 through the
// mirrored tap.
TEST(Arbitrary, AlongYMatchesTheAxisProjection)
{
  VolPtr v = makeGrid<gvxUChar>(4, 8, 8, 1);
  fillExact(v.get(), 0, [](int x, int y, int z) {
    return (x >= 1 && y >= 1 && y <= 5 && z >= 1) ? 10 * x + 20 * y + z + (x * y) % 3 : 0;
  });
  useTF(v.get(), "0 0 255 1", "0 0 255 1", "0 0 255 1", "0 1 255 1");
  const struct {
    int arbitrary, axis;
  } modes[] = {{GVX_RENDER_MAX, GVX_RENDER_MAX},
               {GVX_RENDER_SUM, GVX_RENDER_SUM},
               {GVX_RENDER_SUM | GVX_RENDER_MAX, GVX_RENDER_SUM},
               {GVX_RENDER_MAX | GVX_RENDER_MIN, GVX_RENDER_MAX}};
  for (const auto& m : modes) {
    const Image a = arbitraryImage(v.get(), 0, 0, 4, 8, 1.0f, 1.0f, m.arbitrary);
    const Image r = renderImage(v.get(), gvxYPDir, m.axis);
    ASSERT_EQ(r.px.size(), 32u);
    ASSERT_EQ(a.px.size(), 96u);
    for (int i = 0; i < 32; i++) {
      EXPECT_NEAR(a.px[3 * i], r.px[i], 1) << "mode " << m.arbitrary << " pixel " << i;
      EXPECT_EQ(a.px[3 * i + 1], a.px[3 * i]);
      EXPECT_EQ(a.px[3 * i + 2], a.px[3 * i]);
    }
  }
}

// One bright voxel at (6, 3, 2) of 8^3, seen from three directions: rays
// along -y (rows z, columns x), along -x (rows z, columns -y) and along +z
// (rows y, columns x).
TEST(Arbitrary, ViewDirections)
{
  VolPtr v = makeGrid<gvxFloat>(8, 8, 8, 1);
  v->setVal(6, 3, 2, 100.0f, 0);
  useTF(v.get(), "0 0 100 1", "0 0 100 1", "0 0 100 1", "0 1 100 1");
  const struct {
    float phi, psi;
    int row, col;
    V3 light;
  } views[] = {{0, 0, 2, 6, V3(0, 1, 0)}, {90, 0, 2, 5, V3(1, 0, 0)}, {0, 90, 3, 6, V3(0, 0, -1)}};
  for (const auto& w : views) {
    const Image im = arbitraryImage(v.get(), w.phi, w.psi, 8, 8, 1.0f, 0.25f, GVX_RENDER_MAX);
    int lit = 0;
    for (int i = 0; i < 64; i++)
      if (im.px[3 * i]) {
        lit++;
        EXPECT_EQ(i / 8, w.row) << w.phi << " " << w.psi;
        EXPECT_EQ(i % 8, w.col) << w.phi << " " << w.psi;
        EXPECT_EQ(im.px[3 * i], 255);
      }
    EXPECT_EQ(lit, 1) << w.phi << " " << w.psi;
    const V3 l = static_cast<GridOf<gvxFloat>*>(v.get())->getBand(0)->getLightDirection();
    EXPECT_NEAR(l.x, w.light.x, 1e-6);
    EXPECT_NEAR(l.y, w.light.y, 1e-6);
    EXPECT_NEAR(l.z, w.light.z, 1e-6);
  }
}

// Surface shading of a ramp along the rays: |n . g| = 1 wherever the
// gradient has a direction. The rays of column 0 run in the face x = 0,
// where the inside test gives no gradient at all: they shade 0 (not 0/0,
// which would drop them from the range and leave the image black).
TEST(Arbitrary, SurfaceWithoutGradientShadesZero)
{
  VolPtr v = makeGrid<gvxFloat>(4, 8, 8, 1);
  fillBand(v.get(), 0, [](int, int y, int) { return 10 * y; });
  const Image im = arbitraryImage(v.get(), 0, 0, 4, 2, 1.0f, 1.0f, GVX_RENDER_SURFACE);
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 4; c++)
      for (int k = 0; k < 3; k++) EXPECT_EQ(im.px[3 * (4 * r + c) + k], c == 0 ? 0 : 255) << r << c;
}

// Compositing ends a ray once its opacity reaches 0.95. Rays along +z
// (psi = 90) through 2x3x6 voxels (diagonal 7) with a step of one voxel
// sample z = 0.5, 1.5, 2.5, ...: the first sample, red of opacity 0.96,
// ends the ray, so the green that begins behind it never shows.
TEST(Arbitrary, CompositingEndsAtNinetyFivePercent)
{
  VolPtr v = makeGrid<gvxUChar>(2, 3, 6, 1);
  fillExact(v.get(), 0, [](int, int, int z) { return z <= 1 ? 1 : 2; });
  useTF(v.get(), "0 1 1 1 2 0", "0 0 1 0 2 1", "0 0 2 0", "0 0 1 0.96 2 0.5");
  const Image im = arbitraryImage(v.get(), 0, 90, 2, 3, 1.0f, 1.0f, 0);
  int red = 0;
  for (int i = 0; i < 6; i++) {
    red += im.px[3 * i] > 0;
    EXPECT_EQ(im.px[3 * i + 1], 0) << i;
  }
  EXPECT_GT(red, 0);
}

// A step below half a float ulp of 0.25 stalls the running distance there;
// the ray still ends, after 1024 samples per voxel of the diagonal. The
// volume is one voxel thick along the ray, so the stalled samples lie
// outside it.
TEST(Arbitrary, TinyStepEnds)
{
  VolPtr v = makeGrid<gvxUChar>(64, 1, 64, 1);
  v->setVal(9.0f);
  const float rw2norm = 1.0f / std::sqrt(64.0f * 64.0f + 1.0f + 64.0f * 64.0f);
  const float rdist = 0.9f * std::ldexp(1.0f, -26) / rw2norm;
  std::string err;
  const Image im = arbitraryImage(v.get(), 0, 0, 1, 1, 1.0f, rdist, GVX_RENDER_MAX, nullptr, &err);
  EXPECT_EQ(im.px, std::vector<unsigned char>(3, 0));
  EXPECT_EQ(err, "progress: ... done\n");
}

TEST(ArbitraryDeath, Failures)
{
  VolPtr v = makeGrid<gvxDouble>(4, 3, 2, 1);
  VolPtr m32 = makeGrid<gvxInt32>(4, 3, 2, 1);
  EXPECT_EXIT(v->renderTFarbitrary(0, 0, 2, 2, 0, 0, 0, m32.get(), 0), ::testing::ExitedWithCode(1),
              "^gvxGrid<T, RASTER>::renderTF - only gvxUcharType allowed for the mask\n$");
  VolPtr small = makeMask(4, 2, 2, [](int, int, int) { return true; });
  EXPECT_EXIT(v->renderTFarbitrary(0, 0, 2, 2, 0, 0, 0, small.get(), 0),
              ::testing::ExitedWithCode(1),
              "^gvxGrid<T, RASTER>::renderTFarbitrary - mask smaller than the volume\n$");
}
