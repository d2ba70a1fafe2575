// Correlation of a band with a three-dimensional kernel: from a kernel volume,
// from kernel arrays, as three one-dimensional passes, and the Prewitt
// derivatives and their magnitude. Every entry point runs the one driver below.
//
// Rules shared by all of them: correlation, not convolution (the weight at
// offset +1 multiplies the neighbour at +1); mirrored borders; every product is
// rounded to float and summed in a float rounded after each addition, taps in
// the order x offset outermost, then y, then z; no normalisation; the sum is
// stored by the saturating conversion. Every value that enters a sum is the
// band's value before the call, although the result is written in place.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "gvxAssert.h"
#include "gvxBand.h"
#include "gvxRawRaster.h"
#include "gvxTypes.h"
#include "gvxVolume.h"

namespace gvxCorrelate {

// A kernel of fx by fy by fz weights, w[(z*fy + y)*fx + x]: z offset first, x
// offset last, offsets counted from the centre voxel.
struct Kernel {
  const float* w;
  int fx, fy, fz;
};

// The value a neighbour enters its product as: double bands form their
// products in double precision, every other type in float.
template<class T>
using Sample = typename std::conditional<std::is_same<T, double>::value, double, float>::type;

[[noreturn]] inline void fail(const char* who, const char* what)
{
  std::fprintf(stderr, "gvxBand<T, RASTER>::%s: %s\n", who, what);
  std::exit(1);
}

// n elements of E on the heap, or the operation's allocation error; a count
// whose byte size would wrap is refused the same way.
template<class E>
std::unique_ptr<E[]> scratch(size_t n, const char* who)
{
  if (n > std::numeric_limits<size_t>::max() / sizeof(E)) fail(who, "allocation error");
  E* p = new (std::nothrow) E[n ? n : 1];
  if (!p) fail(who, "allocation error");
  return std::unique_ptr<E[]>(p);
}

// Refuses a kernel without a centre voxel before anything changes.
inline void checkSize(const char* who, bool present, int fx, int fy, int fz)
{
  auto odd = [](int n) { return n >= 1 && n % 2 == 1; };
  if (!present || !odd(fx) || !odd(fy) || !odd(fz)) fail(who, "invalid kernel size");
}

// Correlates the store `data` (nx by ny by nz) with nk kernels of one size at
// once. For each output row it calls emit(row, sums): row points at the row
// in the band, sums[n] at the nx float sums of kernel n; emit stores them.
//
// The band's slices are read through a ring of fz slice copies, each slice
// copied into the ring once; the ring turns by moving buffer places.
template<class T, class EMIT>
void run(T* data, int nxi, int nyi, int nzi, const Kernel* kernels, size_t nk, const char* who,
         EMIT emit)
{
  typedef Sample<T> S;
  const size_t nx = size_t(nxi), ny = size_t(nyi), nz = size_t(nzi);
  const int fx = kernels[0].fx, fy = kernels[0].fy, fz = kernels[0].fz;
  const ptrdiff_t fx2 = fx / 2, fy2 = fy / 2, fz2 = fz / 2;
  if (nxi <= 0 || nyi <= 0 || nzi <= 0) return;

  size_t nxy = 0, ringSize = 0, padWidth = nx + 2 * size_t(fx2), padSize = 0, sumSize = 0;
  if (__builtin_mul_overflow(nx, ny, &nxy) || __builtin_mul_overflow(nxy, size_t(fz), &ringSize) ||
      __builtin_mul_overflow(padWidth, size_t(fy) * size_t(fz), &padSize) ||
      __builtin_mul_overflow(nx, nk, &sumSize))
    fail(who, "allocation error");
  std::unique_ptr<T[]> ringStore = scratch<T>(ringSize, who);
  std::unique_ptr<S[]> pad = scratch<S>(padSize, who);
  std::unique_ptr<float[]> sumStore = scratch<float>(sumSize, who);
  std::vector<float*> sums(nk);
  for (size_t n = 0; n < nk; n++) sums[n] = sumStore.get() + n * nx;

  // slot[k] holds the unfiltered slice held[k]; while output slice z is
  // computed, slot[k] is slice z + k - fz2 reflected into the band.
  std::vector<T*> slot(static_cast<size_t>(fz));
  std::vector<size_t> held(static_cast<size_t>(fz), ~size_t(0));
  for (size_t k = 0; k < size_t(fz); k++) slot[k] = ringStore.get() + k * nxy;
  for (ptrdiff_t b = 1; b < fz; b++) {
    held[b] = size_t(gvxReflect(b - 1 - fz2, nzi));
    std::memcpy(slot[b], data + held[b] * nxy, nxy * sizeof(T));
  }

  for (size_t z = 0; z < nz; z++) {
    std::rotate(slot.begin(), slot.begin() + 1, slot.end());
    std::rotate(held.begin(), held.begin() + 1, held.end());
    const size_t s = size_t(gvxReflect(ptrdiff_t(z) + fz2, nzi));
    if (held[fz - 1] != s) {
      if (s >= z) {
        // Not written yet: the band still holds it.
        std::memcpy(slot[fz - 1], data + s * nxy, nxy * sizeof(T));
      } else {
        // Already filtered in the band, but needed for the previous slice too,
        // so its copy is still in the ring.
        size_t k = 0;
        while (k + 1 < size_t(fz) && held[k] != s) k++;
        GVX_ASSERT(held[k] == s);
        std::memcpy(slot[fz - 1], slot[k], nxy * sizeof(T));
      }
      held[fz - 1] = s;
    }

    for (size_t y = 0; y < ny; y++) {
      // One padded row per (z offset, y offset), converted once, so the taps
      // run over contiguous samples.
      for (ptrdiff_t k = 0; k < fz; k++)
        for (ptrdiff_t j = 0; j < fy; j++) {
          const T* src = slot[k] + size_t(gvxReflect(ptrdiff_t(y) + j - fy2, nyi)) * nx;
          S* dst = pad.get() + size_t(k * fy + j) * padWidth + fx2;
          for (size_t x = 0; x < nx; x++) dst[x] = S(src[x]);
          for (ptrdiff_t t = 1; t <= fx2; t++) {
            dst[-t] = S(src[size_t(gvxReflect(-t, nxi))]);
            dst[ptrdiff_t(nx) - 1 + t] = S(src[size_t(gvxReflect(ptrdiff_t(nx) - 1 + t, nxi))]);
          }
        }
      for (size_t n = 0; n < nk; n++) {
        float* __restrict acc = sums[n];
        std::fill(acc, acc + nx, 0.0f);
        for (ptrdiff_t i = 0; i < fx; i++)
          for (ptrdiff_t j = 0; j < fy; j++)
            for (ptrdiff_t k = 0; k < fz; k++) {
              const S w = S(kernels[n].w[size_t(k * fy + j) * size_t(fx) + size_t(i)]);
              const S* __restrict r = pad.get() + size_t(k * fy + j) * padWidth + size_t(i);
              for (size_t x = 0; x < nx; x++) acc[x] += float(w * r[x]);
            }
      }
      emit(data + z * nxy + y * nx, sums.data());
    }
  }
}

// Correlation with one kernel, the sums stored into the band.
template<class T>
void store(T* data, int nx, int ny, int nz, const Kernel& kernel, const char* who)
{
  const size_t n = nx > 0 ? size_t(nx) : 0;
  run(data, nx, ny, nz, &kernel, 1, who, [n](T* row, float* const* sums) {
    for (size_t x = 0; x < n; x++) row[x] = gvxSaturate<T>(sums[0][x]);
  });
}

// The Prewitt table of one axis (0 x, 1 y, 2 z) in the kernel layout: the
// weight is the offset along that axis, so each table differentiates along its
// axis with -1 on the lower plane and +1 on the upper one (a ramp v = x gives
// +18 under the x table).
inline void prewittTable(int axis, float (*t)[3][3])
{
  for (int z = 0; z < 3; z++)
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 3; x++) {
        const int c[3] = {x, y, z};
        t[z][y][x] = float(c[axis] - 1);
      }
}

} // namespace gvxCorrelate

template<class T, class RASTER>
void gvxBand<T, RASTER>::generalFilter(gvxVolume* f)
{
  const char* who = "generalFilter";
  const bool present = f && f->getNBands() > 0;
  const int fz = present ? f->getNZ(0) : 0, fy = present ? f->getNY(0) : 0,
            fx = present ? f->getNX(0) : 0;
  gvxCorrelate::checkSize(who, present, fx, fy, fz);
  // Read whole before any voxel changes: the kernel may be this very band.
  size_t taps = 0;
  if (__builtin_mul_overflow(size_t(fx) * size_t(fy), size_t(fz), &taps))
    gvxCorrelate::fail(who, "allocation error");
  std::unique_ptr<float[]> w = gvxCorrelate::scratch<float>(taps, who);
  size_t i = 0;
  for (int z = 0; z < fz; z++)
    for (int y = 0; y < fy; y++)
      for (int x = 0; x < fx; x++) w[i++] = f->getVal(x, y, z, 0);
  gvxCorrelate::store(raster->data, nx, ny, nz, {w.get(), fx, fy, fz}, who);
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::general3x3x3Filter(float (*kernel)[3][3])
{
  gvxCorrelate::checkSize("general3x3x3Filter", kernel != nullptr, 3, 3, 3);
  gvxCorrelate::store(raster->data, nx, ny, nz, {&kernel[0][0][0], 3, 3, 3}, "general3x3x3Filter");
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::general5x5x5Filter(float (*kernel)[5][5])
{
  gvxCorrelate::checkSize("general5x5x5Filter", kernel != nullptr, 5, 5, 5);
  gvxCorrelate::store(raster->data, nx, ny, nz, {&kernel[0][0][0], 5, 5, 5}, "general5x5x5Filter");
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::nonseparableFilter(float* kernel, int dx, int dy, int dz)
{
  gvxCorrelate::checkSize("nonseparableFilter", kernel != nullptr, dx, dy, dz);
  gvxCorrelate::store(raster->data, nx, ny, nz, {kernel, dx, dy, dz}, "nonseparableFilter");
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::generalSeparableFilter(float* kernelX, int dx, float* kernelY, int dy,
                                                float* kernelZ, int dz)
{
  const char* who = "generalSeparableFilter";
  gvxCorrelate::checkSize(who, kernelX && kernelY && kernelZ, dx, dy, dz);
  gvxCorrelate::store(raster->data, nx, ny, nz, {kernelX, dx, 1, 1}, who);
  gvxCorrelate::store(raster->data, nx, ny, nz, {kernelY, 1, dy, 1}, who);
  gvxCorrelate::store(raster->data, nx, ny, nz, {kernelZ, 1, 1, dz}, who);
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::prewittXFilter()
{
  float k[3][3][3];
  gvxCorrelate::prewittTable(0, k);
  general3x3x3Filter(k);
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::prewittYFilter()
{
  float k[3][3][3];
  gvxCorrelate::prewittTable(1, k);
  general3x3x3Filter(k);
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::prewittZFilter()
{
  float k[3][3][3];
  gvxCorrelate::prewittTable(2, k);
  general3x3x3Filter(k);
}

// The three derivatives are combined before any is stored, so a negative
// derivative of an unsigned band counts with its sign.
template<class T, class RASTER>
void gvxBand<T, RASTER>::prewittMagFilter()
{
  float k[3][3][3][3];
  for (int axis = 0; axis < 3; axis++) gvxCorrelate::prewittTable(axis, k[axis]);
  const gvxCorrelate::Kernel kernels[3] = {
      {&k[0][0][0][0], 3, 3, 3}, {&k[1][0][0][0], 3, 3, 3}, {&k[2][0][0][0], 3, 3, 3}};
  const size_t n = nx > 0 ? size_t(nx) : 0;
  gvxCorrelate::run(raster->data, nx, ny, nz, kernels, 3, "prewittMagFilter",
                    [n](T* row, float* const* s) {
                      for (size_t x = 0; x < n; x++) {
                        const double dz = s[2][x], dy = s[1][x], dx = s[0][x];
                        row[x] = gvxSaturate<T>(std::sqrt(dz * dz + dy * dy + dx * dx));
                      }
                    });
}
