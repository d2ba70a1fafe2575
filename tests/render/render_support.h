// Helpers of the renderer tests: images taken over from the renderers,
// the expected byte scaling, masks and transfer functions.
#ifndef GVX_TESTS_RENDER_SUPPORT_H
#define GVX_TESTS_RENDER_SUPPORT_H

#include <string>
#include <vector>

#include "voxelops/voxelops_support.h"

typedef gvxVector3D<float> V3;
typedef GridOf<gvxUChar> MaskGrid;

// A renderer's image with its sizes; the array is released here.
struct Image {
  int cols = -7, rows = -7;
  std::vector<unsigned char> px;
};

inline Image takeImage(unsigned char* p, int cols, int rows, int channels)
{
  Image im;
  im.cols = cols;
  im.rows = rows;
  EXPECT_NE(p, nullptr);
  if (p) im.px.assign(p, p + size_t(std::max(cols, 0)) * size_t(std::max(rows, 0)) * channels);
  delete[] p;
  return im;
}

inline Image renderImage(gvxVolume* v, int dir, int type, gvxVolume* m = nullptr, int band = 0)
{
  int c = -7, r = -7;
  unsigned char* p = v->render(dir, type, &c, &r, m, band);
  return takeImage(p, c, r, 1);
}

inline Image renderTFImage(gvxVolume* v, int dir, int mode, gvxVolume* m = nullptr, int band = 0)
{
  int c = -7, r = -7;
  unsigned char* p = v->renderTF(dir, mode, &c, &r, m, band);
  return takeImage(p, c, r, 3);
}

// The arbitrary-direction image; its lines on stderr go to *err when given.
inline Image arbitraryImage(gvxVolume* v, float phi, float psi, int cols, int rows, float rwidth,
                            float rdist, int type, gvxVolume* m = nullptr,
                            std::string* err = nullptr)
{
  testing::internal::CaptureStderr();
  unsigned char* p = v->renderTFarbitrary(phi, psi, cols, rows, rwidth, rdist, type, m, 0);
  const std::string e = testing::internal::GetCapturedStderr();
  if (err) *err = e;
  return takeImage(p, cols, rows, 3);
}

// The scaling every renderer applies: least value to 0, greatest to 255,
// (v - least) * 255 / (greatest - least) truncated; all 0 for one value.
inline std::vector<unsigned char> expectedBytes(const std::vector<float>& f)
{
  float lo = f.empty() ? 0 : f[0], hi = lo;
  for (float v : f) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  std::vector<unsigned char> b;
  for (float v : f)
    b.push_back(hi == lo ? 0 : (unsigned char)(int)((double(v) - lo) * 255.0 / (double(hi) - lo)));
  return b;
}

// A mask grid of nx x ny x nz voxels, nonzero where f(x, y, z).
template<class F>
VolPtr makeMask(int nx, int ny, int nz, F f)
{
  VolPtr m = makeGrid<gvxUChar>(nx, ny, nz, 1);
  fillExact(m.get(), 0, [&](int x, int y, int z) { return f(x, y, z) ? 1 : 0; });
  return m;
}

// Adds a transfer function from its four channel texts (red, green, blue,
// opacity: "position value ..." pairs) and makes it the active one.
inline void useTF(gvxVolume* v, const char* r, const char* g, const char* b, const char* a)
{
  std::string t[5] = {"test TF", r, g, b, a};
  char* txt[5];
  for (int i = 0; i < 5; i++) txt[i] = &t[i][0];
  v->setActiveTF(v->addTFFromTxt(txt));
}

#endif
