// Point operations of a band: inversion, thresholding, noise and the central
// test box. Each voxel changes from its own value alone.

#include "gvxVoxelOps.h"

// Unsigned codes invert against the band's maximum, every other code (the
// floating ones included) negates. The arithmetic is T's own: an integer
// result wraps (the smallest signed value negates to itself) and the floating
// types flip the sign, so 0 and -0 swap. The cached extrema are rewritten from
// the ones read at the start, whether or not they were stale.
template<class T, class RASTER>
void gvxBand<T, RASTER>::invert()
{
  const T mx = getAbsMax(), mn = getAbsMin();
  typedef typename gvxWide<T, GVX_OP_SUB>::type W;
  T* const v = raster->data;
  const size_t n = voxelCount();
  if (dtype == gvxUCharType || dtype == gvxUInt12Type || dtype == gvxUInt16Type ||
      dtype == gvxUInt32Type) {
    gvxMapInPlace(v, n, [mx](T x) { return T(W(mx) - W(x)); });
    absMax = T(W(mx) - W(mn));
    absMin = T(0);
  } else {
    gvxMapInPlace(v, n, [](T x) { return T(-W(x)); });
    absMax = T(-W(mn));
    absMin = T(-W(mx));
  }
  minmaxset = true;
}

// mb has this band's sizes; both bounds are inclusive, and a NaN voxel fails
// both comparisons.
template<class T, class RASTER>
void gvxBand<T, RASTER>::threshold(gvxBand<unsigned char, gvxRawRaster<unsigned char>>* mb, T lo,
                                   T hi) const
{
  GVX_ASSERT(mb->getNX() == nx && mb->getNY() == ny && mb->getNZ() == nz);
  const T* const v = raster->data;
  unsigned char* const m = mb->rowStartPtr(0, 0);
  const size_t n = voxelCount();
  gvxMapWith(m, v, n,
             [lo, hi](unsigned char, T x) { return (unsigned char)((lo <= x) & (x <= hi)); });
}

// One Gaussian random number of standard deviation s: the cosine branch of the
// Box-Muller transform on two draws, the first one raised to 1 so that its
// logarithm stays finite.
static inline float grand(float s)
{
  const int u1 = gvxRand15();
  const int u2 = gvxRand15();
  const float r1 = float(double(u1 < 1 ? 1 : u1) / 32767.0);
  const float r2 = float(double(u2) / 32767.0);
  const float q = float(std::sqrt(-2.0 * std::log(double(r1))));
  const double twoPi = 6.283185307179586476925286766559;
  return float(std::cos(twoPi * double(r2)) * double(q) * double(s));
}

// The voxel is held in double, so adding 0 leaves every value as it was; a sum
// beyond T's range saturates.
template<class T, class RASTER>
void gvxBand<T, RASTER>::addGNoise(float sigma)
{
  T* const v = raster->data;
  const size_t n = voxelCount();
  for (size_t i = 0; i < n; i++) v[i] = gvxSaturate<T>(double(v[i]) + double(grand(sigma)));
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::addPNoise()
{
}

// The box covers 2n/5 <= c < 3n/5 on every axis, so an axis of one voxel
// leaves the band unchanged.
template<class T, class RASTER>
void gvxBand<T, RASTER>::classexample(T density)
{
  const auto first = [](int n) { return int(2LL * n / 5); };
  const auto end = [](int n) { return int(3LL * n / 5); };
  for (int z = first(nz); z < end(nz); z++)
    for (int y = first(ny); y < end(ny); y++) {
      T* const row = rowStartPtr(y, z);
      for (int x = first(nx); x < end(nx); x++) row[x] = density;
    }
}
