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
  return gvxValuesToBytes(f, n, msg);
}

#define GVX_INSTANTIATE(T) \
  GVX_RENDER_OPS(GVX_GRID_MEMBER, T) \
  GVX_RENDER_BAND_OPS(GVX_BAND_MEMBER, T)
GVX_FOR_EACH_ELEMENT_TYPE(GVX_INSTANTIATE)
#undef GVX_INSTANTIATE
