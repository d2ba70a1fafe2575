// Rendering, interpolation and shading parameters: not built yet.

#include "gvxGridScaffold.h"

GVX_GRID_STUB(unsigned char*, render, (int, int, int*, int*, gvxVolume*, int), )
GVX_GRID_STUB(unsigned char*, renderTF, (int, int, int*, int*, gvxVolume*, int), )
GVX_GRID_STUB(unsigned char*, renderTFarbitrary, (float, float, int, int, float, float, int, gvxVolume*, int), )
GVX_GRID_STUB(float, intDens, (const gvxVectorF&, int), const)
GVX_GRID_STUB(gvxVectorF, intGrad, (const gvxVectorF&, int), const)
GVX_GRID_STUB(float, intGradX, (const gvxVectorF&, int), const)
GVX_GRID_STUB(float, intGradY, (const gvxVectorF&, int), const)
GVX_GRID_STUB(float, intGradZ, (const gvxVectorF&, int), const)
GVX_GRID_STUB(void, defIntFilter, (intFilter, float), )
GVX_GRID_STUB(void, defGradFilter, (intFilter, gradFilter, float, float), )
GVX_GRID_STUB(gvxVectorF, getCDNormal, (int, int, int, int), const)
GVX_GRID_STUB(void, setLightingParameters, (gvxVectorF&, float, float, float, float, float, float, int), )
GVX_GRID_STUB(void, setGOpacity, (float, int), )
GVX_GRID_STUB(void, setCSharpness, (float, int), )
