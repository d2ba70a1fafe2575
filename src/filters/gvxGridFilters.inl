// Correlation, Prewitt, Gaussian, Gabor and gradient-magnitude filters of the
// grid: each runs the band filter of the same name on the chosen band, or on
// every band in turn for -1. The one-deviation forms go through the interface
// to the three-deviation forms, so a class that overrides one sees both.

#include "gvxAssert.h"
#include "gvxBandCorrelate.inl"
#include "gvxBandSeparable.inl"
#include "gvxGrid.h"

// The grid operations of this family, one X(T, result, name, (parameters), qualifier)
// each; the explicit instantiations of gvxFilters.cpp use it.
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

// The band methods the grid operations run, instantiated in the same unit.
#define GVX_FILTERS_BAND_OPS(X, T) \
  X(T, void, generalFilter, (gvxVolume*), ) \
  X(T, void, general3x3x3Filter, (float (*)[3][3]), ) \
  X(T, void, general5x5x5Filter, (float (*)[5][5]), ) \
  X(T, void, nonseparableFilter, (float*, int, int, int), ) \
  X(T, void, generalSeparableFilter, (float*, int, float*, int, float*, int), ) \
  X(T, void, prewittXFilter, (), ) \
  X(T, void, prewittYFilter, (), ) \
  X(T, void, prewittZFilter, (), ) \
  X(T, void, prewittMagFilter, (), ) \
  X(T, void, gaussFilter, (float, float, float), ) \
  X(T, void, gaborFilterX, (float, float, float), ) \
  X(T, void, gaborFilterY, (float, float, float), ) \
  X(T, void, gaborFilterZ, (float, float, float), ) \
  X(T, void, gradMagFilter, (float, float, float), )

template<class T, class RASTER>
void gvxGrid<T, RASTER>::generalFilter(gvxVolume* f, int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  forBands(band, [&](Band* b) { b->generalFilter(f); });
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::general3x3x3Filter(float (*kernel)[3][3], int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  forBands(band, [&](Band* b) { b->general3x3x3Filter(kernel); });
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::general5x5x5Filter(float (*kernel)[5][5], int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  forBands(band, [&](Band* b) { b->general5x5x5Filter(kernel); });
}

// Operations that pass nothing but the band on: one definition each.
GVX_GRID_BAND_FILTER(prewittMagFilter)
GVX_GRID_BAND_FILTER(prewittXFilter)
GVX_GRID_BAND_FILTER(prewittYFilter)
GVX_GRID_BAND_FILTER(prewittZFilter)
// The separable filters: the three-deviation form runs the band filter, the
// one-deviation form calls the three-deviation form through the interface.
#define GVX_GRID_SEPARABLE_FILTER(NAME)                                            \
  template<class T, class RASTER>                                                  \
  void gvxGrid<T, RASTER>::NAME(float sigmax, float sigmay, float sigmaz, int band) \
  {                                                                                \
    GVX_ASSERT(band == -1 || validBand(band));                                     \
    forBands(band, [&](Band* b) { b->NAME(sigmax, sigmay, sigmaz); });             \
  }                                                                                \
  template<class T, class RASTER>                                                  \
  void gvxGrid<T, RASTER>::NAME(float sigma, int band)                             \
  {                                                                                \
    static_cast<gvxVolume*>(this)->NAME(sigma, sigma, sigma, band);                \
  }
GVX_GRID_SEPARABLE_FILTER(gaussFilter)
GVX_GRID_SEPARABLE_FILTER(gaborFilterX)
GVX_GRID_SEPARABLE_FILTER(gaborFilterY)
GVX_GRID_SEPARABLE_FILTER(gaborFilterZ)
GVX_GRID_SEPARABLE_FILTER(gradMagFilter)
#undef GVX_GRID_SEPARABLE_FILTER
