// The density window: [c - w/2, c + w/2] onto the voxel type's range.
#include "io/io_support.h"

using namespace iotest;

namespace {

template<class T>
std::vector<T> stretched(gvxDataType code, const std::vector<T>& in, float c, float w)
{
  VolPtr v(gvxCreateRawVolume(int(in.size()), 1, 1, code, 1));
  setVoxels(v.get(), 0, in);
  v->densityStretch(c, w, 0);
  return voxels<T>(v.get(), 0);
}

// Window [96, 160] on bytes: k = 255 / 64 = 3.984375.
// 97 -> 3.98, 128 -> 127.5, 159 -> 251.02: truncated 3, 127, 251.
TEST(DensityStretch, MapsTheWindowOntoTheTypeRangeAndClamps)
{
  EXPECT_EQ(stretched<gvxUChar>(gvxUCharType, {0, 96, 97, 128, 159, 160, 255}, 128, 64),
            (std::vector<gvxUChar>{0, 0, 3, 127, 251, 255, 255}));
  // HU range -1000..3095 over [-50, 50]: 0 -> -1000 + 50 * 40.95 = 1047.5.
  EXPECT_EQ(stretched<gvxInt16>(gvxIntHUType, {-51, -50, 0, 50, 51}, 0, 100),
            (std::vector<gvxInt16>{-1000, -1000, 1047, 3095, 3095}));
  // Signed bytes over [-128, 128]: 0 -> -128 + 128 * 255 / 256 = -0.5 -> 0.
  EXPECT_EQ(stretched<gvxChar>(gvxCharType, {-128, 0, 127}, 0, 256),
            (std::vector<gvxChar>{-128, 0, 126}));
  // [0, 1000] onto 0..65535: the upper edge lands exactly on 65535.
  EXPECT_EQ(stretched<gvxUInt16>(gvxUInt16Type, {0, 250, 1000}, 500, 1000),
            (std::vector<gvxUInt16>{0, 16383, 65535}));
}

TEST(DensityStretch, NegativeWidthInvertsTheMapping)
{
  EXPECT_EQ(stretched<gvxUChar>(gvxUCharType, {96, 128, 160, 200}, 128, -64),
            (std::vector<gvxUChar>{255, 127, 0, 0}));
}

// A zero window is a step at the centre; a double voxel enters rounded to
// single precision, so 1 + 2^-30 counts as the centre 1.
TEST(DensityStretch, ZeroWindowIsAStepAtTheCentre)
{
  EXPECT_EQ(stretched<gvxInt16>(gvxInt16Type, {99, 100, 101}, 100, 0),
            (std::vector<gvxInt16>{-32768, -32768, 32767}));
  const std::vector<gvxDouble> d = stretched<gvxDouble>(gvxDoubleType, {1.0 + std::ldexp(1.0, -30), 1.5}, 1, 0);
  EXPECT_EQ(d[0], double(-1e35f));
  EXPECT_EQ(d[1], double(1e35f));
}

// The range of the 32-bit codes ends beyond the element's limits as a float
// (2^31, 2^32): the stored value saturates instead of wrapping.
TEST(DensityStretch, ThirtyTwoBitEndsSaturate)
{
  EXPECT_EQ(stretched<gvxInt32>(gvxInt32Type, {-5, 0, 1, 5}, 0, 2),
            (std::vector<gvxInt32>{-2147483647 - 1, 0, 2147483647, 2147483647}));
  EXPECT_EQ(stretched<gvxUInt32>(gvxUInt32Type, {0, 1, 2}, 1, 2),
            (std::vector<gvxUInt32>{0, 2147483648u, 4294967295u}));
  EXPECT_EQ(stretched<gvxFloat>(gvxFloatType, {-1, 1, 0}, 0, 2), (std::vector<gvxFloat>{-1e35f, 1e35f, 0}));
}

// Bands larger than their value set take another road; it must agree with the
// values by hand at both ends of the element range and inside.
TEST(DensityStretch, LargeSmallIntegerBandsGiveTheSameValues)
{
  VolPtr u(gvxCreateRawVolume(300, 300, 1, gvxUInt16Type, 1));
  VolPtr c(gvxCreateRawVolume(300, 1, 1, gvxCharType, 1));
  std::vector<gvxUInt16> uv(90000);
  std::vector<gvxChar> cv(300);
  for (size_t i = 0; i < uv.size(); i++) uv[i] = gvxUInt16(i);
  for (size_t i = 0; i < cv.size(); i++) cv[i] = gvxChar(int(i % 256) - 128);
  setVoxels(u.get(), 0, uv);
  setVoxels(c.get(), 0, cv);
  u->densityStretch(1500, 1000, -1);
  c->densityStretch(0, 256, -1);
  uv = voxels<gvxUInt16>(u.get(), 0);
  cv = voxels<gvxChar>(c.get(), 0);
  // [1000, 2000] onto 0..65535: 1500 -> 32767.5, 1750 -> 49151.25.
  EXPECT_EQ(uv[0], 0);
  EXPECT_EQ(uv[1000], 0);
  EXPECT_EQ(uv[1500], 32767);
  EXPECT_EQ(uv[1750], 49151);
  EXPECT_EQ(uv[2000], 65535);
  EXPECT_EQ(uv[65535], 65535);
  EXPECT_EQ(uv[65536], 0); // 0 again
  EXPECT_EQ(cv[0], -128);  // -128
  EXPECT_EQ(cv[128], 0);   // 0
  EXPECT_EQ(cv[255], 126); // 127
  EXPECT_EQ(cv[256], -128);
}

TEST(DensityStretch, BandChoiceAndTheStaleExtremaCache)
{
  VolPtr v(gvxCreateRawVolume(2, 1, 1, gvxUCharType, 2));
  for (int b = 0; b < 2; b++) setVoxels<gvxUChar>(v.get(), b, {96, 160});
  EXPECT_EQ(v->getAbsMin(1), 96.0f);
  v->densityStretch(128, 64, 1);
  EXPECT_EQ(voxels<gvxUChar>(v.get(), 0), (std::vector<gvxUChar>{96, 160}));
  EXPECT_EQ(voxels<gvxUChar>(v.get(), 1), (std::vector<gvxUChar>{0, 255}));
  EXPECT_EQ(v->getAbsMin(1), 96.0f); // the cache is left as it was
  v->densityStretch(128, 64, -1);
  EXPECT_EQ(voxels<gvxUChar>(v.get(), 0), (std::vector<gvxUChar>{0, 255}));
}

TEST(DensityStretchDeath, BandThatDoesNotExist)
{
  VolPtr v(gvxCreateRawVolume(2, 1, 1, gvxUCharType, 2));
  const std::string line =
      assertionFailure("gvxGrid<T, RASTER>::densityStretch", "band == -1 || validBand(band)");
  EXPECT_DEATH(v->densityStretch(1, 1, 2), line);
  EXPECT_DEATH(v->densityStretch(1, 1, -2), line);
}

// The window formula by hand, in double: lo + (x - xmin) * span / width,
// clamped to the type code's range and truncated toward zero.
double windowByHand(double x, float c, float w, gvxDataType code)
{
  const float xmin = c - w / 2, xmax = c + w / 2;
  const double lo = gvxMinT(code), hi = gvxMaxT(code);
  if (xmax == xmin) return x <= c ? lo : hi;
  double r = lo + (x - xmin) * (hi - lo) / (double(xmax) - double(xmin));
  if (r > hi)
    r = hi;
  else if (r < lo)
    r = lo;
  return std::isnan(r) ? 0 : std::trunc(r);
}

// Every value of an 8- or 16-bit element, twice over (so the whole-band
// kernels run, with a tail of odd length), against the formula for windows
// whose results the single-precision kernel gets right (exact steps), gets
// wrong (results that land on integers) or cannot compute (steps, NaN), and
// CT-like windows (centre and width in the thousands, negative centres), the
// middle of the range and a huge width, which need the bounded kernel.
template<class T>
void checkEveryValue(gvxDataType code)
{
  typedef typename std::make_unsigned<T>::type U;
  const size_t values = size_t(1) << (8 * sizeof(T)), n = 2 * values + 13;
  const struct {
    float c, w;
  } windows[] = {{float(gvxMaxT(code)) / 2, float(gvxMaxT(code)) / 2}, {1000, 2000}, {128, 64},
                 {-20.25f, 300.5f}, {500, -1000}, {100, 0}, {0, std::nanf("")}, {7, 1e-30f},
                 {40, 400}, {-600, 1500}, {1064, 400}, {1500, 3000}, {16383.5f, 16383.5f}, {0, 1e7f}};
  std::vector<T> in(n);
  for (size_t i = 0; i < n; i++) in[i] = T(U(i * 7 % values));
  for (const auto& win : windows) {
    VolPtr v(gvxCreateRawVolume(int(n), 1, 1, code, 1));
    setVoxels(v.get(), 0, in);
    v->densityStretch(win.c, win.w, 0);
    const std::vector<T> out = voxels<T>(v.get(), 0);
    size_t wrong = 0;
    for (size_t i = 0; i < n; i++)
      if (double(out[i]) != windowByHand(double(in[i]), win.c, win.w, code) && wrong++ < 3)
        ADD_FAILURE() << "type " << code << " window " << win.c << "/" << win.w << ": "
                      << double(in[i]) << " -> " << double(out[i]);
    EXPECT_EQ(wrong, 0u) << "type " << code << " window " << win.c << "/" << win.w;
  }
}

TEST(DensityStretch, EveryValueOfSmallIntegerTypesFollowsTheFormula)
{
  checkEveryValue<gvxUChar>(gvxUCharType);
  checkEveryValue<gvxChar>(gvxCharType);
  checkEveryValue<gvxUInt16>(gvxUInt16Type);
  checkEveryValue<gvxUInt16>(gvxUInt12Type);
  checkEveryValue<gvxInt16>(gvxInt16Type);
  checkEveryValue<gvxInt16>(gvxIntHUType);
}

}  // namespace
