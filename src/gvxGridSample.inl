// Central-difference normal, kernel selection and interpolation: not built yet.

#include "gvxGridScaffold.h"

// The grid operations of this family, one X(T, result, name, (parameters), qualifier)
// each; the stubs below and the explicit instantiations of gvxSample.cpp use it.
#define GVX_SAMPLE_OPS(X, T) \
  X(T, float, intDens, (const gvxVectorF&, int), const) \
  X(T, gvxVectorF, intGrad, (const gvxVectorF&, int), const) \
  X(T, float, intGradX, (const gvxVectorF&, int), const) \
  X(T, float, intGradY, (const gvxVectorF&, int), const) \
  X(T, float, intGradZ, (const gvxVectorF&, int), const) \
  X(T, void, defIntFilter, (intFilter, float), ) \
  X(T, void, defGradFilter, (intFilter, gradFilter, float, float), ) \
  X(T, gvxVectorF, getCDNormal, (int, int, int, int), const)

GVX_SAMPLE_OPS(GVX_GRID_STUB_T, _)
