// Extrema, means, scaling and normalising over one band or all bands.

// For -1 the comparisons are those of the band extrema, so a NaN band value
// replaces the running result. A grid without bands gives 0.
template<class T, class RASTER>
float gvxGrid<T, RASTER>::extremum(int band, T (Band::*get)(), bool largest)
{
  if (band != -1) return float((bands[band]->*get)());
  if (nbands <= 0) return 0.0f;
  T bm = (bands[0]->*get)();
  for (Band* b : bands) {
    const T v = (b->*get)();
    if (largest ? !(bm > v) : !(v > bm)) bm = v;
  }
  return float(bm);
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::getAbsMax(int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  return extremum(band, &Band::getAbsMax, true);
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::getAbsMin(int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  return extremum(band, &Band::getAbsMin, false);
}

// For -1, the mean of the band means: summed without overflow, divided with
// T's division (truncating for the integer types). A grid without bands gives 0.
template<class T, class RASTER>
float gvxGrid<T, RASTER>::getMean(int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  if (band != -1) return float(bands[band]->getMean());
  if (nbands <= 0) return 0.0f;
  typename Band::SumT sum = 0;
  for (Band* b : bands) sum += b->getMean();
  return float(sum / nbands);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::scale(float factor, int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  forBands(band, [factor](Band* b) { b->scale(factor); });
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::normalize(int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  forBands(band, [](Band* b) { b->normalize(); });
}
