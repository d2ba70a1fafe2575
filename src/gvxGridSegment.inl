// Distance transforms, flood fill, labelling and watershed: not built yet.

#include "gvxGridScaffold.h"

// The grid operations of this family, one X(T, result, name, (parameters), qualifier)
// each; the stubs below and the explicit instantiations of gvxSegment.cpp use it.
#define GVX_SEGMENT_OPS(X, T) \
  X(T, void, distTransform, (DistType, int), ) \
  X(T, void, ffill, (gvxVectorI&, bool, int), ) \
  X(T, gvxVolume*, localMinima, (int), const) \
  X(T, int, label, (int), ) \
  X(T, void, watershed, (gvxVolume*, bool, int), const)

GVX_SEGMENT_OPS(GVX_GRID_STUB_T, _)
