// Rendering and shading parameters: not built yet.

#include "gvxGridScaffold.h"

// The grid operations of this family, one X(T, result, name, (parameters), qualifier)
// each; the stubs below and the explicit instantiations of gvxRender.cpp use it.
#define GVX_RENDER_OPS(X, T) \
  X(T, unsigned char*, render, (int, int, int*, int*, gvxVolume*, int), ) \
  X(T, unsigned char*, renderTF, (int, int, int*, int*, gvxVolume*, int), ) \
  X(T, unsigned char*, renderTFarbitrary, (float, float, int, int, float, float, int, gvxVolume*, int), ) \
  X(T, void, setLightingParameters, (gvxVectorF&, float, float, float, float, float, float, int), ) \
  X(T, void, setGOpacity, (float, int), ) \
  X(T, void, setCSharpness, (float, int), )

GVX_RENDER_OPS(GVX_GRID_STUB_T, _)
