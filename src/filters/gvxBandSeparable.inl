// Separable Gaussian and Gaussian-derivative (Gabor) filters and the gradient
// magnitude built from the three derivatives. One routine filters the band
// along x, then y, then z; the filters differ only in the kernel of each axis.
//
// The weights are the kernel's own values, not normalised, and each pass is
// stored into the band before the next one runs. Accumulation follows the
// element type: float sums single-precision products, double stays double,
// the integer types add products truncated one by one and wrap as the type's
// own arithmetic does.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "gvxBand.h"
#include "gvxFilters.h"
#include "gvxTypes.h"

namespace gvxSeparable {

// One less than the first positive tap whose weight is not above 1e-5; a NaN
// weight ends the search. The kernels decay, so the search ends for every
// deviation (a huge deviation makes every weight tiny).
inline int radius(gvxKernelFunc k, float sigma)
{
  int r = 0;
  do {
    r++;
  } while (std::fabs(double(k(float(r), sigma))) > 1e-5);
  return r - 1;
}

// The running sum of one output voxel in the element type's own arithmetic.
template<class T>
struct Acc {
  // Integer types wrap: the sum is kept modulo 2^64 and reduced to T's width
  // when stored, which is the same modulo T's width.
  typedef typename std::conditional<std::is_floating_point<T>::value, T, unsigned long long>::type type;
  static type term(double w, T v)
  {
    if constexpr (std::is_same<T, float>::value) {
      // The weights are float kernel values, so the double product of two
      // floats is exact and rounding it to float equals the float product.
      return float(w) * v;
    } else if constexpr (std::is_same<T, double>::value) {
      return w * v;
    } else {
      // Truncated toward zero; negative terms are kept, the total wraps. A NaN
      // weight (deviation 0) adds nothing.
      return static_cast<type>(gvxSaturate<long long>(w * double(v)));
    }
  }
  static T store(type a)
  {
    if constexpr (std::is_floating_point<T>::value)
      return a;
    else
      return static_cast<T>(static_cast<typename std::make_unsigned<T>::type>(a));
  }
};

template<class E>
E* scratch(size_t n)
{
  return gvxCheckAlloc(new (std::nothrow) E[n ? n : 1], "gvxBand<T, RASTER>::separable filter");
}

// Correlates `lines` bundles along one axis of n samples. A bundle is `width`
// adjacent lines that lie side by side in memory (one row, or a whole slice
// or plane of rows), so the taps run over contiguous elements; bundle b starts
// at data + b*bundleStep and sample i of its lines at + i*step. Each output
// sums its taps from the lowest offset up, whatever the layout.
template<class T>
void pass(T* data, size_t n, size_t step, size_t width, size_t lines, size_t bundleStep,
          const double* w, size_t r)
{
  typedef Acc<T> A;
  std::unique_ptr<T[]> buf(scratch<T>((n + 2 * r) * width));
  std::unique_ptr<typename A::type[]> acc(scratch<typename A::type>(n * width));
  const size_t count = n * width;
  for (size_t b = 0; b < lines; b++) {
    T* base = data + b * bundleStep;
    for (size_t i = 0; i < n; i++)
      std::memcpy(buf.get() + (r + i) * width, base + i * step, width * sizeof(T));
    // Reflection about the edge sample without repeating it; r < n.
    for (size_t t = 0; t < r; t++) {
      std::memcpy(buf.get() + t * width, buf.get() + (2 * r - t) * width, width * sizeof(T));
      std::memcpy(buf.get() + (r + n + t) * width, buf.get() + (r + n - t - 2) * width,
                  width * sizeof(T));
    }
    // In blocks that stay in the first-level cache across all taps.
    const size_t block = 512;
    for (size_t e0 = 0; e0 < count; e0 += block) {
      const size_t m = std::min(block, count - e0);
      typename A::type* __restrict a = acc.get() + e0;
      std::fill(a, a + m, typename A::type(0));
      for (size_t j = 0; j <= 2 * r; j++) {
        const double wj = w[j];
        const T* __restrict s = buf.get() + j * width + e0;
        for (size_t e = 0; e < m; e++) a[e] += A::term(wj, s[e]);
      }
    }
    for (size_t i = 0; i < n; i++)
      for (size_t x = 0; x < width; x++) base[i * step + x] = A::store(acc[i * width + x]);
  }
}

// The separable filter over a store of nx by ny by nz voxels with kernel
// k[axis] and deviation sigma[axis] on each axis (0 x, 1 y, 2 z).
template<class T>
void filter(T* data, int nx, int ny, int nz, const gvxKernelFunc k[3], const float sigma[3])
{
  if (nx <= 0 || ny <= 0 || nz <= 0) return;
  const int n[3] = {nx, ny, nz};
  int r[3];
  for (int a = 0; a < 3; a++) r[a] = radius(k[a], sigma[a]);
  std::fprintf(stderr, "gauss kernel: %dx%dx%d (noopt)\n", 2 * r[0] + 1, 2 * r[1] + 1, 2 * r[2] + 1);
  std::fflush(stderr);
  static const char* const axisName[3] = {"x", "y", "z"};
  for (int a = 0; a < 3; a++)
    if (r[a] >= n[a]) {
      r[a] = n[a] - 1;
      std::fprintf(stderr,
                   "Warning: gvxBand<T, RASTER>::{gauss|gabor} Filter kernel size in the %s "
                   "direction limited to volume dimension\n",
                   axisName[a]);
    }

  const size_t sx = size_t(nx), sy = size_t(ny), sz = size_t(nz), sxy = sx * sy;
  // (step along the axis, bundle width, bundle count, step between bundles)
  const size_t layout[3][4] = {{1, 1, sy * sz, sx}, {sx, sx, sz, sxy}, {sxy, sx, sy, sx}};
  for (int a = 0; a < 3; a++) {
    std::unique_ptr<double[]> w(scratch<double>(2 * size_t(r[a]) + 1));
    for (int j = 0; j <= 2 * r[a]; j++) w[j] = k[a](float(j - r[a]), sigma[a]);
    pass(data, size_t(n[a]), layout[a][0], layout[a][1], layout[a][2], layout[a][3], w.get(),
         size_t(r[a]));
  }
}

} // namespace gvxSeparable

template<class T, class RASTER>
void gvxBand<T, RASTER>::gaussFilter(float sigmax, float sigmay, float sigmaz)
{
  const gvxKernelFunc k[3] = {gauss, gauss, gauss};
  const float s[3] = {sigmax, sigmay, sigmaz};
  gvxSeparable::filter(raster->data, nx, ny, nz, k, s);
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::gaborFilterX(float sigmax, float sigmay, float sigmaz)
{
  const gvxKernelFunc k[3] = {gabor, gauss, gauss};
  const float s[3] = {sigmax, sigmay, sigmaz};
  gvxSeparable::filter(raster->data, nx, ny, nz, k, s);
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::gaborFilterY(float sigmax, float sigmay, float sigmaz)
{
  const gvxKernelFunc k[3] = {gauss, gabor, gauss};
  const float s[3] = {sigmax, sigmay, sigmaz};
  gvxSeparable::filter(raster->data, nx, ny, nz, k, s);
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::gaborFilterZ(float sigmax, float sigmay, float sigmaz)
{
  const gvxKernelFunc k[3] = {gauss, gauss, gabor};
  const float s[3] = {sigmax, sigmay, sigmaz};
  gvxSeparable::filter(raster->data, nx, ny, nz, k, s);
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::gradMagFilter(float sigmax, float sigmay, float sigmaz)
{
  std::unique_ptr<gvxBand> dy(Dup()), dz(Dup());
  gaborFilterX(sigmax, sigmay, sigmaz);
  dy->gaborFilterY(sigmax, sigmay, sigmaz);
  dz->gaborFilterZ(sigmax, sigmay, sigmaz);
  T* p = raster->data;
  const T* b = dy->raster->data;
  const T* c = dz->raster->data;
  for (size_t i = 0, n = voxelCount(); i < n; i++) {
    const double a = double(p[i]), bv = double(b[i]), cv = double(c[i]);
    p[i] = gvxSaturate<T>(std::sqrt(a * a + bv * bv + cv * cv));
  }
}
