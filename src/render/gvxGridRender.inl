// The grid's renderers and shading parameters: each checks its mask, prepares
// the band and hands the work to the band method of the same name.

#include <cstdio>
#include <cstdlib>

#include "gvxAssert.h"
#include "gvxBandRender.inl"
#include "gvxBandShade.inl"
#include "gvxGrid.h"

// The grid operations of this family, one X(T, result, name, (parameters), qualifier)
// each; the explicit instantiations of gvxRender.cpp use it.
#define GVX_RENDER_OPS(X, T) \
  X(T, unsigned char*, render, (int, int, int*, int*, gvxVolume*, int), ) \
  X(T, unsigned char*, renderTF, (int, int, int*, int*, gvxVolume*, int), ) \
  X(T, unsigned char*, renderTFarbitrary, (float, float, int, int, float, float, int, gvxVolume*, int), ) \
  X(T, void, setLightingParameters, (gvxVectorF&, float, float, float, float, float, float, int), ) \
  X(T, void, setGOpacity, (float, int), ) \
  X(T, void, setCSharpness, (float, int), )

// The band methods defined in this family's files.
#define GVX_RENDER_BAND_OPS(X, T) \
  X(T, unsigned char*, render, (int, int, int*, int*, gvxMaskBand*), ) \
  X(T, unsigned char*, renderTF, (int, int, int*, int*, gvxMaskBand*), ) \
  X(T, unsigned char*, renderTFarbitrary, (gvxVolume*, float, float, int, int, float, float, int, gvxMaskBand*), ) \
  X(T, void, getOpColor, (float, gvxVector3D<float>&, int, gvxVector3D<float>&, float, gvxVector3D<float>*, float*), const) \
  X(T, void, setLTable, (gvxTransFunc*), ) \
  X(T, void, setLightingParameters, (gvxVector3D<float>&, float, float, float, float, float, float), )

// Band 0 of a mask volume, which must be an unsigned 8-bit grid holding at
// least this band's voxels; null for no mask. Either fault ends the process
// before anything has changed. `typeOp` names the operation in the type
// message, `op` in the size message.
template<class T, class RASTER>
gvxMaskBand* gvxRenderMask(gvxVolume* m, const gvxBand<T, RASTER>* band, const char* typeOp,
                           const char* op)
{
  if (!m) return nullptr;
  typedef gvxGrid<unsigned char, gvxRawRaster<unsigned char>> MaskGrid;
  MaskGrid* g = dynamic_cast<MaskGrid*>(m);
  if (!g) {
    std::fprintf(stderr, "gvxGrid<T, RASTER>::%s - only gvxUcharType allowed for the mask\n",
                 typeOp);
    std::exit(1);
  }
  if (g->getNBands() < 1) {
    std::fprintf(stderr, "gvxGrid<T, RASTER>::%s - mask smaller than the volume\n", op);
    std::exit(1);
  }
  gvxMaskBand* mb = g->getBand(0);
  gvxCheckMaskCovers(mb, band->getNX(), band->getNY(), band->getNZ(), op);
  return mb;
}

template<class T, class RASTER>
unsigned char* gvxGrid<T, RASTER>::render(int projDir, int type, int* ccols, int* rrows,
                                          gvxVolume* m, int band)
{
  GVX_ASSERT(validBand(band));
  gvxMaskBand* mb = gvxRenderMask(m, bands[band], "render", "render");
  return bands[band]->render(projDir, type, ccols, rrows, mb);
}

// A grid without transfer functions (a duplicate) renders with the band's
// current table.
template<class T, class RASTER>
unsigned char* gvxGrid<T, RASTER>::renderTF(int projDir, int mode, int* ccols, int* rrows,
                                            gvxVolume* m, int band)
{
  GVX_ASSERT(validBand(band));
  gvxMaskBand* mb = gvxRenderMask(m, bands[band], "renderTF", "renderTF");
  gvxAxisViewOrExit(projDir, "renderTF");
  if (gvxTransFunc* tf = activeTF()) bands[band]->setLTable(tf);
  return bands[band]->renderTF(projDir, mode, ccols, rrows, mb);
}

template<class T, class RASTER>
unsigned char* gvxGrid<T, RASTER>::renderTFarbitrary(float phi, float psi, int cols, int rows,
                                                     float rwidth, float rdist, int type,
                                                     gvxVolume* m, int band)
{
  GVX_ASSERT(validBand(band));
  gvxMaskBand* mb = gvxRenderMask(m, bands[band], "renderTF", "renderTFarbitrary");
  if (gvxTransFunc* tf = activeTF()) bands[band]->setLTable(tf);
  return bands[band]->renderTFarbitrary(this, phi, psi, cols, rows, rwidth, rdist, type, mb);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::setLightingParameters(gvxVectorF& ldir, float ka, float kd, float ks,
                                               float hl, float kd1, float kd2, int band)
{
  GVX_ASSERT(validBand(band));
  bands[band]->setLightingParameters(ldir, ka, kd, ks, hl, kd1, kd2);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::setGOpacity(float c, int band)
{
  GVX_ASSERT(validBand(band));
  bands[band]->setGOpacity(c);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::setCSharpness(float c, int band)
{
  GVX_ASSERT(validBand(band));
  bands[band]->setCSharpness(c);
}
