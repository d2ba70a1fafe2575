// Density window: the window [c - w/2, c + w/2] is mapped linearly onto the
// voxel type's range and clamped to it.

#include <type_traits>
#include <vector>

#include "gvxWindowKernels.h"

// The arithmetic is done in double, so every integer voxel enters exactly; a
// double voxel enters rounded to single precision. Scaling before dividing
// maps the window's edges exactly onto the ends of the range. A window that
// is empty in single precision is a step at the centre: values at or below it
// become the lowest value of the type, values above it the highest.
template<class T, class RASTER>
void gvxBand<T, RASTER>::densityStretch(float c, float w)
{
  const float xmin = c - w / 2, xmax = c + w / 2;
  const double ymin = gvxMinT(dtype), ymax = gvxMaxT(dtype);
  const bool step = xmax == xmin;
  const double span = ymax - ymin, width = double(xmax) - double(xmin);
  auto map = [=](T v) {
    const double x = std::is_same<T, double>::value ? double(float(v)) : double(v);
    double r;
    if (step) {
      r = x <= c ? ymin : ymax;
    } else {
      r = ymin + (x - xmin) * span / width;
      if (r > ymax)
        r = ymax;
      else if (r < ymin)
        r = ymin;
    }
    return gvxSaturate<T>(r);
  };
  // 8- and 16-bit bands larger than their value set go through a table of
  // every value, indexed by the value's unsigned bit pattern, applied by the
  // fastest kernel that gives the table's values.
  if constexpr (std::is_integral<T>::value && sizeof(T) <= 2) {
    typedef typename std::make_unsigned<T>::type U;
    const size_t values = size_t(1) << (8 * sizeof(T)), n = voxelCount();
    if (n > values) {
      std::vector<U> table(values);
      for (size_t i = 0; i < values; i++) table[i] = U(map(T(U(i))));
      U* const p = reinterpret_cast<U*>(raster->data);
      if constexpr (sizeof(T) == 1) {
        gvxApplyByteTable(p, n, table.data());
      } else {
        const gvxAffine16 f = gvxLinearWindow16(std::is_signed<T>::value, xmin, span, width, ymin, ymax);
        gvxApplyWindow16(reinterpret_cast<const uint16_t*>(p), p, 2, n, f, table.data());
      }
      return;
    }
  }
  forEachVoxel([&map](T& v) { v = map(v); });
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::densityStretch(float c, float w, int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  forBands(band, [c, w](Band* b) { b->densityStretch(c, w); });
}
