// Resampling, subsampling and affine transforms: not built yet.

#include "gvxGridScaffold.h"

// The grid operations of this family, one X(T, result, name, (parameters), qualifier)
// each; the stubs below and the explicit instantiations of gvxTransforms.cpp use it.
#define GVX_TRANSFORMS_OPS(X, T) \
  X(T, gvxVolume*, transform, (float, bool, gvxMatrixF&), const) \
  X(T, gvxVolume*, resampleToIso, (float), const) \
  X(T, gvxVolume*, subsample, (int, int, int), const) \
  X(T, gvxVolume*, TPSWarp, (gvxVectorF*, gvxVectorF*, int, int, int, int), const)

GVX_TRANSFORMS_OPS(GVX_GRID_STUB_T, _)
