// Instantiation unit of the renderers and the shading parameters for the
// eight element types, and the renderers' non-template helpers.

#include "model/gvxFamily.h"

#include "gvxRenderImage.h"

#include "gvxGridRender.inl"

namespace {

// ray axis, column axis, row axis, downwards, view vector
const gvxAxisView kAxisViews[6] = {
    {0, 1, 2, false, gvxVector3D<float>(1, 0, 0)},  // gvxXPDir
    {0, 1, 2, true, gvxVector3D<float>(-1, 0, 0)},  // gvxXNDir
    {1, 0, 2, false, gvxVector3D<float>(0, -1, 0)}, // gvxYPDir
    {1, 0, 2, true, gvxVector3D<float>(0, 1, 0)},   // gvxYNDir
    {2, 0, 1, false, gvxVector3D<float>(0, 0, -1)}, // gvxZPDir
    {2, 0, 1, true, gvxVector3D<float>(0, 0, 1)},   // gvxZNDir
};

} // namespace

const gvxAxisView* gvxAxisViewOf(int projDir)
{
  return projDir >= 1 && projDir <= 6 ? &kAxisViews[projDir - 1] : nullptr;
}

const gvxAxisView& gvxAxisViewOrExit(int projDir, const char* op)
{
  const gvxAxisView* v = gvxAxisViewOf(projDir);
  if (!v) {
    std::fprintf(stderr, "gvxBand<T, RASTER>::%s - invalid projection direction\n", op);
    std::exit(1);
  }
  return *v;
}

void gvxRenderExit(const char* msg)
{
  std::fprintf(stderr, "%s\n", msg);
  std::exit(1);
}

unsigned char* gvxFloatsToBytes(const float* f, size_t n, const char* msg)
{
  bool any = false;
  float lo = 0, hi = 0;
  for (size_t i = 0; i < n; i++) {
    const float v = f[i];
    if (!std::isfinite(v)) continue;
    if (!any) {
      lo = hi = v;
      any = true;
    }
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  unsigned char* img = gvxNewImage<unsigned char>(n, 1, 1, msg);
  // In double, so that a range wider than the largest float cannot overflow.
  const double range = double(hi) - double(lo);
  for (size_t i = 0; i < n; i++) {
    const float v = f[i];
    unsigned char b = 0;
    if (std::isfinite(v)) {
      if (hi > lo) {
        const double s = (double(v) - double(lo)) * 255.0 / range;
        b = s >= 255.0 ? 255 : static_cast<unsigned char>(s);
      }
    } else if (v > 0) {
      b = 255;
    }
    img[i] = b;
  }
  return img;
}

#define GVX_INSTANTIATE(T) \
  GVX_RENDER_OPS(GVX_GRID_MEMBER, T) \
  GVX_RENDER_BAND_OPS(GVX_BAND_MEMBER, T)
GVX_FOR_EACH_ELEMENT_TYPE(GVX_INSTANTIATE)
#undef GVX_INSTANTIATE
