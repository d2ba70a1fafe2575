// Rank, edge and curvature filters: not built yet.

#include "gvxGridScaffold.h"

// The grid operations of this family, one X(T, result, name, (parameters), qualifier)
// each; the stubs below and the explicit instantiations of gvxRank.cpp use it.
#define GVX_RANK_OPS(X, T) \
  X(T, void, divgradnorm, (int), ) \
  X(T, void, edgeFilter, (NeighborhoodType, int, int), ) \
  X(T, void, min6Filter, (int), ) \
  X(T, void, min18Filter, (int), ) \
  X(T, void, min26Filter, (int), ) \
  X(T, void, max6Filter, (int), ) \
  X(T, void, max18Filter, (int), ) \
  X(T, void, max26Filter, (int), ) \
  X(T, void, median6Filter, (int), ) \
  X(T, void, median18Filter, (int), ) \
  X(T, void, median26Filter, (int), )

GVX_RANK_OPS(GVX_GRID_STUB_T, _)
