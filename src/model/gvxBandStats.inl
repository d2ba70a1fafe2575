// Band extrema, mean, scaling and normalising.

#include <cstddef>
#include <type_traits>

// The comparisons are written so that a NaN voxel fails both and replaces both
// extrema; the result then covers the voxels after the last NaN. A band without
// voxels reports 0 for both.
template<class T, class RASTER>
void gvxBand<T, RASTER>::setExtrema()
{
  absMin = absMax = T(0);
  const size_t n = voxelCount();
  if (n > 0) {
    if constexpr (std::is_integral<T>::value) {
      // Integers have no NaN: a plain minimum and maximum in locals, which
      // the compiler keeps in vector registers.
      const T* p = raster->data;
      T mn = p[0], mx = p[0];
      for (size_t i = 1; i < n; i++) {
        mn = p[i] < mn ? p[i] : mn;
        mx = p[i] > mx ? p[i] : mx;
      }
      absMin = mn;
      absMax = mx;
    } else {
      absMin = absMax = raster->data[0];
      forEachVoxel([this](T& v) {
        if (!(v > absMin)) absMin = v;
        if (!(absMax > v)) absMax = v;
      });
    }
  }
  minmaxset = true;
}

template<class T, class RASTER>
T gvxBand<T, RASTER>::getAbsMax()
{
  if (!minmaxset) setExtrema();
  return absMax;
}

template<class T, class RASTER>
T gvxBand<T, RASTER>::getAbsMin()
{
  if (!minmaxset) setExtrema();
  return absMin;
}

// The sum is exact for the integer types and the quotient truncates toward
// zero, so the mean of an integer band is the truncated true mean however many
// voxels it has. A band without voxels has the mean 0.
template<class T, class RASTER>
T gvxBand<T, RASTER>::getMean() const
{
  const size_t n = voxelCount();
  if (n == 0) return T(0);
  SumT sum = 0;
  forEachVoxel([&sum](T& v) { sum += v; });
  if constexpr (std::is_integral<T>::value)
    return T(sum / SumT(n));
  else
    return gvxSaturate<T>(sum / double(n));
}

// The product of two floats is exact in double, so the one rounding to a float
// element equals a product formed in float.
template<class T, class RASTER>
void gvxBand<T, RASTER>::scale(float factor)
{
  forEachVoxel([factor](T& v) { v = gvxSaturate<T>(double(factor) * double(v)); });
}

// Divides by mean * voxel count. For the integer types that divisor is formed
// exactly; when it does not fit T, every voxel is smaller in magnitude than the
// divisor, so every truncated quotient is 0.
template<class T, class RASTER>
void gvxBand<T, RASTER>::normalize()
{
  const T m = getMean();
  const size_t n = voxelCount();
  if constexpr (std::is_integral<T>::value) {
    const gvxInt128 s = gvxInt128(m) * gvxInt128(n);
    typedef std::numeric_limits<T> L;
    if (s < gvxInt128(L::lowest()) || s > gvxInt128(L::max()))
      set(T(0));
    else
      arith(T(s), GVX_OP_DIV);
  } else {
    arith(gvxSaturate<T>(double(m) * double(n)), GVX_OP_DIV);
  }
}
