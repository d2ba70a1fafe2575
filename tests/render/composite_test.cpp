// The sample colour and opacity model, the shading parameters, and
// transfer-function compositing along the axes.

#include <cmath>

#include "render/render_support.h"

namespace {

// A band whose table has the constant colour (0.2, 0.4, 0.6) and opacity 0.5.
struct ColourModel : ::testing::Test {
  VolPtr v = makeGrid<gvxFloat>(2, 2, 2, 1);
  BandOf<gvxFloat>* band = static_cast<GridOf<gvxFloat>*>(v.get())->getBand(0);
  ColourModel()
  {
    std::string t[5] = {"c", "0 0.2 100 0.2", "0 0.4 100 0.4", "0 0.6 100 0.6", "0 0.5 100 0.5"};
    char* txt[5];
    for (int i = 0; i < 5; i++) txt[i] = &t[i][0];
    gvxTransFunc tf(txt);
    band->setLTable(&tf);
  }
  // Colour and opacity of a sample of value 50.
  std::pair<V3, float> sample(V3 cdn, int mode, V3 view = V3(0, 0, 1), float dist = 0)
  {
    V3 color(-1, -1, -1);
    float op = -1;
    band->getOpColor(50.0f, cdn, mode, view, dist, &color, &op);
    return {color, op};
  }
};

void expectColour(const V3& c, float r, float g, float b)
{
  EXPECT_NEAR(c.x, r, 1e-6);
  EXPECT_NEAR(c.y, g, 1e-6);
  EXPECT_NEAR(c.z, b, 1e-6);
}

} // namespace

TEST_F(ColourModel, TableLookupWithoutOptions)
{
  const auto s = sample(V3(3, 4, 0), 0);
  expectColour(s.first, 0.2f, 0.4f, 0.6f);
  EXPECT_FLOAT_EQ(s.second, 0.5f);
  // Projection bits are not the model's.
  EXPECT_FLOAT_EQ(sample(V3(3, 4, 0), GVX_RENDER_MAX | GVX_RENDER_SUM).second, 0.5f);
}

// op * |n x v|^sharpness, only where the squared normal exceeds 1e-6.
TEST_F(ColourModel, Contour)
{
  band->setCSharpness(2);
  const struct {
    V3 cdn, view;
    float op;
  } cases[] = {
      {V3(5, 0, 0), V3(0, 0, 2), 0.5f},     // edge-on: unchanged
      {V3(0, 0, 3), V3(0, 0, 2), 0.0f},     // along the view: gone
      {V3(1, 0, 1), V3(0, 0, 1), 0.25f},    // 45 degrees: 0.5 * sin^2
      {V3(1e-4f, 0, 0), V3(0, 0, 1), 0.5f}, // squared length 1e-8: unchanged
      {V3(0, 0, 0), V3(0, 0, 1), 0.5f},
  };
  for (const auto& c : cases) {
    const auto s = sample(c.cdn, GVX_RENDER_CONTOUR, c.view);
    EXPECT_NEAR(s.second, c.op, 1e-6) << c.cdn.x << " " << c.cdn.z;
    expectColour(s.first, 0.2f, 0.4f, 0.6f);
  }
  band->setCSharpness(0);
  EXPECT_FLOAT_EQ(sample(V3(0, 0, 3), GVX_RENDER_CONTOUR).second, 0.5f);
  EXPECT_EQ(band->getCSharpness(), 0.0f);
}

// op * |cdn| * factor, unclamped.
TEST_F(ColourModel, GradientOpacity)
{
  EXPECT_FLOAT_EQ(band->getGOpacity(), 0.02f);
  EXPECT_FLOAT_EQ(sample(V3(60, 80, 0), GVX_RENDER_GOPACITY).second, 1.0f);
  EXPECT_FLOAT_EQ(sample(V3(0, 0, 0), GVX_RENDER_GOPACITY).second, 0.0f);
  band->setGOpacity(0.1f);
  EXPECT_FLOAT_EQ(sample(V3(0, 300, 400), GVX_RENDER_GOPACITY).second, 25.0f);
  // Normals whose squares leave the float range keep their length.
  band->setGOpacity(1e-20f);
  EXPECT_FLOAT_EQ(sample(V3(3e20f, 4e20f, 0), GVX_RENDER_GOPACITY).second, 2.5f);
}

// ka a0 C + max(N.L, 0) kd a0 / (kd1 + kd2 |dist|) C + ks max(N.H, 0)^hl.
TEST_F(ColourModel, Shading)
{
  V3 up(0, 0, 1);
  band->setLightingParameters(up, 0, 1, 0, 0, 0.1f, 0);
  // Constructor coefficients: 10 a0 max(N.L, 0) C.
  auto s = sample(V3(0, 0, 7), GVX_RENDER_SHADE, V3(0, 0, 1));
  expectColour(s.first, 1.0f, 2.0f, 3.0f);
  EXPECT_FLOAT_EQ(s.second, 0.5f);

  band->setLightingParameters(up, 0.2f, 1, 0.3f, 2, 1, 0.5f);
  EXPECT_FLOAT_EQ(band->getAmbient(), 0.2f);
  EXPECT_FLOAT_EQ(band->getSpecular(), 0.3f);
  EXPECT_FLOAT_EQ(band->getHighlight(), 2.0f);
  EXPECT_FLOAT_EQ(band->getDepthCue2(), 0.5f);
  // N = L, view (0, 1, 0): H at 45 degrees, s^2 = 0.5; q = 0.5 / (1 + 0.5 * 2).
  for (float dist : {2.0f, -2.0f}) {
    s = sample(V3(0, 0, 2), GVX_RENDER_SHADE, V3(0, 1, 0), dist);
    expectColour(s.first, 0.35f * 0.2f + 0.15f, 0.35f * 0.4f + 0.15f, 0.35f * 0.6f + 0.15f);
  }
  // Facing away: ambient only; the specular power of 0 is 0.
  s = sample(V3(0, 0, -2), GVX_RENDER_SHADE, V3(0, 1, 0), 2);
  expectColour(s.first, 0.1f * 0.2f, 0.1f * 0.4f, 0.1f * 0.6f);
  // A zero normal has no direction: ambient plus ks * 0^hl, no NaN.
  s = sample(V3(0, 0, 0), GVX_RENDER_SHADE, V3(0, 1, 0), 2);
  expectColour(s.first, 0.02f, 0.04f, 0.06f);
  band->setLightingParameters(up, 0.2f, 1, 0.3f, 0, 1, 0.5f);
  s = sample(V3(0, 0, 0), GVX_RENDER_SHADE, V3(0, 1, 0), 2);
  expectColour(s.first, 0.02f + 0.3f, 0.04f + 0.3f, 0.06f + 0.3f);
  EXPECT_FLOAT_EQ(s.second, 0.5f);
}

// The grid setters reach the named band only.
TEST(ShadingParameters, GridSetters)
{
  VolPtr v = makeGrid<gvxInt16>(2, 2, 2, 2);
  auto b = [&](int i) { return static_cast<GridOf<gvxInt16>*>(v.get())->getBand(i); };
  V3 l(1, 2, 3);
  v->setLightingParameters(l, 0.1f, 0.2f, 0.3f, 4, 0.5f, 0.6f, 1);
  v->setGOpacity(0.7f, 1);
  v->setCSharpness(3, 1);
  EXPECT_FLOAT_EQ(b(1)->getDiffuse(), 0.2f);
  EXPECT_FLOAT_EQ(b(1)->getDepthCue1(), 0.5f);
  EXPECT_FLOAT_EQ(b(1)->getLightDirection().z, 3.0f);
  EXPECT_FLOAT_EQ(b(1)->getGOpacity(), 0.7f);
  EXPECT_FLOAT_EQ(b(1)->getCSharpness(), 3.0f);
  EXPECT_FLOAT_EQ(b(0)->getDiffuse(), 1.0f);
  EXPECT_FLOAT_EQ(b(0)->getGOpacity(), 0.02f);
  EXPECT_FLOAT_EQ(b(0)->getLightDirection().z, 1.0f);
}

namespace {

template<class T>
class CompositeTyped : public ::testing::Test {
};
TYPED_TEST_SUITE(CompositeTyped, ElementTypes, ElementTypeNames);

} // namespace

// Three rays along z, in table colour red: two samples of opacity 0.5 give
// 0.375 (weights 0.25 and 0.125, taken with the opacity after each sample),
// one sample 0.25, and one sample of opacity 1 weight 0. Green and blue stay
// 0 on the shared scale. Weights taken with the opacity before each sample
// would give 0.75, 0.5 and 1 instead.
TYPED_TEST(CompositeTyped, OneAndTwoSamples)
{
  VolPtr v = makeVol(ElemCode<TypeParam>::value, 3, 1, 2);
  fillExact(v.get(), 0, [](int x, int, int) { return x == 2 ? 2 : 1; });
  useTF(v.get(), "1 1 2 1", "1 0 2 0", "1 0 2 0", "1 0.5 2 1");
  VolPtr m = makeMask(3, 1, 2, [](int x, int, int z) {
    return x == 0 || (x == 1 && z == 1) || (x == 2 && z == 0);
  });
  for (int dir : std::initializer_list<int>{gvxZPDir, gvxZNDir}) {
    const Image im = renderTFImage(v.get(), dir, 0, m.get());
    EXPECT_EQ(im.cols, 3);
    EXPECT_EQ(im.rows, 1);
    // -z mirrors the columns: x = 2, 1, 0.
    const std::vector<unsigned char> want =
        dir == gvxZPDir ? std::vector<unsigned char>{255, 0, 0, 170, 0, 0, 0, 0, 0}
                        : std::vector<unsigned char>{0, 0, 0, 170, 0, 0, 255, 0, 0};
    EXPECT_EQ(im.px, want) << dir;
  }
}

// The ray stops once the accumulated opacity reaches 1, not before: an
// opacity of 0.96 leaves room for the second sample. An opaque first sample
// has weight 0, so a volume that is opaque everywhere renders black.
TEST(Composite, AccumulationAndStop)
{
  VolPtr v = makeGrid<gvxUChar>(2, 1, 3, 1);
  fillBand(v.get(), 0, [](int, int, int z) { return z == 0 ? 1 : 2; });
  // Value 1: red, opacity 0.96; value 2: green, opacity 0.5.
  useTF(v.get(), "1 1 2 0", "1 0 2 1", "1 0 2 0", "1 0.96 2 0.5");
  VolPtr m = makeMask(2, 1, 3, [](int x, int, int z) { return x == 0 && z < 2; });
  const Image im = renderTFImage(v.get(), gvxZPDir, 0, m.get());
  const float a1 = 0.96f, w1 = 0.96f * (1 - a1), a2 = a1 + (1 - a1) * 0.5f, w2 = 0.5f * (1 - a2);
  EXPECT_EQ(im.px, expectedBytes({w1, w2, 0, 0, 0, 0}));

  useTF(v.get(), "0 1 255 1", "0 1 255 1", "0 1 255 1", "0 1 255 1");
  const Image black = renderTFImage(v.get(), gvxXPDir, 0);
  EXPECT_EQ(black.px, std::vector<unsigned char>(3 * 3, 0));
}

// Image sizes per direction, and with a mask letting one voxel of every row
// along x through, -x is +x with its columns reversed.
TYPED_TEST(CompositeTyped, GeometryAndMirroring)
{
  VolPtr v = makeVol(ElemCode<TypeParam>::value, 4, 5, 6);
  fillExact(v.get(), 0, [](int x, int y, int z) { return (x + 3 * y + 5 * z) % 17; });
  const int sizes[6][2] = {{5, 6}, {5, 6}, {4, 6}, {4, 6}, {4, 5}, {4, 5}};
  for (int dir = 1; dir <= 6; dir++) {
    const Image im = renderTFImage(v.get(), dir, 0);
    EXPECT_EQ(im.cols, sizes[dir - 1][0]);
    EXPECT_EQ(im.rows, sizes[dir - 1][1]);
  }
  useTF(v.get(), "0 0 16 1", "0 1 16 0", "0 0.5 16 0.5", "0 0.3 16 0.3");
  VolPtr m = makeMask(4, 5, 6, [](int x, int y, int z) { return x == (y + z) % 4; });
  const Image p = renderTFImage(v.get(), gvxXPDir, 0, m.get()),
              n = renderTFImage(v.get(), gvxXNDir, 0, m.get());
  for (int r = 0; r < 6; r++)
    for (int c = 0; c < 5; c++)
      for (int k = 0; k < 3; k++)
        EXPECT_EQ(p.px[3 * (r * 5 + c) + k], n.px[3 * (r * 5 + 4 - c) + k]);
}

// The light direction left in the band is the direction's view vector; the
// band's table becomes the active transfer function's.
TEST(Composite, BandStateAfterTheCall)
{
  VolPtr v = makeGrid<gvxFloat>(2, 2, 2, 1);
  BandOf<gvxFloat>* b = static_cast<GridOf<gvxFloat>*>(v.get())->getBand(0);
  const V3 views[6] = {V3(1, 0, 0), V3(-1, 0, 0), V3(0, -1, 0),
                       V3(0, 1, 0), V3(0, 0, -1), V3(0, 0, 1)};
  for (int dir = 1; dir <= 6; dir++) {
    renderTFImage(v.get(), dir, 0);
    const V3 l = b->getLightDirection();
    EXPECT_EQ(l.x, views[dir - 1].x) << dir;
    EXPECT_EQ(l.y, views[dir - 1].y) << dir;
    EXPECT_EQ(l.z, views[dir - 1].z) << dir;
  }
  useTF(v.get(), "0 0.25 1 0.25", "0 0 1 0", "0 0 1 0", "0 0.75 1 0.75");
  renderTFImage(v.get(), gvxZPDir, 0);
  V3 cdn, view(0, 0, 1), color;
  float op;
  b->getOpColor(0.5f, cdn, 0, view, 0, &color, &op);
  EXPECT_FLOAT_EQ(color.x, 0.25f);
  EXPECT_FLOAT_EQ(op, 0.75f);
}

// A duplicate carries no transfer function: it renders with the tables its
// bands copied, like its source.
TEST(Composite, DuplicateWithoutTransferFunctions)
{
  VolPtr v = makeGrid<gvxInt16>(3, 2, 2, 1);
  fillBand(v.get(), 0, [](int x, int y, int z) { return x + 2 * y + 4 * z; });
  useTF(v.get(), "0 0 10 1", "0 1 10 0", "0 0 10 0", "0 0.4 10 0.4");
  const Image a = renderTFImage(v.get(), gvxYPDir, GVX_RENDER_SHADE);
  VolPtr d(v->Dup());
  ASSERT_EQ(d->getTFNum(), 0);
  const Image b = renderTFImage(d.get(), gvxYPDir, GVX_RENDER_SHADE);
  EXPECT_EQ(a.px, b.px);
  VolPtr fresh(makeGrid<gvxInt16>(3, 2, 2, 1)->Dup());
  EXPECT_EQ(renderTFImage(fresh.get(), gvxZNDir, 0).px.size(), 3u * 2 * 3);
}

TEST(CompositeDeath, Failures)
{
  VolPtr v = makeGrid<gvxUInt32>(4, 3, 2, 1);
  int c, r;
  VolPtr m16 = makeGrid<gvxUInt16>(4, 3, 2, 1);
  EXPECT_EXIT(v->renderTF(gvxXPDir, 0, &c, &r, m16.get(), 0), ::testing::ExitedWithCode(1),
              "^gvxGrid<T, RASTER>::renderTF - only gvxUcharType allowed for the mask\n$");
  VolPtr small = makeMask(4, 3, 1, [](int, int, int) { return true; });
  EXPECT_EXIT(v->renderTF(gvxXPDir, 0, &c, &r, small.get(), 0), ::testing::ExitedWithCode(1),
              "^gvxGrid<T, RASTER>::renderTF - mask smaller than the volume\n$");
  for (int dir : std::initializer_list<int>{0, 7})
    EXPECT_EXIT(v->renderTF(dir, 0, &c, &r, nullptr, 0), ::testing::ExitedWithCode(1),
                "^gvxBand<T, RASTER>::renderTF - invalid projection direction\n$");
}
