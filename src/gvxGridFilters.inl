// Correlation, Prewitt, Gaussian, Gabor and gradient-magnitude filters: not built yet.

#include "gvxGridScaffold.h"

// The grid operations of this family, one X(T, result, name, (parameters), qualifier)
// each; the stubs below and the explicit instantiations of gvxFilters.cpp use it.
#define GVX_FILTERS_OPS(X, T) \
  X(T, void, generalFilter, (gvxVolume*, int), ) \
  X(T, void, general3x3x3Filter, (float (*)[3][3], int), ) \
  X(T, void, general5x5x5Filter, (float (*)[5][5], int), ) \
  X(T, void, prewittMagFilter, (int), ) \
  X(T, void, prewittXFilter, (int), ) \
  X(T, void, prewittYFilter, (int), ) \
  X(T, void, prewittZFilter, (int), ) \
  X(T, void, gaussFilter, (float, float, float, int), ) \
  X(T, void, gaussFilter, (float, int), ) \
  X(T, void, gaborFilterX, (float, float, float, int), ) \
  X(T, void, gaborFilterX, (float, int), ) \
  X(T, void, gaborFilterY, (float, float, float, int), ) \
  X(T, void, gaborFilterY, (float, int), ) \
  X(T, void, gaborFilterZ, (float, float, float, int), ) \
  X(T, void, gaborFilterZ, (float, int), ) \
  X(T, void, gradMagFilter, (float, float, float, int), ) \
  X(T, void, gradMagFilter, (float, int), )

GVX_FILTERS_OPS(GVX_GRID_STUB_T, _)
