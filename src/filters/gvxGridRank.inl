// Rank, edge and curvature filters of the grid: each runs its band filter on
// the chosen band, or on every band in turn from band 0 for -1. A band number
// that names no band stops the process at the precondition.

#include "gvxBandCurvature.inl"
#include "gvxBandRank.inl"

// The grid operations of this family, one X(T, result, name, (parameters), qualifier)
// each, for the explicit instantiations of gvxRank.cpp.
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

GVX_GRID_BAND_FILTER(divgradnorm)
GVX_GRID_BAND_FILTER(min6Filter)
GVX_GRID_BAND_FILTER(min18Filter)
GVX_GRID_BAND_FILTER(min26Filter)
GVX_GRID_BAND_FILTER(max6Filter)
GVX_GRID_BAND_FILTER(max18Filter)
GVX_GRID_BAND_FILTER(max26Filter)
GVX_GRID_BAND_FILTER(median6Filter)
GVX_GRID_BAND_FILTER(median18Filter)
GVX_GRID_BAND_FILTER(median26Filter)

template<class T, class RASTER>
void gvxGrid<T, RASTER>::edgeFilter(NeighborhoodType nt, int edgeVal, int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  forBands(band, [&](Band* b) { b->edgeFilter(nt, edgeVal); });
}
