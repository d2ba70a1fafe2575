// Central-difference normal, kernel selection and interpolation of the grid:
// each operation runs the band method of the same name. The sampling
// operations take one band index, which must name a band; the kernel choices
// always apply to every band.

#include "gvxBandSample.inl"

template<class T, class RASTER>
float gvxGrid<T, RASTER>::intDens(const gvxVectorF& p, int band) const
{
  GVX_ASSERT(validBand(band));
  return bands[band]->intDens(p);
}

template<class T, class RASTER>
gvxVectorF gvxGrid<T, RASTER>::intGrad(const gvxVectorF& p, int band) const
{
  GVX_ASSERT(validBand(band));
  return bands[band]->intGrad(p);
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::intGradX(const gvxVectorF& p, int band) const
{
  GVX_ASSERT(validBand(band));
  return bands[band]->intGradX(p);
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::intGradY(const gvxVectorF& p, int band) const
{
  GVX_ASSERT(validBand(band));
  return bands[band]->intGradY(p);
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::intGradZ(const gvxVectorF& p, int band) const
{
  GVX_ASSERT(validBand(band));
  return bands[band]->intGradZ(p);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::defIntFilter(intFilter f, float sigma)
{
  for (int b = 0; b < getNBands(); b++) bands[b]->defIntFilter(f, sigma);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::defGradFilter(intFilter f, gradFilter g, float si, float sg)
{
  for (int b = 0; b < getNBands(); b++) bands[b]->defGradFilter(f, g, si, sg);
}

// Any coordinates are safe (reads are mirrored and clamped into the band);
// only the band index is checked.
template<class T, class RASTER>
gvxVectorF gvxGrid<T, RASTER>::getCDNormal(int x, int y, int z, int band) const
{
  GVX_ASSERT(validBand(band));
  return bands[band]->getCDNormal(x, y, z);
}

// The grid operations of this family, one X(T, result, name, (parameters), qualifier)
// each, instantiated in gvxSample.cpp.
#define GVX_SAMPLE_OPS(X, T) \
  X(T, float, intDens, (const gvxVectorF&, int), const) \
  X(T, gvxVectorF, intGrad, (const gvxVectorF&, int), const) \
  X(T, float, intGradX, (const gvxVectorF&, int), const) \
  X(T, float, intGradY, (const gvxVectorF&, int), const) \
  X(T, float, intGradZ, (const gvxVectorF&, int), const) \
  X(T, void, defIntFilter, (intFilter, float), ) \
  X(T, void, defGradFilter, (intFilter, gradFilter, float, float), ) \
  X(T, gvxVectorF, getCDNormal, (int, int, int, int), const)
